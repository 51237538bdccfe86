/*
 * Follows HTTP redirects one leg at a time instead of leaving them to libcurl, so that each target
 * can be judged before anything is sent to it. The loop performs a leg, asks libcurl for the
 * target, has it judged against the first and the current URL, and then either stops with a curl
 * code or goes on with the same handle. One deadline and one redirect count cover the whole chain.
 */
#include "Redirect.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

namespace vtHttp
{
namespace
{

struct SOrigin
{
    std::string scheme;
    std::string host;
    std::string port;
    // Compares plain texts, so both sides must come from OriginOf, which brings case and port to
    // one form.
    bool operator==(const SOrigin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

struct SUrlFree
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Part(CURLU* url, CURLUPart part, unsigned int flags)
{
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr)
    {
        return std::string();
    }
    // The text belongs to libcurl and must go back through curl_free, so it is copied first.
    std::string text(value);
    curl_free(value);
    return text;
}

// False for a text that is not an absolute URL.
bool OriginOf(const std::string& text, SOrigin& origin)
{
    std::unique_ptr<CURLU, SUrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    {
        return false;
    }
    origin.scheme = Lower(Part(url.get(), CURLUPART_SCHEME, 0));
    origin.host = Lower(Part(url.get(), CURLUPART_HOST, 0));
    origin.port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return !origin.scheme.empty() && !origin.host.empty();
}

bool IsRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

ERedirect JudgeRedirect(const std::string& origin, const std::string& from, const std::string& to,
                        bool carriesCredentials)
{
    SOrigin start;
    SOrigin previous;
    SOrigin next;
    // The scheme is compared with the previous leg, not the first: a chain that went from http to
    // https may not go back.
    if (!OriginOf(origin, start) || !OriginOf(from, previous) || !OriginOf(to, next) ||
        (next.scheme != "http" && next.scheme != "https") ||
        (previous.scheme == "https" && next.scheme != "https"))
    {
        return ERedirect::RefuseScheme;
    }
    // Credentials are compared with the first URL. Even http to https on the same host is refused
    // here, since scheme and port differ.
    if (carriesCredentials && !(next == start))
    {
        return ERedirect::RefuseOrigin;
    }
    return ERedirect::Follow;
}

const char* RedirectProtocolsFor(const std::string& url)
{
    SOrigin origin;
    return OriginOf(url, origin) && origin.scheme == "https" ? "https" : "http,https";
}

CURLcode PerformWithRedirects(CURL* handle, const SRedirectedRequest& request, std::string& response)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(request.timeLimitSeconds);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    std::string url = request.url;
    bool hasBody = request.hasBody;
    for (long redirects = 0;; ++redirects)
    {
        // Every leg gets what is left of the one time limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // This test must come before the option is set, because libcurl reads a timeout of 0 as no
        // limit. With 30 seconds in all and 12 used, the next leg gets about 18000 ms. A time
        // limit of 0 ends here before any transfer.
        if (left <= 0)
        {
            return CURLE_OPERATION_TIMEDOUT;
        }
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        const CURLcode code = curl_easy_perform(handle);
        if (code != CURLE_OK)
        {
            return code;
        }
        long status = 0;
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        if (!IsRedirectStatus(status) || location == nullptr)
        {
            return CURLE_OK;
        }
        // The count is of redirects already followed, so the 30th is still followed and the 31st
        // ends the request.
        if (redirects == kMaxRedirects)
        {
            return CURLE_TOO_MANY_REDIRECTS;
        }
        // The location text belongs to the handle and lasts only until its next transfer, so it is
        // copied.
        const std::string next(location);
        // As libcurl does: 301, 302 and 303 turn a POST into a GET without its body.
        const bool keepsBody = hasBody && (status == 307 || status == 308);
        switch (JudgeRedirect(request.url, url, next, request.hasCookies || keepsBody))
        {
        case ERedirect::RefuseScheme:
            return CURLE_UNSUPPORTED_PROTOCOL;
        case ERedirect::RefuseOrigin:
            return CURLE_TOO_MANY_REDIRECTS;
        case ERedirect::Follow:
            break;
        }
        if (hasBody && !keepsBody)
        {
            // The handle keeps its options between legs: without this the next leg would post
            // again, with the headers meant for the body. Clearing hasBody also lets later legs
            // without cookies reach other origins.
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
            hasBody = false;
        }
        url = next;
        response.clear();
    }
}

} // namespace vtHttp
