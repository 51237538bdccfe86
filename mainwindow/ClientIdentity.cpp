/*
 * Adapts CommonAPI's client string and file version block for callers, turning a null block into
 * an empty version.
 */
#include "ClientIdentity.h"

#include "CommonAPI.h"

namespace ClientIdentity
{
std::string ClientIdString()
{
    return CommonAPI::MakeClientIdString().toStdString();
}

QString ProductVersion()
{
    const auto pVersion = CommonAPI::CFileVersionInfo::Open();
    return pVersion ? pVersion->ProductVersion() : QString();
}
} // namespace ClientIdentity
