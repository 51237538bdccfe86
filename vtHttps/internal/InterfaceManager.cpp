#include "InterfaceManager.h"

#include "Envelope.h"
#include "IniFile.h"

#ifndef VTHTTPS_MAIN_ADDRESS
#define VTHTTPS_MAIN_ADDRESS "https://api.quillon.example"
#endif
#ifndef VTHTTPS_TEACHER_ADDRESS
#define VTHTTPS_TEACHER_ADDRESS "https://teacher.quillon.example"
#endif

namespace vtHttp
{

CVTInterfaceManager::CVTInterfaceManager(const std::string& mainAddress, const char* hostMember)
    : m_sHost(mainAddress)
{
    const std::string folder = ExecutableFolder();
    const std::string settingsFile = folder + "config/interface.ini";
    if (!folder.empty() && FileExists(settingsFile))
    {
        m_sHost = ReadProfileString(settingsFile, "region", "domain", m_sHost);
        m_sCaFile = ReadProfileString(settingsFile, "region", "cafile", std::string());
        if (!m_sCaFile.empty() && m_sCaFile[0] != '/')
        {
            m_sCaFile = folder + m_sCaFile;
        }
        return;
    }
    Discover(mainAddress, hostMember);
}

CVTInterfaceManager::~CVTInterfaceManager()
{
    m_bClosing = true;
}

void CVTInterfaceManager::Discover(const std::string& mainAddress, const char* hostMember)
{
    SRequest request;
    request.url = mainAddress + "/quillon/hosts";
    if (PerformRequest(request, STransferSettings(), m_bClosing, m_sResponse) != 0)
    {
        return;
    }
    Json::Value root;
    if (!ParseJson(m_sResponse, root) || !root.isObject())
    {
        return;
    }
    const Json::Value& code = root["code"];
    if (!code.isNull() && (!code.isInt() || code.asInt() != 0))
    {
        return;
    }
    const Json::Value& result = root["result"];
    if (result.isObject() && result.isMember(hostMember) && result[hostMember].isString())
    {
        m_sHost = result[hostMember].asString();
    }
}

const char* CVTStudentInterfaceManager::BuiltInAddress()
{
    return VTHTTPS_MAIN_ADDRESS;
}

CVTStudentInterfaceManager::CVTStudentInterfaceManager(const std::string& mainAddress)
    : CVTInterfaceManager(mainAddress, "studentHost")
{
}

const char* CVTTeacherInterfaceManager::BuiltInAddress()
{
    return VTHTTPS_TEACHER_ADDRESS;
}

CVTTeacherInterfaceManager::CVTTeacherInterfaceManager(const std::string& mainAddress)
    : CVTInterfaceManager(mainAddress, "teacherHost")
{
}

} // namespace vtHttp
