/*
 * Carries out one blocking HTTP request on a fresh libcurl handle and reduces its outcome to a
 * single int. PerformRequest applies the common options, adds method, body and cookies, collects
 * the reply through AppendToBuffer and runs the transfer through PerformWithRedirects.
 * TransferResult then turns the libcurl code or HTTP status into the return value. The closing
 * flag is the one piece of state shared with other threads, hence atomic.
 */
#include "Transfer.h"

#include "Redirect.h"

#ifndef VTHTTPS_REFERER
#define VTHTTPS_REFERER "www.quillon.example"
#endif

namespace vtHttp
{
namespace
{

struct SBufferSink
{
    std::string* response;
    const std::atomic<bool>* closing;
};

size_t AppendToBuffer(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<SBufferSink*>(user);
    if (sink->closing->load())
    {
        // Accepting fewer bytes than offered makes libcurl abort with CURLE_WRITE_ERROR, which is
        // how a set closing flag ends a running transfer.
        return 0;
    }
    const size_t bytes = size * count;
    sink->response->append(data, bytes);
    return bytes;
}

} // namespace

bool ApplyCommonOptions(CCurlHolder& holder, const std::string& url, const STransferSettings& settings)
{
    CURL* h = holder.Handle();
    // Each later option is set only while ok holds, so the first refusal skips the rest and the
    // caller must not use the handle for a transfer.
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT, settings.requestSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L) == CURLE_OK;
    // Without this, libcurl may use signals for timeouts, which is unsuitable in a program with
    // several threads.
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    // Addresses come from the service (download URLs, redirects): only ever speak HTTP(S), and
    // never go back from https to http.
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocolsFor(url)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    // The value 2 makes libcurl match the certificate against the host name; the peer check alone
    // covers only the chain of trust.
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!settings.caFile.empty())
    {
        ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO, settings.caFile.c_str()) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(h, CURLOPT_REFERER, VTHTTPS_REFERER) == CURLE_OK;
    if (!settings.userAgent.empty())
    {
        ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, settings.userAgent.c_str()) == CURLE_OK;
    }
    return ok;
}

int TransferResult(CURLcode code, CURL* handle, bool accept226)
{
    if (code != CURLE_OK)
    {
        return static_cast<int>(code);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // A 404 is returned as 404, and a 226 counts as success only when the caller passes accept226;
    // PerformRequest does not.
    if (status == 200 || (accept226 && status == 226))
    {
        return 0;
    }
    return static_cast<int>(status);
}

int PerformRequest(const SRequest& request, const STransferSettings& settings,
                   const std::atomic<bool>& closing, std::string& response)
{
    response.clear();
    CCurlHolder holder;
    CURL* h = holder.Handle();
    if (h == nullptr || !ApplyCommonOptions(holder, request.url, settings))
    {
        return CURLE_FAILED_INIT;
    }
    if (request.method == EMethod::Get)
    {
        curl_easy_setopt(h, CURLOPT_POST, 0L);
    }
    else
    {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The explicit size lets a body with zero bytes go out whole. libcurl does not copy
        // POSTFIELDS, so request.body must stay unchanged until the transfer returns.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
        if (request.method == EMethod::PostJson && !holder.AddHeader("Content-Type: application/json"))
        {
            return CURLE_OUT_OF_MEMORY;
        }
    }
    // libcurl keeps only a pointer to the sink, so it must live in this scope until
    // PerformWithRedirects is done.
    SBufferSink sink{&response, &closing};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // libcurl's cookie store only sends cookies without a domain to numeric hosts; the cookie
    // string goes with the request and with the redirects it follows, which stay at its origin.
    if (!request.cookies.empty())
    {
        curl_easy_setopt(h, CURLOPT_COOKIE, request.cookies.c_str());
    }
    // Tells the redirect code whether cookies or a body are at stake and which time limit applies.
    SRedirectedRequest redirected;
    redirected.url = request.url;
    redirected.hasCookies = !request.cookies.empty();
    redirected.hasBody = request.method != EMethod::Get;
    redirected.timeLimitSeconds = settings.requestSeconds;
    const CURLcode code = PerformWithRedirects(h, redirected, response);
    return TransferResult(code, h, false);
}

} // namespace vtHttp
