#include "BrowserView.h"

#include "LogQt.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

#include <cmath>
#include <limits>

namespace
{
const char* const kPageScheme = "quillon";
} // namespace

// The object the client script's channel sees as "quillon". Only the script of the isolated world
// reaches it, so the address it reports is that of the document that really makes the call.
class CBrowserBridge : public QObject
{
    Q_OBJECT

public:
    explicit CBrowserBridge(CBrowserView* pView) : QObject(pView), m_pView(pView) {}

    // Whether the document at href may use the client; it forwards events to its page only then.
    Q_INVOKABLE bool attach(const QString& href) const { return m_pView->IsTrustedUrl(QUrl(href)); }

    // The raw JSON array keeps whole numbers apart from fractions.
    Q_INVOKABLE void invokeMethod(const QString& href, const QString& method, const QJsonArray& arguments)
    {
        m_pView->OnPageCall(QUrl(href), method, QVariant(arguments));
    }

signals:
    void eventBroadcast(const QString& name, const QVariantMap& event);

private:
    CBrowserView* m_pView;
};

// Lesson pages come from a scheme of the program's own, not from file:// addresses: each served
// folder gets an origin of its own that no other document shares (so a frame from elsewhere is
// cross-origin and cannot reach the page's QuillonClient), and the handler below is the one place
// that maps addresses to files, so nothing outside the folder can be read, whatever the page asks.
// A request interceptor alone would leave the page a file:// document, same-origin with every
// other local file.
class CFolderSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Serves the files below folder at quillon://host/...; an empty folder serves nothing.
    void Serve(const QString& host, const QString& folder)
    {
        m_sHost = host;
        m_sFolder = folder;
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const QString file = FileFor(url);
        if (job->requestMethod() != "GET" || file.isEmpty())
        {
            QLOG(2) << "CBrowserView: "
                    << "\nrefused " << url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment);
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* device = new QFile(file, job);
        if (!device->open(QIODevice::ReadOnly))
        {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(m_mime.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8(), device);
    }

private:
    // The regular file an address names below the folder (links resolved); empty for anything else,
    // folders included, so there is no listing.
    QString FileFor(const QUrl& url) const
    {
        if (m_sFolder.isEmpty() || url.host() != m_sHost)
        {
            return QString();
        }
        const QString root = QFileInfo(m_sFolder).canonicalFilePath();
        const QFileInfo info(m_sFolder + QDir::cleanPath(QLatin1Char('/') + url.path(QUrl::FullyDecoded)));
        const QString real = info.canonicalFilePath();
        if (root.isEmpty() || real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) ||
            !QFileInfo(real).isFile())
        {
            return QString();
        }
        return real;
    }

    QString m_sHost;
    QString m_sFolder;
    QMimeDatabase m_mime;
};

namespace
{

class CBrowserPage : public QWebEnginePage
{
public:
    CBrowserPage(CBrowserView* pView, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), m_pView(pView)
    {
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                  const QString& source) override
    {
        emit m_pView->signalConsoleMessage(message, source, line);
    }

private:
    CBrowserView* m_pView;
};

// The page's world: window.QuillonClient, defined before the page's own scripts run. It holds no
// channel; calls and events cross to the client script as text in DOM events.
const char* const kPageScript = R"JS(
(function () {
  "use strict";
  if (window.QuillonClient) { return; }
  var listeners = {};
  document.addEventListener("quillon:event", function (ev) {
    var e;
    try { e = JSON.parse(ev.detail); } catch (err) { return; }
    var handlers = (listeners[e.name] || []).slice();
    var event = { success: !!e.success, value: typeof e.value === "string" ? e.value : "{}" };
    handlers.forEach(function (h) { try { h(event); } catch (err) { console.error(err); } });
  });
  document.addEventListener("quillon:ready", function () {
    document.dispatchEvent(new CustomEvent("QuillonClientReady"));
  });
  var client = {
    invokeMethod: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      document.dispatchEvent(new CustomEvent("quillon:call", { detail: JSON.stringify([String(name), args]) }));
    },
    addEventListener: function (name, handler) {
      if (typeof handler !== "function") { return; }
      (listeners[name] = listeners[name] || []).push(handler);
    },
    removeEventListener: function (name, handler) {
      var list = listeners[name] || [];
      var i = list.indexOf(handler);
      if (i >= 0) { list.splice(i, 1); }
    }
  };
  Object.defineProperty(window, "QuillonClient", { value: Object.freeze(client), writable: false });
})();
)JS";

