/*
 * Asks the service for its client version and keeps a later one for the main window to show.
 * CUpdateCheck::Run() clears the last result, fetches the reply, reads it as JSON or bare text,
 * logs a plain comparison and stores a newer version with its address. The stored pair sits in
 * file-level variables behind one mutex, so it outlives the check that found it.
 * CQuillonUpdateWindow wraps a check and loads its own QML scene when shown.
 */
#include "QuillonUpdateWindow.h"

#include "ClientIdentity.h"
#include "JsonParse.h"
#include "LogQt.h"
#include "vtHttps.h"

#include <QMutex>
#include <QMutexLocker>
#include <QQmlContext>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <json/json.h>

#include <algorithm>

std::atomic<int> CQuillonUpdateWindow::s_nChangeProgress{0};

namespace
{
// What the last check found, for the main screen's notice.
QMutex g_newerClientLock;
QString g_sNewerVersion;
QString g_sNewerDownloadUrl;

// The version is kept even when the address is not http or https with a host; then only the
// address is emptied. Both are written under one lock, so a reader never gets one check's version
// with another's address.
void KeepNewerClient(const QString& sVersion, const QString& sDownloadUrl)
{
    const QUrl url(sDownloadUrl, QUrl::StrictMode);
    const bool bWebAddress =
        url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
        !url.host().isEmpty();
    QMutexLocker guard(&g_newerClientLock);
    g_sNewerVersion = sVersion;
    g_sNewerDownloadUrl = bWebAddress ? sDownloadUrl : QString();
}

// A version's fields without leading zeros, or nothing when it is not dot-separated numbers.
bool VersionFields(const QString& sVersion, QStringList& listFields)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    if (!form.match(sVersion).hasMatch())
    {
        return false;
    }
    listFields = sVersion.split(QLatin1Char('.'));
    for (QString& sField : listFields)
    {
        // The last digit stays: "007" becomes "7" and "000" becomes "0".
        while (sField.size() > 1 && sField.startsWith(QLatin1Char('0')))
        {
            sField.remove(0, 1);
        }
    }
    return true;
}
// The version this program reports to the check whenever it carries a version block.
const char* const kCheckedAppVersion = "2.1.3.2";

void ReadVersionReply(const std::string& sReply, std::string& sVersion, std::string& sDownloadUrl)
{
    Json::Value root;
    if (!CommonJson::Parse(sReply, root))
    {
        // A reply that does not parse as JSON is taken whole as the version.
        sVersion = sReply;
        return;
    }
    if (!root.isObject())
    {
        return;
    }
    const Json::Value& version = root["version"];
    // jsoncpp counts null as convertible to a string, and a missing key reads as null, so null is
    // excluded to leave the output untouched. A number is accepted as text.
    if (version.isConvertibleTo(Json::stringValue) && !version.isNull())
    {
        sVersion = version.asString();
    }
    const Json::Value& downloadUrl = root["downloadUrl"];
    if (downloadUrl.isConvertibleTo(Json::stringValue) && !downloadUrl.isNull())
    {
        sDownloadUrl = downloadUrl.asString();
    }
}
} // namespace

CUpdateCheck::CUpdateCheck() = default;

CUpdateCheck::~CUpdateCheck()
{
    if (m_pStudentHttp)
    {
        vtHttp::FreeStudentObject(m_pStudentHttp);
    }
}

CQuillonUpdateWindow::CQuillonUpdateWindow(std::unique_ptr<CUpdateCheck> pCheck)
    : CBaseWindow(nullptr), m_pCheck(std::move(pCheck))
{
    setTitle(QStringLiteral("VantorUpdate"));
    // Set before showEvent() loads the scene, so its QML can resolve the name from the start.
    rootContext()->setContextProperty(QStringLiteral("MainUpdateView"), this);
}

CQuillonUpdateWindow::~CQuillonUpdateWindow() = default;

