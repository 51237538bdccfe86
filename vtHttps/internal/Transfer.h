// The request primitives on libcurl's easy interface: one fresh handle per request.
#pragma once

#include "CurlHolder.h"

#include <atomic>
#include <string>

namespace vtHttp
{

using Platform::CCurlHolder;

// A service call ends with CURLE_OPERATION_TIMEDOUT when it has not finished in this time.
const long kRequestTimeLimitSeconds = 60;
// A download has no such limit, since a package on a slow line may need many minutes; it ends with
// CURLE_OPERATION_TIMEDOUT once no byte has arrived for this long.
const long kDownloadStallSeconds = 30;

// What every transfer of one service object shares.
struct STransferSettings
{
    std::string userAgent; // empty: no User-Agent option
    std::string caFile;    // empty: the system's trusted authorities
    long requestSeconds = kRequestTimeLimitSeconds;
    long stallSeconds = kDownloadStallSeconds;
};

enum class EMethod
{
    Get,
    PostForm,
    PostJson,
};

struct SRequest
{
    EMethod method = EMethod::Get;
    std::string url;
    std::string body;
    std::string cookies; // Cookie header value; empty: no cookies
};

// URL, the service call's time limit, no signals, redirects, verification, Referer, User-Agent, CA bundle.
// Returns false when a required option is refused by libcurl.
bool ApplyCommonOptions(CCurlHolder& holder, const std::string& url, const STransferSettings& settings);

// Result of a transfer: the libcurl code when it failed, else 0 for status 200 (or 226 when
// accept226), else the status.
int TransferResult(CURLcode code, CURL* handle, bool accept226);

// Sends the request; the body accumulates in response (emptied first). A set closing flag makes
// the transfer end with the write error at its next chunk.
int PerformRequest(const SRequest& request, const STransferSettings& settings,
                   const std::atomic<bool>& closing, std::string& response);

} // namespace vtHttp
