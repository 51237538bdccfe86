/*
 * Settles which host a service object talks to, and which CA bundle it uses, while the object is
 * being constructed. The address passed in is the starting value; either the settings file or one
 * discovery request may replace it, never both. The student and teacher classes differ only in
 * their built-in address and in the member they look for in the discovery answer.
 */
#include "InterfaceManager.h"

#include "Envelope.h"
#include "JsonParse.h"
#include "Platform.h"
#include "ProgramSettings.h"
#include "Text.h"

#include <sys/stat.h>

#ifndef VTHTTPS_MAIN_ADDRESS
#define VTHTTPS_MAIN_ADDRESS "https://api.quillon.example"
#endif
#ifndef VTHTTPS_TEACHER_ADDRESS
#define VTHTTPS_TEACHER_ADDRESS "https://teacher.quillon.example"
#endif

namespace vtHttp
{
namespace
{

// A settings value is read into a buffer of 260 UTF-16 units, the terminator included.
const std::size_t kSettingUnits = 259;

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The value of `key` in section "region", cut to the buffer; `fallback` when it is absent.
std::string RegionSetting(const std::string& file, const char* key, const std::string& fallback)
{
    const std::optional<std::string> value = Platform::FindProfileString(file, "region", key);
    return value ? CutToUtf16Units(*value, kSettingUnits) : fallback;
}

} // namespace

CVTInterfaceManager::CVTInterfaceManager(const std::string& mainAddress, const char* hostMember)
    : m_sHost(mainAddress)
{
    const std::string folder = Platform::ProgramFolder();
    const std::string settingsFile = Platform::ProgramSettingsFile();
    // An existing settings file ends the search even when it has no "domain": the passed address
    // then stays, and no request is sent.
    if (!settingsFile.empty() && FileExists(settingsFile))
    {
        m_sHost = RegionSetting(settingsFile, "domain", m_sHost);
        m_sCaFile = RegionSetting(settingsFile, "cafile", std::string());
        // A relative "cafile" is taken from the program folder, so the result does not depend on
        // the working directory.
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

// Blocks the constructor for one request. On failure it returns without a report and leaves
// m_sHost at the address it already holds.
void CVTInterfaceManager::Discover(const std::string& mainAddress, const char* hostMember)
{
    SRequest request;
    request.url = mainAddress + "/quillon/hosts";
    if (PerformRequest(request, STransferSettings(), m_bClosing, m_sResponse) != 0)
    {
        return;
    }
    Json::Value root;
    if (!CommonJson::Parse(m_sResponse, root) || !root.isObject())
    {
        return;
    }
    const Json::Value& code = root["code"];
    // A missing "code" counts as success; one that is present must be the integer 0, so the text
    // "0" is refused.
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
