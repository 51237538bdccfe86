#pragma once

// Runs the media server for lessons: its configuration is generated into a folder of ours (HTTP
// transport on one local address, only the VideoRoom plugin and the HTTP transport, no STUN,
// no mDNS, no UPnP, a small fixed RTP port range), the server is started from that folder and
// stopped with its process.
//
// The server never gathers loopback addresses, so it and its clients run inside a private
// network namespace whose veth interface carries MEDIA_NETWORK_ADDRESS (EnterPrivateMediaNetwork).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillon
{

constexpr const char* MEDIA_NETWORK_ADDRESS = "127.0.0.2";

// Moves the calling process into a network namespace of its own with `lo` up and a veth pair
// carrying MEDIA_NETWORK_ADDRESS/32 (IPv6 off, so nothing is announced). As root the namespace is
// the machine's; an ordinary user first gets a user namespace of her own (her uid and gid mapped
// to themselves) that owns it, and holds no capabilities afterwards. Call it before any thread
// starts. Children started later share the namespaces. False with the reason in error; *refused
// (when given) tells that the kernel refuses ordinary users what that needs.
bool EnterPrivateMediaNetwork(std::string& error, bool* refused = nullptr);

// True when this network namespace already carries MEDIA_NETWORK_ADDRESS on an interface other
// than `lo` (a private media network entered before).
bool InMediaNetwork();

struct JanusRoomConfig
{
    std::uint64_t id = 0;
    std::string description;
    std::string secret; // needed to change or destroy the room
    std::string pin;    // needed to join; empty = none
    int publishers = 6;
};

struct JanusServerConfig
{
    std::string folder; // configuration and log go here (created)
    std::string address = MEDIA_NETWORK_ADDRESS;
    int httpPort = 0; // 0 = a free port on the address
    int rtpPortMin = 20000;
    int rtpPortMax = 20199;
    std::string adminKey; // needed to create rooms over the API; empty = generated
    std::vector<JanusRoomConfig> rooms;
    int sessionTimeoutSeconds = 60;
};

class CJanusServer
{
public:
    CJanusServer() = default;
    ~CJanusServer();
    CJanusServer(const CJanusServer&) = delete;
    CJanusServer& operator=(const CJanusServer&) = delete;

    // Writes the configuration and starts the server; true once it answers on its HTTP API. The
    // server stops when the calling thread ends (a crashed owner leaves nothing behind): start it
    // from a thread that lives as long as the server should.
    bool Start(const JanusServerConfig& config, std::string& error);
    // Stops the server (terminate, then kill after a grace time). Harmless when not running.
    void Stop();
    bool IsRunning() const { return m_pid > 0; }
    // True once a started server has ended by itself (it is then no longer running).
    bool HasEnded();
    // Starts the server again as it was: same address, port and admin key; its log goes on. The
    // rooms made over the API are gone with the old process. Same thread rule as Start.
    bool Restart(std::string& error);
    pid_t Pid() const { return m_pid; }

    // http://address:port/janus
    std::string Url() const;
    int HttpPort() const { return m_config.httpPort; }
    const std::string& AdminKey() const { return m_config.adminKey; }
    std::string LogPath() const;

private:
    bool WriteConfig(std::string& error);
    bool Launch(int logFlags, std::string& error);
    bool WaitUntilAnswering(int timeoutMs);

    JanusServerConfig m_config;
    pid_t m_pid = -1;
};

// Rooms made while the server runs, through its HTTP API with the admin key: a room per
// classroom with its secret and pin, and the credentials of the participants let in.
class CJanusRoomAdmin
{
public:
    CJanusRoomAdmin(std::string address, int port, std::string adminKey);

    // A new room; false with the server's reason (also when the room exists already).
    bool CreateRoom(const JanusRoomConfig& room, std::string& error);
    // From now on only holders of a listed token join the room (with its pin); adds these.
    bool AllowParticipants(const JanusRoomConfig& room, const std::vector<std::string>& tokens,
                           std::string& error);
    bool DestroyRoom(const JanusRoomConfig& room, std::string& error);

private:
    // One request to the room plugin in a session of its own.
    bool RoomRequest(const std::string& bodyJson, std::string& error);

    std::string m_sAddress;
    int m_nPort;
    std::string m_sAdminKey;
};

// A JSON string literal of the text.
std::string JsonText(const std::string& text);

} // namespace quillon
