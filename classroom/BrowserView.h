#pragma once

// The lesson window's browser: a Chromium page (QtWebEngine) that reaches the client through a
// web channel. The client injects the page-side object window.QuillonClient itself:
//
//     QuillonClient.invokeMethod(name, ...args)      a client method with its arguments
//     QuillonClient.addEventListener(name, handler)  handler({success, value}) per event
//
// The trusted folder (or the trusted page's folder) is served at an address of the program's own
// scheme, an origin per folder; nothing else on disk is readable by the page. Calls are accepted
// only from documents so served (or from the one trusted page); calls from anywhere else are
// dropped and logged, and events reach no other page.
// The channel lives in an isolated script world, so page scripts cannot speak to it directly or
// pass for another document.

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QWebEngineView;
class QWebChannel;
class CBrowserBridge;
class CFolderSchemeHandler;
class QWebEngineProfile;

class CBrowserView : public QWidget
{
    Q_OBJECT

public:
    // An empty address loads nothing.
    CBrowserView(const QString& address, QWidget* parent);
    ~CBrowserView() override;

    // A native file path (a file of the served folder at its served address, any other as a local
    // page) or a URL with its scheme.
    void navigateToUrl(const QString& address);
    void browserReload();
    // Starts the page process with an empty page, so that the first lesson's page does not wait
    // for it; nothing once a page was asked for.
    void Warm();
    // Sends the event to the page; safe from any thread, delivered in call order on the GUI thread.
    void broadcastEvent(const QString& name, const QVariantMap& event);

    // Pages allowed to call the client: the files below folder, or the one page file (its folder
    // is served then). Empty texts serve nothing.
    void SetTrustedFolder(const QString& folder);
    void SetTrustedPage(const QString& pageFile);
    bool IsTrustedUrl(const QUrl& url) const;

    // Null once released.
    QWebEngineView* WebView() const { return m_pView; }
    // Every page drawn at this zoom (kept over navigations), so that a page laid out for the
    // frame fills a view shrunk from it.
    void SetZoom(double zoom);

    // Chromium's sandbox cannot start for root (the CI user); switch it off only then. Registers
    // the pages' scheme. Call before the first browser profile or view exists.
    static void PrepareEnvironment();
    // The URL navigateToUrl loads for address: a file below the served folder at its address in
    // the pages' scheme, any other path as a file URL, a URL as it is.
    QUrl AddressToUrl(const QString& address) const;
    // A page call's arguments as the client reads them: whole numbers are integers.
    static QVariantList ArgumentsFromJson(const QVariant& arguments);

signals:
    void signalinvokeMethodNotify(int browserId, int frameId, const QString& method,
                                  const QVariantList& arguments);
    void signalConsoleMessage(const QString& message, const QString& source, int line);
    // A call from a page that may not use the client (the call goes no further).
    void signalCallIgnored(const QUrl& pageUrl, const QString& method);
    // Emitted on the GUI thread for every event handed to the trusted page.
    void signalEventDelivered(const QString& name, const QVariantMap& event);

private:
    friend class CBrowserBridge;
    // Deletes the page, then its profile; the view serves nothing after.
    void Release();
    void OnPageCall(const QUrl& pageUrl, const QString& method, const QVariant& arguments);
    void DeliverEvent(const QString& name, const QVariantMap& event);
    void Serve();

    QWebEngineProfile* m_pProfile = nullptr;
    CFolderSchemeHandler* m_pScheme = nullptr;
    QWebEngineView* m_pView = nullptr;
    QWebChannel* m_pChannel = nullptr;
    CBrowserBridge* m_pBridge = nullptr;
    QString m_sTrustedFolder;
    QString m_sTrustedPage;
    QString m_sServedFolder;
    QString m_sServedHost;
    double m_dZoom = 1.0;
};
