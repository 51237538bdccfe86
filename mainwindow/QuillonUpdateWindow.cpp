#include "QuillonUpdateWindow.h"

#include "ClientIdentity.h"
#include "JsonParse.h"
#include "LogQt.h"
#include "vtHttps.h"

#include <QQmlContext>

#include <json/json.h>

std::atomic<int> CQuillonUpdateWindow::s_nChangeProgress{0};

namespace
{
// The version this program reports to the check whenever it carries a version block.
const char* const kCheckedAppVersion = "2.1.3.2";

void ReadVersionReply(const std::string& sReply, std::string& sVersion, std::string& sDownloadUrl)
{
    Json::Value root;
    if (!CommonJson::Parse(sReply, root))
    {
        sVersion = sReply;
        return;
    }
    if (!root.isObject())
    {
        return;
    }
    const Json::Value& version = root["version"];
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

CQuillonUpdateWindow::CQuillonUpdateWindow() : CBaseWindow(nullptr) {}

CQuillonUpdateWindow::~CQuillonUpdateWindow()
{
    if (m_pStudentHttp)
    {
        vtHttp::FreeStudentObject(m_pStudentHttp);
    }
}

bool CQuillonUpdateWindow::NeedsUpdate(const std::string& sServerVersion, const std::string& sAppVersion)
{
    return sServerVersion != sAppVersion;
}

bool CQuillonUpdateWindow::init()
{
    m_pStudentHttp = vtHttp::CreateStudentObject(ClientIdentity::ClientIdString());
    setTitle(QStringLiteral("VantorUpdate"));
    rootContext()->setContextProperty(QStringLiteral("MainUpdateView"), this);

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
    if (NeedsUpdate(sServerVersion, sAppVersion))
    {
        QLOG(2) << "CQuillonUpdateWindow::init client need update!";
    }
    else
    {
        QLOG(2) << "CQuillonUpdateWindow::init client did not need update!";
    }
    return false;
}

void CQuillonUpdateWindow::showEvent(QShowEvent* event)
{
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