// The client's isolated world: the web channel, which page scripts cannot reach. Calls wait in
// order until the channel is up; events go on to the page only when the client trusts it.
const char* const kClientScript = R"JS(
(function () {
  "use strict";
  var queue = [];
  var remote = null;
  var trusted = false;
  var href = String(location.href);
  function send(call) { remote.invokeMethod(href, call[0], call[1]); }
  document.addEventListener("quillon:call", function (ev) {
    var call;
    try { call = JSON.parse(ev.detail); } catch (err) { return; }
    if (!Array.isArray(call) || typeof call[0] !== "string" || !Array.isArray(call[1])) { return; }
    if (remote) { send(call); } else { queue.push(call); }
  });
  function start() {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var bridge = channel.objects.quillon;
      bridge.attach(href, function (ok) {
        trusted = ok === true;
        if (trusted) {
          bridge.eventBroadcast.connect(function (name, event) {
            var detail = { name: String(name), success: !!(event && event.success),
                           value: event && typeof event.value === "string" ? event.value : "{}" };
            document.dispatchEvent(new CustomEvent("quillon:event", { detail: JSON.stringify(detail) }));
          });
        }
        remote = bridge;
        queue.splice(0).forEach(send);
        if (trusted) { document.dispatchEvent(new CustomEvent("quillon:ready")); }
      });
    });
  }
  var tries = 0;
  (function wait() {
    if (window.qt && window.qt.webChannelTransport) { start(); return; }
    if (++tries < 200) { setTimeout(wait, 10); }
  })();
})();
)JS";

