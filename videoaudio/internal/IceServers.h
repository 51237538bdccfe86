#pragma once

// The channel's ways through home routers, as webrtcbin takes them: the STUN server and TURN
// relays of the media server settings turned into webrtcbin's addresses, each relay carrying the
// credential in its user part. What the log may say of them leaves every credential out.

#include "JanusSettings.h"
#include "WebrtcPeer.h"

#include <functional>
#include <string>
#include <vector>

namespace vtVideoAudio
{

// The ICE library takes only addresses for its servers: a host name becomes the address it stands
// for (an IPv6 one in brackets), empty when it has none.
using HostResolver = std::function<std::string(const std::string& host)>;
// The system's resolver, IPv4 addresses first. Blocks: not for the GUI thread.
std::string ResolveHost(const std::string& host);

// The texts of a comma-separated list, trimmed, empty ones left out.
std::vector<std::string> SplitServerList(const std::string& text);

// "stun:host:port" (or "stun://host:port") as webrtcbin's "stun://address:port"; empty with the
// reason in error when it is no STUN address or its name has no address.
std::string WebrtcStunAddress(const std::string& address, std::string& error, const HostResolver& resolve);

// "turn:host:port?transport=udp|tcp" or "turns:host:port" (also written with "//") as webrtcbin's
// "turn://user:password@address:port?transport=...", user and password escaped. An address that
// carries a credential of its own is refused, so that no credential ever sits in a server list.
std::string WebrtcTurnAddress(const std::string& address, const std::string& user,
                              const std::string& password, std::string& error, const HostResolver& resolve);

// The ICE settings of a peer of the channel. Addresses that are not usable are left out and each
// is told in `problems` (without any credential).
WebrtcIceSettings IceSettingsFor(const MediaServerSettings& server, std::vector<std::string>& problems,
                                 const HostResolver& resolve);

// One line for the log: the STUN server, the relays and the policy; never a credential.
std::string DescribeIce(const MediaServerSettings& server);

} // namespace vtVideoAudio