// Plain text comparison: an older server version, or "2.1" against "2.1.0", also counts as
// different. Run() only logs this verdict.
bool CQuillonUpdateWindow::NeedsUpdate(const std::string& sServerVersion, const std::string& sAppVersion)
{
    return sServerVersion != sAppVersion;
}

bool CQuillonUpdateWindow::IsNewerVersion(const QString& sServerVersion, const QString& sAppVersion)
{
    QStringList listServer;
    QStringList listApp;
    if (!VersionFields(sServerVersion, listServer) || !VersionFields(sAppVersion, listApp))
    {
        return false;
    }
    const int nFields = std::max(listServer.size(), listApp.size());
    for (int i = 0; i < nFields; ++i)
    {
        const QString sServer = i < listServer.size() ? listServer[i] : QStringLiteral("0");
        const QString sApp = i < listApp.size() ? listApp[i] : QStringLiteral("0");
        // Digits without leading zeros: the longer is the larger, else the text decides.
        if (sServer.size() != sApp.size())
        {
            // For 2.1.10 against 2.1.9 the third fields have two digits and one, so the server's
            // is later; text order alone would put "10" before "9". Without conversion to
            // integers, a long field cannot overflow.
            return sServer.size() > sApp.size();
        }
        if (sServer != sApp)
        {
            return sServer > sApp;
        }
    }
    return false;
}

void CQuillonUpdateWindow::NewerClient(QString& sVersion, QString& sDownloadUrl)
{
    QMutexLocker guard(&g_newerClientLock);
    sVersion = g_sNewerVersion;
    sDownloadUrl = g_sNewerDownloadUrl;
}

bool CQuillonUpdateWindow::init()
{
    return m_pCheck->Run();
}

bool CUpdateCheck::Run()
{
    // Cleared first, so a failed request below leaves no result of an earlier check.
    KeepNewerClient(QString(), QString());
    m_pStudentHttp = vtHttp::CreateStudentObject(ClientIdentity::ClientIdString());
    if (!m_pStudentHttp)
    {
        return false;
    }
    QLOG(2) << "CQuillonUpdateWindow::init GetClientVersionInfo begin:";
    std::string sVersionInfo;
    const int nRet = m_pStudentHttp->GetClientVersionInfo(sVersionInfo);
    QLOG(2) << "CQuillonUpdateWindow::init GetClientVersionInfo end: "
            << "\nClientVersionInfo:" << sVersionInfo << "\nnRet:" << nRet;
    if (nRet != 0)
    {
        return false;
    }
    std::string sServerVersion;
    ReadVersionReply(sVersionInfo, sServerVersion, m_sDownloadUrl);

    const std::string sAppVersion =
        ClientIdentity::ProductVersion().isEmpty() ? std::string() : std::string(kCheckedAppVersion);
    QLOG(2) << "CQuillonUpdateWindow::init getAppVersion: "
            << "\nappVersion:" << sAppVersion;
    if (CQuillonUpdateWindow::NeedsUpdate(sServerVersion, sAppVersion))
    {
        QLOG(2) << "CQuillonUpdateWindow::init client need update!";
    }
    else
    {
        QLOG(2) << "CQuillonUpdateWindow::init client did not need update!";
    }
    const QString sServer = QString::fromStdString(sServerVersion);
    // An empty version on either side is rejected by IsNewerVersion(), so nothing is kept then.
    if (CQuillonUpdateWindow::IsNewerVersion(sServer, ClientIdentity::ProductVersion()))
    {
        KeepNewerClient(sServer, QString::fromStdString(m_sDownloadUrl));
    }
    return false;
}

void CQuillonUpdateWindow::showEvent(QShowEvent* event)
{
    // A later show keeps the scene already loaded.
    if (source().isEmpty())
    {
        setSource(SceneUrl(QStringLiteral("UpdateWindow.qml")));
    }
    CBaseWindow::showEvent(event);
}

void CQuillonUpdateWindow::Exit()
{
    close();
}

int CQuillonUpdateWindow::GetChangeProgressStatus()
{
    return s_nChangeProgress.load();
}