QString ReadChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
    {
        QLOG(2) << "CBrowserView: "
                << "\nno web channel library";
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

QVariant FromJson(const QJsonValue& value)
{
    if (value.isDouble())
    {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
        {
            if (d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
            {
                return QVariant(static_cast<int>(d));
            }
            return QVariant(static_cast<qlonglong>(d));
        }
        return QVariant(d);
    }
    if (value.isArray())
    {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
        {
            list.append(FromJson(item));
        }
        return list;
    }
    if (value.isObject())
    {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
        {
            map.insert(it.key(), FromJson(it.value()));
        }
        return map;
    }
    return value.toVariant();
}

QString CleanFilePath(const QString& path)
{
    return path.isEmpty() ? QString()
                          : QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

} // namespace

CBrowserView::CBrowserView(const QString& address, QWidget* parent) : QWidget(parent)
{
    PrepareEnvironment();
    if (QWebEngineUrlScheme::schemeByName(kPageScheme).name().isEmpty())
    {
        QLOG(2) << "CBrowserView: "
                << "\npage scheme not registered before the application object";
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A profile of the view's own (off the record) carries the handler of its served folder.
    m_pProfile = new QWebEngineProfile(this);
    m_pScheme = new CFolderSchemeHandler(m_pProfile);
    m_pProfile->installUrlSchemeHandler(kPageScheme, m_pScheme);
    m_pView = new QWebEngineView(this);
    auto* page = new CBrowserPage(this, m_pProfile, m_pView);
    m_pView->setPage(page);
    layout->addWidget(m_pView);

    // Lesson pages are not local content; a local file loaded by path reads no other file.
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    m_pBridge = new CBrowserBridge(this);
    m_pChannel = new QWebChannel(this);
    m_pChannel->registerObject(QStringLiteral("quillon"), m_pBridge);
    page->setWebChannel(m_pChannel, QWebEngineScript::ApplicationWorld);

    QWebEngineScript pageScript;
    pageScript.setName(QStringLiteral("QuillonClient"));
    pageScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
    pageScript.setWorldId(QWebEngineScript::MainWorld);
    pageScript.setRunsOnSubFrames(false);
    pageScript.setSourceCode(QString::fromUtf8(kPageScript));
    page->scripts().insert(pageScript);

    QWebEngineScript clientScript;
    clientScript.setName(QStringLiteral("QuillonClientChannel"));
    clientScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
    clientScript.setWorldId(QWebEngineScript::ApplicationWorld);
    clientScript.setRunsOnSubFrames(false);
    clientScript.setSourceCode(ReadChannelLibrary() + QString::fromUtf8(kClientScript));
    page->scripts().insert(clientScript);

    // The program's windows may outlive the application object, whose end takes the browser's
    // profiles down with it: the page and then its profile go before that.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &CBrowserView::Release);

    if (!address.isEmpty())
    {
        navigateToUrl(address);
    }
}

CBrowserView::~CBrowserView()
{
    Release();
}

void CBrowserView::Release()
{
    // The page goes before its profile (the view owns the page).
    delete m_pView;
    m_pView = nullptr;
    delete m_pProfile;
    m_pProfile = nullptr;
    m_pScheme = nullptr;
}

void CBrowserView::PrepareEnvironment()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Only before the first profile or view exists (Qt refuses it later); a host of its own makes
    // each served folder an origin.
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        QWebEngineUrlScheme scheme(kPageScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        QWebEngineUrlScheme::registerScheme(scheme);
        s_bRegistered = true;
    }
}

QUrl CBrowserView::AddressToUrl(const QString& address) const
{
    const QUrl url(address, QUrl::StrictMode);
    // A one-letter scheme is a drive letter; a bare path has none.
    if (url.isValid() && url.scheme().size() > 1)
    {
        return url;
    }
    const QString path = CleanFilePath(address);
    if (!m_sServedFolder.isEmpty() && path.startsWith(m_sServedFolder + QLatin1Char('/')))
    {
        QUrl served;
        served.setScheme(QString::fromLatin1(kPageScheme));
        served.setHost(m_sServedHost);
        served.setPath(path.mid(m_sServedFolder.size()), QUrl::DecodedMode);
        return served;
    }
    return QUrl::fromLocalFile(path);
}

QVariantList CBrowserView::ArgumentsFromJson(const QVariant& arguments)
{
    if (arguments.userType() == QMetaType::QJsonArray)
    {
        return FromJson(arguments.value<QJsonArray>()).toList();
    }
    return arguments.toList();
}

void CBrowserView::navigateToUrl(const QString& address)
{
    if (m_pView == nullptr)
    {
        return;
    }
    m_pView->setUrl(AddressToUrl(address));
}

void CBrowserView::SetZoom(double zoom)
{
    const bool bFirst = m_dZoom == 1.0 && zoom != 1.0;
    m_dZoom = zoom;
    if (m_pView == nullptr)
    {
        return;
    }
    m_pView->setZoomFactor(zoom);
    if (bFirst)
    {
        // A new document may start at the engine's own zoom again.
        const auto keep = [this]()
        {
            if (!qFuzzyCompare(m_pView->zoomFactor(), m_dZoom))
            {
                m_pView->setZoomFactor(m_dZoom);
            }
        };
        connect(m_pView, &QWebEngineView::urlChanged, this, keep);
        connect(m_pView, &QWebEngineView::loadFinished, this, keep);
    }
}

void CBrowserView::Warm()
{
    if (m_pView != nullptr && m_pView->url().isEmpty())
    {
        m_pView->setUrl(QUrl(QStringLiteral("about:blank")));
    }
}

void CBrowserView::browserReload()
{
    if (m_pView == nullptr)
    {
        return;
    }
    m_pView->reload();
}

void CBrowserView::SetTrustedFolder(const QString& folder)
{
    m_sTrustedFolder = CleanFilePath(folder);
    Serve();
}

void CBrowserView::SetTrustedPage(const QString& pageFile)
{
    m_sTrustedPage = CleanFilePath(pageFile);
    Serve();
}

void CBrowserView::Serve()
{
    // The trusted page's folder carries its scripts and pictures; only the page itself may call.
    m_sServedFolder = m_sTrustedPage.isEmpty() ? m_sTrustedFolder : QFileInfo(m_sTrustedPage).path();
    // An origin per folder, so a page of another lesson is foreign to this one; the same folder
    // keeps its origin, so joining the same lesson again reuses the page's browser process.
    m_sServedHost =
        m_sServedFolder.isEmpty()
            ? QString()
            : QString::fromLatin1(QCryptographicHash::hash(m_sServedFolder.toUtf8(), QCryptographicHash::Sha1)
                                      .toHex()
                                      .left(16));
    if (m_pScheme != nullptr)
    {
        m_pScheme->Serve(m_sServedHost, m_sServedFolder);
    }
}

bool CBrowserView::IsTrustedUrl(const QUrl& url) const
{
    if (m_sServedHost.isEmpty() || url.scheme() != QLatin1String(kPageScheme) || url.host() != m_sServedHost)
    {
        return false;
    }
    if (m_sTrustedPage.isEmpty())
    {
        return true;
    }
    const QString path = QDir::cleanPath(QLatin1Char('/') + url.path(QUrl::FullyDecoded));
    return m_sServedFolder + path == m_sTrustedPage;
}

void CBrowserView::OnPageCall(const QUrl& pageUrl, const QString& method, const QVariant& arguments)
{
    // The address of the calling document, not the view's: that one already names a page still
    // loading while the one before it runs on and may call.
    if (!IsTrustedUrl(pageUrl))
    {
        QLOG(2) << "CBrowserView::OnPageCall ignored: "
                << "\nmethod " << method << "\nurl "
                << pageUrl.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        emit signalCallIgnored(pageUrl, method);
        return;
    }
    emit signalinvokeMethodNotify(0, 0, method, ArgumentsFromJson(arguments));
}

void CBrowserView::broadcastEvent(const QString& name, const QVariantMap& event)
{
    // Queued even on the GUI thread, so answers keep the order of their broadcasts.
    QMetaObject::invokeMethod(
        this, [this, name, event]() { DeliverEvent(name, event); }, Qt::QueuedConnection);
}

void CBrowserView::DeliverEvent(const QString& name, const QVariantMap& event)
{
    // The page may have left the lesson since the call (or the lesson ended); its answer stays
    // here then. A document the client script was told not to trust drops events itself.
    if (m_pView == nullptr || !IsTrustedUrl(m_pView->page()->url()))
    {
        QLOG(2) << "CBrowserView::broadcastEvent dropped for an untrusted page: "
                << "\nname " << name;
        return;
    }
    emit m_pBridge->eventBroadcast(name, event);
    emit signalEventDelivered(name, event);
}

#include "BrowserView.moc"
