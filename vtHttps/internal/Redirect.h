// Redirects of a request followed one by one, so that its credentials never leave its origin.
#pragma once

#include <curl/curl.h>

#include <string>

namespace vtHttp
{

// The most redirects one request follows (libcurl's own default).
const long kMaxRedirects = 30;

enum class ERedirect
{
    Follow,
    RefuseScheme, // https to http, or to a scheme other than http(s)
    RefuseOrigin, // credentials would go to another origin
};

// Judges a redirect of a request that started at origin and is now at from. With credentials
// (cookies, or a body posted again) only the origin (scheme, host and port) may be reached.
ERedirect JudgeRedirect(const std::string& origin, const std::string& from, const std::string& to,
                        bool carriesCredentials);

// The schemes libcurl may follow from url by itself: never back from https to http.
const char* RedirectProtocolsFor(const std::string& url);

struct SRedirectedRequest
{
    std::string url;
    bool hasCookies = false;
    bool hasBody = false; // a POST; a 301, 302 or 303 turns it into a GET without body
    long timeLimitSeconds = 0;
};

// Performs the transfer set up on handle (everything but the URL and the time limit), following
// redirects by hand within the one time limit; response, where the write callback appends, is
// emptied before every further leg. A refused redirect ends with libcurl's code for its kind:
// CURLE_UNSUPPORTED_PROTOCOL for the scheme (as libcurl's redirect protocol rule gives),
// CURLE_TOO_MANY_REDIRECTS for another origin with credentials, as for more than kMaxRedirects.
CURLcode PerformWithRedirects(CURL* handle, const SRedirectedRequest& request, std::string& response);

} // namespace vtHttp
