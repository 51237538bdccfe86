#include "BrowserView.h"

#include "LogQt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include <cmath>
#include <limits>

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

namespace
{

class CBrowserPage : public QWebEnginePage
{
public:
    CBrowserPage(CBrowserView* pView, QObject* parent) : QWebEnginePage(parent), m_pView(pView) {}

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
        QLOG(2) << "CBrowserView: " << "\nno web channel library";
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
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

} // namespace

CBrowserView::CBrowserView(const QString& address, QWidget* parent) : QWidget(parent)
{
    PrepareEnvironment();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pView = new QWebEngineView(this);
    auto* page = new CBrowserPage(this, m_pView);
    m_pView->setPage(page);
    layout->addWidget(m_pView);

    // The courseware is a local page that talks to the lesson service.
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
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

    if (!address.isEmpty())
    {
        navigateToUrl(address);
    }
}

CBrowserView::~CBrowserView() = default;

void CBrowserView::PrepareEnvironment()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

QUrl CBrowserView::AddressToUrl(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A one-letter scheme is a drive letter; a bare path has none.
    if (url.isValid() && url.scheme().size() > 1)
    {
        return url;
    }
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(address));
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
    m_pView->setUrl(AddressToUrl(address));
}

void CBrowserView::browserReload()
{
    m_pView->reload();
}

void CBrowserView::SetTrustedFolder(const QString& folder)
{
    m_sTrustedFolder = CleanFilePath(folder);
}

void CBrowserView::SetTrustedPage(const QString& pageFile)
{
    m_sTrustedPage = CleanFilePath(pageFile);
}

bool CBrowserView::IsTrustedUrl(const QUrl& url) const
{
    if (!url.isLocalFile() || !url.host().isEmpty())
    {
        return false;
    }
    const QString path = CleanFilePath(url.toLocalFile());
    if (path.isEmpty())
    {
        return false;
    }
    if (!m_sTrustedPage.isEmpty() && path == m_sTrustedPage)
    {
        return true;
    }
    return !m_sTrustedFolder.isEmpty() && path.startsWith(m_sTrustedFolder + QLatin1Char('/'));
}

void CBrowserView::OnPageCall(const QUrl& pageUrl, const QString& method, const QVariant& arguments)
{
    // The address of the calling document, not the view's: that one already names a page still
    // loading while the one before it runs on and may call.
    if (!IsTrustedUrl(pageUrl))
    {
        QLOG(2) << "CBrowserView::OnPageCall ignored: " << "\nmethod " << method << "\nurl "
                << pageUrl.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        emit signalCallIgnored(pageUrl, method);
        return;
    }
    emit signalinvokeMethodNotify(0, 0, method, ArgumentsFromJson(arguments));
}

void CBrowserView::broadcastEvent(const QString& name, const QVariantMap& event)
{
    // Queued even on the GUI thread, so answers keep the order of their broadcasts.
    QMetaObject::invokeMethod(this, [this, name, event]() { DeliverEvent(name, event); }, Qt::QueuedConnection);
}

void CBrowserView::DeliverEvent(const QString& name, const QVariantMap& event)
{
    // The page may have left the lesson since the call (or the lesson ended); its answer stays
    // here then. A document the client script was told not to trust drops events itself.
    if (!IsTrustedUrl(m_pView->page()->url()))
    {
        QLOG(2) << "CBrowserView::broadcastEvent dropped for an untrusted page: " << "\nname " << name;
        return;
    }
    emit m_pBridge->eventBroadcast(name, event);
    emit signalEventDelivered(name, event);
}

#include "BrowserView.moc"
