#include "IceServers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>

namespace vtVideoAudio
{
namespace
{

struct ServerAddress
{
    std::string scheme;
    std::string host; // IPv6 in brackets
    int port = 0;     // 0 = the scheme's
    std::string transport;
};

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
    {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsHostName(const std::string& host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    {
        return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
    }
    return !host.empty() && host.size() <= 253 &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
               std::string::npos;
}

// scheme:[//]host[:port][?transport=x]; false with the reason, which never repeats the address
// (a refused one may carry a credential).
bool ParseServerAddress(const std::string& text, ServerAddress& address, std::string& error)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
    {
        error = "no scheme";
        return false;
    }
    address.scheme = text.substr(0, colon);
    std::string rest = text.substr(colon + 1);
    if (rest.rfind("//", 0) == 0)
    {
        rest.erase(0, 2);
    }
    if (rest.find('@') != std::string::npos)
    {
        error = "a credential in the address (give it as the user and password)";
        return false;
    }
    const auto question = rest.find('?');
    if (question != std::string::npos)
    {
        const std::string query = rest.substr(question + 1);
        rest.erase(question);
        const std::string key = "transport=";
        if (query.rfind(key, 0) != 0)
        {
            error = "an unknown query";
            return false;
        }
        address.transport = query.substr(key.size());
    }
    std::string port;
    const auto bracket = rest.find(']');
    const auto portColon = rest.find(':', bracket == std::string::npos ? 0 : bracket);
    address.host = rest.substr(0, portColon);
    if (portColon != std::string::npos)
    {
        port = rest.substr(portColon + 1);
        char* end = nullptr;
        const long number = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || number < 1 || number > 65535 || !std::isdigit(port.front()))
        {
            error = "a bad port";
            return false;
        }
        address.port = static_cast<int>(number);
    }
    if (!IsHostName(address.host))
    {
        error = "a bad host";
        return false;
    }
    return true;
}

bool IsAddressLiteral(const std::string& host)
{
    unsigned char buffer[sizeof(in6_addr)];
    if (host.size() > 2 && host.front() == '[')
    {
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), buffer) == 1;
    }
    return inet_pton(AF_INET, host.c_str(), buffer) == 1;
}

// host:port with the host as an address; false with the reason when the name has none.
bool HostPort(const ServerAddress& address, int defaultPort, const HostResolver& resolve,
              std::string& hostPort, std::string& error)
{
    const std::string host = IsAddressLiteral(address.host) ? address.host : resolve(address.host);
    if (host.empty())
    {
        error = "its host name has no address";
        return false;
    }
    hostPort = host + ":" + std::to_string(address.port != 0 ? address.port : defaultPort);
    return true;
}

// Everything but RFC 3986's unreserved characters escaped.
std::string Escaped(const std::string& text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
        {
            out += static_cast<char>(c);
        }
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string ResolveHost(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
    {
        return std::string();
    }
    std::string v4;
    std::string v6;
    for (const addrinfo* each = found; each != nullptr; each = each->ai_next)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (each->ai_family == AF_INET && v4.empty())
        {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr, text,
                      sizeof text);
            v4 = text;
        }
        else if (each->ai_family == AF_INET6 && v6.empty())
        {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(each->ai_addr)->sin6_addr, text,
                      sizeof text);
            v6 = std::string("[") + text + "]";
        }
    }
    freeaddrinfo(found);
    return !v4.empty() ? v4 : v6;
}

std::vector<std::string> SplitServerList(const std::string& text)
{
    std::vector<std::string> items;
    std::string::size_type from = 0;
    while (from <= text.size())
    {
        auto comma = text.find(',', from);
        if (comma == std::string::npos)
        {
            comma = text.size();
        }
        std::string item = Trimmed(text.substr(from, comma - from));
        if (!item.empty())
        {
            items.push_back(std::move(item));
        }
        from = comma + 1;
    }
    return items;
}

std::string WebrtcStunAddress(const std::string& text, std::string& error, const HostResolver& resolve)
{
    ServerAddress address;
    if (!ParseServerAddress(text, address, error))
    {
        return std::string();
    }
    if (address.scheme != "stun" || !address.transport.empty())
    {
        error = "not a stun: address";
        return std::string();
    }
    std::string hostPort;
    return HostPort(address, 3478, resolve, hostPort, error) ? "stun://" + hostPort : std::string();
}

std::string WebrtcTurnAddress(const std::string& text, const std::string& user, const std::string& password,
                              std::string& error, const HostResolver& resolve)
{
    ServerAddress address;
    if (!ParseServerAddress(text, address, error))
    {
        return std::string();
    }
    const bool tls = address.scheme == "turns";
    if (!tls && address.scheme != "turn")
    {
        error = "not a turn: or turns: address";
        return std::string();
    }
    // TLS runs over TCP; plain TURN over either.
    if (!(address.transport.empty() || address.transport == "tcp" || (!tls && address.transport == "udp")))
    {
        error = "an unknown transport";
        return std::string();
    }
    if (user.empty() || password.empty())
    {
        error = "no TURN user and password";
        return std::string();
    }
    std::string hostPort;
    if (!HostPort(address, tls ? 5349 : 3478, resolve, hostPort, error))
    {
        return std::string();
    }
    std::string uri = address.scheme + "://" + Escaped(user) + ":" + Escaped(password) + "@" + hostPort;
    if (!tls)
    {
        // Without a transport webrtcbin would open both; the address means UDP then.
        uri += "?transport=" + (address.transport.empty() ? std::string("udp") : address.transport);
    }
    return uri;
}

WebrtcIceSettings IceSettingsFor(const MediaServerSettings& server, std::vector<std::string>& problems,
                                 const HostResolver& resolve)
{
    WebrtcIceSettings ice;
    ice.localAddress = server.iceAddress;
    ice.relayOnly = server.relayOnly;
    std::string error;
    if (!server.stunServer.empty())
    {
        ice.stunServer = WebrtcStunAddress(server.stunServer, error, resolve);
        if (ice.stunServer.empty())
        {
            problems.push_back("STUN server left out: " + error);
        }
    }
    for (std::size_t i = 0; i < server.turnServers.size(); ++i)
    {
        std::string uri =
            WebrtcTurnAddress(server.turnServers[i], server.turnUser, server.turnPassword, error, resolve);
        if (uri.empty())
        {
            problems.push_back("TURN server " + std::to_string(i + 1) + " left out: " + error);
        }
        else
        {
            ice.turnServers.push_back(std::move(uri));
        }
    }
    if (ice.relayOnly && ice.turnServers.empty())
    {
        problems.push_back("relay only, but no usable TURN server: no media can go");
    }
    return ice;
}

std::string DescribeIce(const MediaServerSettings& server)
{
    // Only what reads as a server address is repeated; anything else may hide a credential.
    auto shown = [](const std::string& text)
    {
        ServerAddress address;
        std::string error;
        return ParseServerAddress(text, address, error) ? text : std::string("(refused)");
    };
    std::string line =
        "ICE: STUN " + (server.stunServer.empty() ? std::string("none") : shown(server.stunServer));
    line += ", TURN";
    if (server.turnServers.empty())
    {
        line += " none";
    }
    for (const std::string& address : server.turnServers)
    {
        line += " " + shown(address);
    }
    if (!server.turnServers.empty())
    {
        line += server.turnUser.empty() || server.turnPassword.empty() ? " without credential"
                                                                       : " with credential";
    }
    line += server.relayOnly ? ", relay only" : ", all candidates";
    return line;
}

} // namespace vtVideoAudio
