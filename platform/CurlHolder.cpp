#include "CurlHolder.h"

namespace
{
// curl_global_init is not thread-safe, so it runs while the process (or the service library
// holding a copy of this file) is being loaded: before main() and before any thread exists.
// Every program that makes a handle links this file through the holder's constructor, so no
// caller can forget it, the program's own main() and every test's main() included. The library
// counts its inits, so a second copy of this file in a shared library is harmless. There is no
// matching cleanup: a worker may still be in a transfer while the process ends.
struct SCurlGlobal
{
    SCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
const SCurlGlobal g_curlGlobal;
} // namespace

namespace Platform
{

CCurlHolder::CCurlHolder() : m_pHandle(curl_easy_init()) {}

CCurlHolder::~CCurlHolder()
{
    if (m_pHandle != nullptr)
    {
        curl_easy_cleanup(m_pHandle);
    }
    curl_slist_free_all(m_pHeaders);
}

bool CCurlHolder::AddHeader(const char* line)
{
    curl_slist* grown = curl_slist_append(m_pHeaders, line);
    if (grown == nullptr)
    {
        return false;
    }
    m_pHeaders = grown;
    return curl_easy_setopt(m_pHandle, CURLOPT_HTTPHEADER, m_pHeaders) == CURLE_OK;
}

} // namespace Platform
