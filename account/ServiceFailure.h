#pragma once

// How a failed service call reads to the user. The library's texts give a failure of the network
// only as a bare code, so those failures get plain words of their own here, with the code kept
// for support; every other failure keeps the library's text.

#include <QString>

namespace ServiceFailure
{
enum class ENetworkFailure
{
    None,        // not a failure of the network
    Unreachable, // no name resolution, no connection, the connection broke
    TimedOut,
    Insecure, // no trusted secure connection
};

ENetworkFailure NetworkFailureOf(int code);

// The plain words for a failure of the network; empty for None.
QString NetworkText(ENetworkFailure failure);

// The code as it is shown in small type beside the plain words.
QString CodeText(int code);

// The call got no answer of the service: a transfer failure, a status other than 200 or a body
// that is not the service's. Such a failure says nothing about the account.
bool IsOutage(int code);
} // namespace ServiceFailure
