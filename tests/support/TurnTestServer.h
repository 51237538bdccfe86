#pragma once

// A real TURN server (Debian's coturn) for the media tests: started inside the test's private
// media network, listening and relaying only on the given address there, with no admin console,
// and stopped with its process. Its log tells which allocations were made.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct STurnTestConfig
{
    std::string folder; // configuration, database and log go here (created)
    std::string address;
    // Fixed users (name, password) of the long-term credential mechanism, or else a shared secret
    // from which time-limited credentials are made (user "<expiry>:<name>").
    std::vector<std::pair<std::string, std::string>> users;
    std::string sharedSecret;
    // A TLS listener beside the plain one when given (PEM files).
    std::string certFile;
    std::string keyFile;
    int relayPortMin = 49160;
    int relayPortMax = 49259;
};

class CTurnTestServer
{
public:
    CTurnTestServer() = default;
    ~CTurnTestServer();
    CTurnTestServer(const CTurnTestServer&) = delete;
    CTurnTestServer& operator=(const CTurnTestServer&) = delete;

    // True once it accepts connections on its port (and its TLS port). Like the media server it
    // ends when the starting thread ends.
    bool Start(const STurnTestConfig& config, std::string& error);
    void Stop();

    int Port() const { return m_nPort; }       // UDP and TCP
    int TlsPort() const { return m_nTlsPort; } // 0 without TLS
    // What it has logged so far.
    std::string Log() const;
    // Lines of its log that tell of a relayed allocation made for the user.
    int AllocationsFor(const std::string& user) const;

private:
    STurnTestConfig m_config;
    pid_t m_pid = -1;
    int m_nPort = 0;
    int m_nTlsPort = 0;
};
