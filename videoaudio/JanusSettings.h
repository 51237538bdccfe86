#pragma once

// Where the channel's media goes: the media server and the classroom's room on it. The classroom
// hands over what the class information names before joining; a setting beside the program wins.

#include <cstdint>
#include <string>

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

    bool IsSet() const { return !url.empty() && room != 0; }
};

// The media server for the next lessons: what the class information named, or else
// config/interface.ini [media] (url, room, pin, token, ice_address). GUI thread.
void SetMediaServerSettings(const MediaServerSettings& settings);
MediaServerSettings CurrentMediaServerSettings();

} // namespace vtVideoAudio
