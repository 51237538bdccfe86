/*
 * Runs a TURN server as a child process on free ports of a given address. Start picks the ports,
 * writes the configuration into the test's folder, launches the program and returns only once its
 * TCP ports accept connections, or with an error text. Stop ends the child and also serves the
 * destructor and a failed Start. What the server did is read back from its log file, which stays
 * readable after the server has stopped.
 */
#include "TurnTestServer.h"

#include "TiedChild.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace
{

const char* const TURN_PROGRAM = "/usr/bin/turnserver";

sockaddr_in Address(const std::string& address, int port)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &in.sin_addr);
    return in;
}

// A port free for both TCP and UDP on the address; 0 when none was found.
int FreePort(const std::string& address)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        int tcp = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the system choose a free TCP port; getsockname then tells which one, and the
        // same number is tried for UDP.
        sockaddr_in in = Address(address, 0);
        socklen_t length = sizeof in;
        int port = 0;
        if (bind(tcp, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 &&
            getsockname(tcp, reinterpret_cast<sockaddr*>(&in), &length) == 0)
        {
            port = ntohs(in.sin_port);
            int udp = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in same = Address(address, port);
            // A number already taken for UDP becomes 0, which leads to another attempt with a new
            // number.
            port = bind(udp, reinterpret_cast<sockaddr*>(&same), sizeof same) == 0 ? port : 0;
            close(udp);
        }
        // Both sockets are closed before the number is returned, so that the server can bind it.
        close(tcp);
        if (port != 0)
        {
            return port;
        }
    }
    return 0;
}

// Tells only whether a TCP connection is established; nothing is sent.
bool Accepts(const std::string& address, int port)
{
    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in = Address(address, port);
    bool connected = connect(tcp, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
    close(tcp);
    return connected;
}

} // namespace

CTurnTestServer::~CTurnTestServer()
{
    Stop();
}

bool CTurnTestServer::Start(const STurnTestConfig& config, std::string& error)
{
    m_config = config;
    std::filesystem::create_directories(config.folder);
    const bool tls = !config.certFile.empty();
    m_nPort = FreePort(config.address);
    m_nTlsPort = tls ? FreePort(config.address) : 0;
    // The first port is already released when the second is chosen, so both searches can come up
    // with the same number; that case is refused too.
    if (m_nPort == 0 || (tls && (m_nTlsPort == 0 || m_nTlsPort == m_nPort)))
    {
        error = "no free port for the TURN server";
        return false;
    }
    const std::string folder = config.folder + "/";
    std::ostringstream conf;
    // Only the private address, no console, no discovery of the machine's own network.
    conf << "listening-ip=" << config.address << "\nrelay-ip=" << config.address
         << "\nlistening-port=" << m_nPort << "\nmin-port=" << config.relayPortMin
         << "\nmax-port=" << config.relayPortMax
         << "\nrealm=quillon.test\nfingerprint\nallow-loopback-peers\nno-multicast-peers\nno-cli\nno-dtls"
         << "\nno-rfc5780\nno-software-attribute\nrelay-threads=1\nno-tcp-relay\nverbose\nno-stdout-log"
         << "\nsimple-log\nlog-file=" << folder << "turn.log\nuserdb=" << folder
         << "turndb\npidfile=" << folder << "turn.pid\n";
    // The server gets one way to check credentials: the listed users when no shared secret is set,
    // otherwise the secret alone, and the users are then ignored.
    if (config.sharedSecret.empty())
    {
        conf << "lt-cred-mech\n";
        for (const auto& user : config.users)
        {
            conf << "user=" << user.first << ":" << user.second << "\n";
        }
    }
    else
    {
        conf << "use-auth-secret\nstatic-auth-secret=" << config.sharedSecret << "\n";
    }
    if (tls)
    {
        conf << "tls-listening-port=" << m_nTlsPort << "\ncert=" << config.certFile
             << "\npkey=" << config.keyFile << "\n";
    }
    else
    {
        conf << "no-tls\n";
    }
    const std::string confPath = folder + "turnserver.conf";
    std::ofstream(confPath, std::ios::trunc) << conf.str();
    // The configuration holds the credential: the server's folder is the test's own.
    std::filesystem::permissions(confPath,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int output = open((folder + "turn.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The child is started only if both files opened; otherwise -1 takes the same error path as a
    // failed start. The parent closes its descriptors below in either case.
    m_pid = input >= 0 && output >= 0 ? quillon::StartTiedChild({TURN_PROGRAM, "-c", confPath}, input, output)
                                      : -1;
    if (input >= 0)
    {
        close(input);
    }
    if (output >= 0)
    {
        close(output);
    }
    if (m_pid <= 0)
    {
        error = std::string("could not start ") + TURN_PROGRAM;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A started process does not listen at once, so the ports are tried every 50 ms for up to 10
    // seconds; with TLS both must answer.
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (Accepts(config.address, m_nPort) && (!tls || Accepts(config.address, m_nTlsPort)))
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "the TURN server did not come up; its log: " + Log();
    Stop();
    return false;
}

void CTurnTestServer::Stop()
{
    if (m_pid > 0)
    {
        quillon::EndTiedChild(m_pid, 3000);
        // Resetting the id makes a second call do nothing, as when the destructor runs after an
        // explicit Stop.
        m_pid = -1;
    }
}

// Gives an empty string when the log does not exist.
std::string CTurnTestServer::Log() const
{
    std::ifstream log(m_config.folder + "/turn.log");
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

int CTurnTestServer::AllocationsFor(const std::string& user) const
{
    std::istringstream log(Log());
    int count = 0;
    for (std::string line; std::getline(log, line);)
    {
        // A line counts only if it holds both the user and the success text. The angle brackets
        // make the name match whole, so "bob" does not count lines of "bob2".
        count += line.find("user <" + user + ">") != std::string::npos &&
                         line.find("ALLOCATE processed, success") != std::string::npos
                     ? 1
                     : 0;
    }
    return count;
}
