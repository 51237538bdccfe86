#pragma once

// The service's small web site, compiled in: the user agreement page and the QR pictures
// that the account and course screens load from the service's web and static hosts.

#include <cstddef>

namespace lessond
{
struct SSitePage
{
    const char* pPath;
    const char* pType;
    const unsigned char* pData;
    size_t nSize;
};

extern const SSitePage kSitePages[];
extern const size_t kSitePageCount;
} // namespace lessond
