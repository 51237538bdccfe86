#include "ClientIdentity.h"

#ifdef QUILLON_HAVE_COMMON_API
#include "CommonAPI.h"
#endif

namespace ClientIdentity
{
std::string ClientIdString()
{
#ifdef QUILLON_HAVE_COMMON_API
    return CommonAPI::MakeClientIdString().toStdString();
#else
    return std::string();
#endif
}

QString ProductVersion()
{
#if defined(QUILLON_HAVE_COMMON_API)
    const auto pVersion = CommonAPI::CFileVersionInfo::Open();
    return pVersion ? pVersion->ProductVersion() : QString();
#elif defined(QUILLON_PRODUCT_VERSION)
    return QStringLiteral(QUILLON_PRODUCT_VERSION);
#else
    return QString();
#endif
}
} // namespace ClientIdentity
