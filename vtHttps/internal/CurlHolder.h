// Owns one libcurl easy handle and its request header list; frees both.
#pragma once

#include <curl/curl.h>

namespace vtHttp
{

class CCurlHolder
{
public:
    CCurlHolder() : m_pHandle(curl_easy_init()) {}
    ~CCurlHolder()
    {
        if (m_pHandle != nullptr)
        {
            curl_easy_cleanup(m_pHandle);
        }
        curl_slist_free_all(m_pHeaders);
    }
    CCurlHolder(const CCurlHolder&) = delete;
    CCurlHolder& operator=(const CCurlHolder&) = delete;

    CURL* Handle() const { return m_pHandle; }

    // Adds a request header line; the list stays alive as long as the handle.
    bool AddHeader(const char* line)
    {
        curl_slist* grown = curl_slist_append(m_pHeaders, line);
        if (grown == nullptr)
        {
            return false;
        }
        m_pHeaders = grown;
        return curl_easy_setopt(m_pHandle, CURLOPT_HTTPHEADER, m_pHeaders) == CURLE_OK;
    }

private:
    CURL* m_pHandle;
    curl_slist* m_pHeaders = nullptr;
};

} // namespace vtHttp
