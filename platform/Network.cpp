/*
 * Reads the machine's network state through Linux interfaces: adapters and IPv4 addresses from
 * getifaddrs(), the route table from /proc, and names through the system resolver. Each function
 * stands alone, shares no state and reports failure as an empty result, so callers cannot tell a
 * failed call from nothing found. Lists obtained from the system are freed here after their
 * contents have been copied out.
 */
#include "Platform.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

namespace Platform
{
std::vector<NetworkAdapter> NetworkAdapters()
{
    std::vector<std::pair<int, NetworkAdapter>> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        return {};
    }
    // getifaddrs() lists an interface once per address, with the hardware address and the IPv4
    // address in separate entries. The IPv4 names are therefore gathered first and matched by name
    // in the second pass.
    std::vector<std::string> withIPv4;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
        {
            withIPv4.emplace_back(entry->ifa_name);
        }
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
        {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        NetworkAdapter adapter;
        adapter.name = entry->ifa_name;
        // sll_addr holds 8 bytes, but sll_halen can state a longer address, so the copy is clipped
        // to the field.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
        adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
        adapter.hasIPv4Address = std::find(withIPv4.begin(), withIPv4.end(), adapter.name) != withIPv4.end();
        found.emplace_back(link->sll_ifindex, std::move(adapter));
    }
    freeifaddrs(list);
    // Ordered by interface index, so the result does not depend on the order of the system's list.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NetworkAdapter> adapters;
    for (auto& item : found)
    {
        adapters.push_back(std::move(item.second));
    }
    return adapters;
}

std::vector<InterfaceAddress> IPv4InterfaceAddresses()
{
    std::vector<InterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
        {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)))
        {
            // An interface with two IPv4 addresses gives two items; loopback is included but
            // flagged.
            addresses.push_back({entry->ifa_name, text, (entry->ifa_flags & IFF_LOOPBACK) != 0});
        }
    }
    freeifaddrs(list);
    return addresses;
}

std::string IPv4RouteTable()
{
    std::ifstream file("/proc/net/route");
    std::ostringstream text;
    text << file.rdbuf();
    // The stream is in a failed state when the file could not be opened, which gives the empty
    // string.
    return file ? text.str() : std::string();
}

std::string HostName()
{
    // Zeroed and filled to one byte less than its size, so the name stays terminated even if cut
    // short.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
    {
        return {};
    }
    return name;
}

std::string FirstIPv4Address(const std::string& host)
{
    if (host.empty())
    {
        return {};
    }
    addrinfo hints{};
    // Only IPv4 results are requested, which makes the sockaddr_in cast below valid. The lookup
    // can block while the resolver waits for an answer.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
    {
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr;
    freeaddrinfo(result);
    return ok ? std::string(text) : std::string();
}
} // namespace Platform
