// Owns one libcurl easy handle and its request header list; frees both.
#pragma once

#include <curl/curl.h>

namespace Platform
{

class CCurlHolder
{
public:
    CCurlHolder();
    ~CCurlHolder();
    CCurlHolder(const CCurlHolder&) = delete;
    CCurlHolder& operator=(const CCurlHolder&) = delete;

    // Null when libcurl could not make a handle.
    CURL* Handle() const { return m_pHandle; }

    // Adds a request header line; the list stays alive as long as the handle.
    bool AddHeader(const char* line);

private:
    CURL* m_pHandle;
    curl_slist* m_pHeaders = nullptr;
};

} // namespace Platform
