// Host resolvers: fix the base address of a service object once, at its construction.
#pragma once

#include "Transfer.h"

#include <atomic>
#include <string>

namespace vtHttp
{

// Resolution order: config/interface.ini beside the running executable (section "region", key
// "domain"; key "cafile" names a CA bundle), else the discovery answer's hostMember, else the
// built-in address.
class CVTInterfaceManager
{
public:
    CVTInterfaceManager(const std::string& mainAddress, const char* hostMember);
    ~CVTInterfaceManager();
    CVTInterfaceManager(const CVTInterfaceManager&) = delete;
    CVTInterfaceManager& operator=(const CVTInterfaceManager&) = delete;

    const std::string& Host() const { return m_sHost; }
    // CA bundle from the settings file, as an absolute path; empty for the system's authorities.
    const std::string& CaFile() const { return m_sCaFile; }

private:
    void Discover(const std::string& mainAddress, const char* hostMember);

    std::atomic<bool> m_bClosing{false};
    std::string m_sHost;
    std::string m_sResponse;
    std::string m_sCaFile;
};

class CVTStudentInterfaceManager : public CVTInterfaceManager
{
public:
    static const char* BuiltInAddress();
    explicit CVTStudentInterfaceManager(const std::string& mainAddress = BuiltInAddress());
};

class CVTTeacherInterfaceManager : public CVTInterfaceManager
{
public:
    static const char* BuiltInAddress();
    explicit CVTTeacherInterfaceManager(const std::string& mainAddress = BuiltInAddress());
};

} // namespace vtHttp
