#pragma once

// Where the channel's media goes: the media server and the classroom's room on it. The classroom
// hands over what the class information names before joining; a setting beside the program wins.

#include <cstdint>
#include <string>
#include <vector>

namespace vtVideoAudio
{

struct MediaServerSettings
{
    std::string url;        // the server's HTTP API, e.g. http://127.0.0.2:8088/janus
    std::uint64_t room = 0; // the classroom's room
    std::string pin;        // the room's credential
    std::string token;      // this participant's credential, when the room lists who may join
    std::string iceAddress; // the only local address media uses; empty = any
    int keepAliveMs = 25000;
    // Ways through a home router: a STUN server (stun:host:port) and TURN relays, each
    // turn:host:port?transport=udp or ?transport=tcp, or turns:host:port (TLS), sharing one
    // credential. None by default: media then goes only to the server's own addresses.
    std::string stunServer;
    std::vector<std::string> turnServers;
    std::string turnUser;
    std::string turnPassword; // never logged
    bool relayOnly = false;   // media only through a TURN relay

    bool IsSet() const { return !url.empty() && room != 0; }
};

// The media server for the next lessons: what the class information named, or else
// config/interface.ini [media] (url, room, pin, token, ice_address, stun, turn, turn_user,
// turn_password, relay_only), each key given there overriding the class information's. TURN
// relays named there bring their own credential: the class information's is never sent to them.
// GUI thread.
void SetMediaServerSettings(const MediaServerSettings& settings);
MediaServerSettings CurrentMediaServerSettings();

} // namespace vtVideoAudio
