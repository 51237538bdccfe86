/*
 * Sorts the result codes of service calls in two independent ways: by the plain words a user
 * should see, and by whether the service gave a verdict at all. The first group lies inside the
 * second: a timeout belongs to both, while 503 is an outage without plain words.
 */
#include "ServiceFailure.h"

#include <curl/curl.h>

namespace ServiceFailure
{
namespace
{
// The service library's result codes: libcurl's are below 100, then come HTTP statuses; -5001
// is its code for a body that is not JSON.
constexpr int kLastHttpStatus = 599;
constexpr int kBodyNotJson = -5001;
} // namespace

ENetworkFailure NetworkFailureOf(int code)
{
    switch (code)
    {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_HTTP2:
    case CURLE_PARTIAL_FILE:
    case CURLE_INTERFACE_FAILED:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_PROXY:
        return ENetworkFailure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return ENetworkFailure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_OBSOLETE51: // the peer's certificate in older libcurl
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return ENetworkFailure::Insecure;
    // Takes 0, HTTP statuses, negative codes and the remaining libcurl codes, such as
    // CURLE_FAILED_INIT.
    default:
        return ENetworkFailure::None;
    }
}

QString NetworkText(ENetworkFailure failure)
{
    switch (failure)
    {
    case ENetworkFailure::Unreachable:
        return QString::fromUtf8("无法连接学校，请检查网络");
    case ENetworkFailure::TimedOut:
        return QString::fromUtf8("连接学校超时，请检查网络");
    case ENetworkFailure::Insecure:
        return QString::fromUtf8("无法安全连接学校，请检查网络");
    case ENetworkFailure::None:
        break;
    }
    // GetLastError takes the empty string as the sign to look for the library's text.
    return QString();
}

QString CodeText(int code)
{
    return QString::fromUtf8("错误码：%1").arg(code);
}

bool IsOutage(int code)
{
    // So 28, 503 and -5001 are outages, while 0, -5002 and 10086 are not. CheckUserToken clears
    // the stored account on a nonzero code outside this set, so widening or narrowing it changes
    // who stays signed in.
    return (code > 0 && code <= kLastHttpStatus) || code == kBodyNotJson;
}
} // namespace ServiceFailure
