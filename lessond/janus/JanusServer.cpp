/*
 * Runs a Janus media server as a child process and manages its video rooms over its HTTP API.
 * EnterPrivateMediaNetwork can first move the process into a network namespace of its own, so that
 * children started later, the media server among them, live there too. CJanusServer::Start fills
 * in missing settings, writes the configuration, launches the child and polls its info page; m_pid
 * is above 0 while there is a child still to be reaped. CJanusRoomAdmin is separate and opens a
 * fresh session for each room request, with the same HttpExchange that the polling uses.
 */
#include "JanusServer.h"

#include "TiedChild.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <json/json.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillon
{
namespace
{

const char* const JANUS_PROGRAM = "janus";
const char* const JANUS_LIB_FOLDER = "/usr/lib/x86_64-linux-gnu/janus";
const char* const MEDIA_VETH = "qmedia0";
const char* const MEDIA_VETH_PEER = "qmedia1";

// Starts a program with an argument list (no shell), its output appended to `output`; -1 when it
// could not be started.
pid_t Spawn(const std::vector<std::string>& args, const char* output, int outputFlags = O_APPEND)
{
    std::vector<char*> argv = ExecArgv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | outputFlags, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Starts the program like Spawn, tied to the calling thread: it gets SIGTERM when that thread ends,
// so an owner that crashes or is killed never leaves it running.
pid_t SpawnTied(const std::vector<std::string>& args, const char* output, int outputFlags)
{
    int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open(output, O_WRONLY | O_CREAT | O_CLOEXEC | outputFlags, 0600);
    pid_t pid = (input >= 0 && out >= 0) ? StartTiedChild(args, input, out) : -1;
    // This process's own descriptors are closed whether or not the start worked; one that failed
    // to open is -1 and is passed over.
    for (int fd : {input, out})
    {
        if (fd >= 0)
        {
            close(fd);
        }
    }
    return pid;
}

// Runs a program and waits for it; its exit status.
int RunProgram(const std::vector<std::string>& args)
{
    pid_t pid = Spawn(args, "/dev/null");
    if (pid < 0)
    {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A program ended by a signal has no exit status and counts as -1, so it cannot pass for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // The flush comes before the check because buffered text may fail only when it is really
    // written; a file that did not open gives false too.
    return static_cast<bool>(out.flush());
}

bool WriteProcFlag(const std::string& path, const char* value)
{
    std::ofstream out(path);
    out << value;
    return static_cast<bool>(out.flush());
}

std::string ReadProcFlag(const std::string& path)
{
    std::ifstream in(path);
    std::string value;
    in >> value;
    return value;
}

// The capability sets by raw calls (version 3: two 32-bit words per set), as the process's
// own: the bits of CAP_* below 32 are all that is used.
bool SetCapabilities(std::uint32_t permitted, std::uint32_t inheritable)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // The second word stays zero, so capabilities numbered 32 and up are dropped by each call.
    __user_cap_data_struct data[2] = {};
    data[0].effective = permitted;
    data[0].permitted = permitted;
    data[0].inheritable = inheritable;
    return syscall(SYS_capset, &header, data) == 0;
}

bool DropCapabilities()
{
    return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 && SetCapabilities(0, 0);
}

// An ordinary user's own user namespace, her uid and gid mapped to themselves, so that what runs
// inside is still her (her files, display and sound server). It owns the network namespace made
// next. Its capabilities end at exec (her uid is not 0 inside), so the `ip` steps of the set-up
// get CAP_NET_ADMIN as an ambient capability.
bool EnterOwnUserNamespace(std::string& error, bool* refused)
{
    // Read before unshare, since inside the new namespace the ids show as the overflow id until
    // the maps are written.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0)
    {
        // EPERM: switched off for ordinary users; ENOSPC: none (more) allowed; EINVAL: not built in.
        const std::string reason =
            errno == ENOSPC ? "user.max_user_namespaces reached" : std::strerror(errno);
        error = "this kernel refuses ordinary users a user namespace (" + reason + ")";
        if (refused != nullptr)
        {
            *refused = true;
        }
        return false;
    }
    // The order matters: the kernel takes an ordinary user's gid_map only after setgroups is
    // denied. A map line holds the inside id, the outside id and a count, so uid 1000 gives "1000
    // 1000 1".
    if (!WriteProcFlag("/proc/self/setgroups", "deny") ||
        !WriteProcFlag("/proc/self/uid_map",
                       (std::to_string(uid) + " " + std::to_string(uid) + " 1").c_str()) ||
        !WriteProcFlag("/proc/self/gid_map",
                       (std::to_string(gid) + " " + std::to_string(gid) + " 1").c_str()))
    {
        error =
            std::string("user namespace: the own uid and gid could not be mapped: ") + std::strerror(errno);
        return false;
    }
    const std::uint32_t netAdmin = 1U << CAP_NET_ADMIN;
    const std::uint32_t all = 0xffffffffU;
    // An ambient capability must already be permitted and inheritable, so the sets come first. The
    // full permitted word also keeps CAP_SYS_ADMIN, which the caller needs to make the network
    // namespace.
    if (!SetCapabilities(all, netAdmin) ||
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0) != 0)
    {
        error = std::string("user namespace: no network right for the set-up: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// A text value of the configuration format: quotes and backslashes escaped, no line breaks.
std::string Quoted(const std::string& value)
{
    // The text a"b becomes "a\"b", with the outer quotes included.
    std::string quoted = "\"";
    for (char c : value)
    {
        if (c == '"' || c == '\\')
        {
            quoted += '\\';
        }
        quoted += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return quoted + "\"";
}

std::string RandomHex(std::size_t bytes)
{
    std::random_device device;
    std::ostringstream out;
    for (std::size_t i = 0; i < bytes; ++i)
    {
        out << "0123456789abcdef"[device() & 0xF] << "0123456789abcdef"[device() & 0xF];
    }
    return out.str();
}

sockaddr_in SocketAddress(const std::string& address, int port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
    return socketAddress;
}

int FreePort(const std::string& address)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
    {
        return 0;
    }
    // Port 0 lets the kernel choose a free port, which getsockname then reads back; 0 stays the
    // result when either call fails.
    sockaddr_in socketAddress = SocketAddress(address, 0);
    int port = 0;
    socklen_t length = sizeof(socketAddress);
    if (bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof(socketAddress)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length) == 0)
    {
        port = ntohs(socketAddress.sin_port);
    }
    close(fd);
    return port;
}

// One plain HTTP/1.0 exchange with the server; the reply's body when it answered 200.
bool HttpExchange(const std::string& address, int port, const std::string& method, const std::string& path,
                  const std::string& body, std::string& replyBody)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
    {
        return false;
    }
    // Three seconds for each blocking send or receive, so a silent server does not hold the caller
    // for good.
    timeval timeout{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    sockaddr_in socketAddress = SocketAddress(address, port);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof(socketAddress)) == 0)
    {
        std::string request =
            method + " " + path + " HTTP/1.0\r\nHost: " + address +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        {
            char buffer[4096];
            ssize_t got = 0;
            // An HTTP/1.0 server closes the connection after its reply, so reading to the end
            // gives the whole reply without looking at a length.
            while ((got = recv(fd, buffer, sizeof(buffer), 0)) > 0)
            {
                reply.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    close(fd);
    std::size_t headerEnd = reply.find("\r\n\r\n");
    // The " 200 " must lie in the status line: one found in a later header is past the first CRLF,
    // and a missing one is npos, greater than any position. A failed connection leaves the reply
    // empty and fails the first test.
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.find(" 200 ") > reply.find("\r\n") ||
        headerEnd == std::string::npos)
    {
        return false;
    }
    replyBody = reply.substr(headerEnd + 4);
    return true;
}

// The server's info page answers as the media server.
bool InfoAnswers(const std::string& address, int port)
{
    std::string body;
    return HttpExchange(address, port, "GET", "/janus/info", "", body) &&
           body.find("\"server_info\"") != std::string::npos;
}

bool ParseJson(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors) && value.isObject();
}

// A request envelope of the server's API (every request names a transaction of its own).
std::string Envelope(const std::string& kind, const std::string& extra = "")
{
    // The kind and extra are pasted in unescaped, so extra must be valid JSON members starting
    // with a comma. If it is the first call, Envelope("create") gives
    // {"janus":"create","transaction":"admin1"}; the atomic counter keeps the numbers apart
    // between threads.
    static std::atomic<unsigned> next{0};
    return "{\"janus\":\"" + kind + "\",\"transaction\":\"admin" + std::to_string(++next) + "\"" + extra +
           "}";
}

} // namespace

bool InMediaNetwork()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        return false;
    }
    in_addr media{};
    inet_pton(AF_INET, MEDIA_NETWORK_ADDRESS, &media);
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next)
    {
        // An interface without an address has a null ifa_addr, so that is tested first; an address
        // on lo does not count.
        found = entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
                std::strcmp(entry->ifa_name, "lo") != 0 &&
                reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == media.s_addr;
    }
    freeifaddrs(list);
    return found;
}

// Moves the calling thread, and what it starts afterwards, into a fresh network namespace. Linux
// refuses CLONE_NEWUSER to a process with more than one thread, so an ordinary user's process must
// call this before it starts threads; root skips that step. On false, some steps may already have
// taken effect. refused may be null and becomes true only where the kernel denies ordinary users
// the namespace or its rights.
bool EnterPrivateMediaNetwork(std::string& error, bool* refused)
{
    const bool root = geteuid() == 0;
    if (refused != nullptr)
    {
        *refused = false;
    }
    if (!root && !EnterOwnUserNamespace(error, refused))
    {
        return false;
    }
    if (unshare(CLONE_NEWNET) != 0)
    {
        error = std::string("no private network namespace: ") + std::strerror(errno);
        return false;
    }
    // Before the veth exists: no interface of this namespace may ever use IPv6 (no router
    // solicitations, no duplicate-address probes).
    WriteProcFlag("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
    // "default" is copied by interfaces made later, while "all" also reaches those already there,
    // such as lo.
    WriteProcFlag("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
    // The pair must exist before its ends can be configured, and both ends must be up, since a
    // veth end has no carrier while its peer is down. The /32 adds no route to a wider subnet.
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", MEDIA_VETH, "type", "veth", "peer", "name", MEDIA_VETH_PEER},
        {"ip", "link", "set", MEDIA_VETH, "multicast", "off"},
        {"ip", "link", "set", MEDIA_VETH_PEER, "multicast", "off"},
        {"ip", "addr", "add", std::string(MEDIA_NETWORK_ADDRESS) + "/32", "dev", MEDIA_VETH},
        {"ip", "link", "set", MEDIA_VETH, "up"},
        {"ip", "link", "set", MEDIA_VETH_PEER, "up"},
    };
    for (const auto& step : steps)
    {
        if (RunProgram(step) != 0)
        {
            error = "network set-up failed:";
            for (const std::string& arg : step)
            {
                error += " " + arg;
            }
            // AppArmor can let the user namespace be made yet withhold its rights, so this refusal
            // shows only when a step fails. Where the file is absent, it reads as an empty string
            // and does not match.
            if (!root && ReadProcFlag("/proc/sys/kernel/apparmor_restrict_unprivileged_userns") == "1")
            {
                error = "this kernel's AppArmor denies ordinary users' user namespaces the right to set up "
                        "a network (" +
                        error + ")";
                if (refused != nullptr)
                {
                    *refused = true;
                }
            }
            return false;
        }
    }
    // What the set-up needed is not handed on: the service and what it starts hold no rights
    // in the namespaces.
    if (!root && !DropCapabilities())
    {
        error = std::string("could not give up the namespace's capabilities: ") + std::strerror(errno);
        return false;
    }
    return true;
}

CJanusServer::~CJanusServer()
{
    Stop();
}

std::string CJanusServer::Url() const
{
    return "http://" + m_config.address + ":" + std::to_string(m_config.httpPort) + "/janus";
}

std::string CJanusServer::LogPath() const
{
    return (std::filesystem::path(m_config.folder) / "janus.log").string();
}

// Rebuilds the plugin folders and writes the three configuration files. Start must have set the
// admin key and port before, as both are written here.
bool CJanusServer::WriteConfig(std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::path folder(m_config.folder);
    fs::path configs = folder / "conf";
    fs::create_directories(configs, failed);
    // Folders holding only what the server may load: the VideoRoom plugin and the HTTP transport.
    for (const char* sub : {"plugins", "transports", "events", "loggers"})
    {
        // Links left from an earlier start would make create_symlink fail because the name exists.
        fs::remove_all(folder / sub, failed);
        fs::create_directories(folder / sub, failed);
    }
    fs::path lib(JANUS_LIB_FOLDER);
    fs::create_symlink(lib / "plugins" / "libjanus_videoroom.so",
                       folder / "plugins" / "libjanus_videoroom.so", failed);
    if (failed)
    {
        error = "plugin link failed: " + failed.message();
        return false;
    }
    fs::create_symlink(lib / "transports" / "libjanus_http.so", folder / "transports" / "libjanus_http.so",
                       failed);
    if (failed)
    {
        error = "transport link failed: " + failed.message();
        return false;
    }

    std::ostringstream janus;
    janus << "general: {\n"
          << "  configs_folder = " << Quoted(configs.string()) << "\n"
          << "  plugins_folder = " << Quoted((folder / "plugins").string()) << "\n"
          << "  transports_folder = " << Quoted((folder / "transports").string()) << "\n"
          << "  events_folder = " << Quoted((folder / "events").string()) << "\n"
          << "  loggers_folder = " << Quoted((folder / "loggers").string()) << "\n"
          << "  debug_level = 4\n"
          << "  interface = " << Quoted(m_config.address) << "\n"
          << "  session_timeout = " << m_config.sessionTimeoutSeconds << "\n"
          << "  server_name = \"QuillonLessonMedia\"\n"
          << "}\n"
          << "media: {\n"
          << "  ipv6 = false\n"
          << "  rtp_port_range = \"" << m_config.rtpPortMin << "-" << m_config.rtpPortMax << "\"\n"
          << "}\n"
          << "nat: {\n"
          << "  ice_enforce_list = " << Quoted(m_config.address) << "\n"
          << "  ice_tcp = false\n"
          << "  ignore_mdns = true\n"
          << "  full_trickle = false\n"
          << "}\n"
          << "plugins: {\n}\n"
          << "transports: {\n}\n"
          << "events: {\n  broadcast = false\n}\n"
          << "loggers: {\n}\n";

    std::ostringstream http;
    http << "general: {\n"
         << "  json = \"plain\"\n"
         << "  base_path = \"/janus\"\n"
         << "  http = true\n"
         << "  port = " << m_config.httpPort << "\n"
         << "  ip = " << Quoted(m_config.address) << "\n"
         << "  https = false\n"
         << "}\n"
         << "admin: {\n  admin_http = false\n  admin_https = false\n}\n"
         << "cors: {\n}\n";

    // With an admin_key set, the VideoRoom plugin creates rooms only for requests that carry it,
    // so CJanusRoomAdmin needs this same key.
    std::ostringstream room;
    room << "general: {\n"
         << "  admin_key = " << Quoted(m_config.adminKey) << "\n"
         << "  lock_rtp_forward = true\n"
         << "  events = false\n"
         << "}\n";
    for (const JanusRoomConfig& each : m_config.rooms)
    {
        room << "room-" << each.id << ": {\n"
             << "  description = " << Quoted(each.description.empty() ? "lesson" : each.description) << "\n"
             << "  secret = " << Quoted(each.secret) << "\n";
        // Without a pin line the room asks for none, so an empty pin must be left out rather than
        // written.
        if (!each.pin.empty())
        {
            room << "  pin = " << Quoted(each.pin) << "\n";
        }
        // CreateRoom sends the same bitrate, fir_freq and codecs; change both together so rooms
        // behave alike however they are made.
        room << "  publishers = " << each.publishers << "\n"
             << "  bitrate = 512000\n"
             << "  fir_freq = 2\n"
             << "  audiocodec = \"opus\"\n"
             << "  videocodec = \"vp8\"\n"
             << "  notify_joining = true\n"
             << "}\n";
    }

    if (!WriteFile(configs / "janus.jcfg", janus.str()) ||
        !WriteFile(configs / "janus.transport.http.jcfg", http.str()) ||
        !WriteFile(configs / "janus.plugin.videoroom.jcfg", room.str()))
    {
        error = "configuration could not be written to " + configs.string();
        return false;
    }
    // This file holds the admin key, room secrets and pins, so only its owner may read it.
    fs::permissions(configs / "janus.plugin.videoroom.jcfg", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, failed);
    return true;
}

bool CJanusServer::Start(const JanusServerConfig& config, std::string& error)
{
    Stop();
    m_config = config;
    if (m_config.adminKey.empty())
    {
        m_config.adminKey = RandomHex(16);
    }
    if (m_config.httpPort == 0)
    {
        m_config.httpPort = FreePort(m_config.address);
    }
    if (m_config.httpPort == 0)
    {
        error = "no free port on " + m_config.address;
        return false;
    }
    if (!WriteConfig(error))
    {
        return false;
    }
    return Launch(O_TRUNC, error);
}

// Launches again on the configuration files of the last Start, so Start must have written them.
// Rooms from that configuration come back; those made through CreateRoom are not permanent and are
// lost. The log is appended to, which keeps what the ended server wrote.
bool CJanusServer::Restart(std::string& error)
{
    Stop();
    return Launch(O_APPEND, error);
}

// Returns true once for a child that ended by itself: waitpid reaps it, and m_pid becomes -1 so
// that Stop cannot signal a process that later gets the same number.
bool CJanusServer::HasEnded()
{
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid)
    {
        m_pid = -1;
        return true;
    }
    return false;
}

// SpawnTied ties the server to the calling thread, so the thread that calls Start or Restart must
// live as long as the server is wanted.
bool CJanusServer::Launch(int logFlags, std::string& error)
{
    std::string configs = (std::filesystem::path(m_config.folder) / "conf").string();
    std::string configFile = configs + "/janus.jcfg";
    std::string log = LogPath();
    m_pid = SpawnTied({JANUS_PROGRAM, "-F", configs, "-C", configFile, "-o"}, log.c_str(), logFlags);
    if (m_pid < 0)
    {
        error =
            "media server could not be started: " + std::string(JANUS_PROGRAM) + " " + std::strerror(errno);
        return false;
    }
    // A started process is not yet a listening one, so success waits for the info page, for about
    // ten seconds.
    if (!WaitUntilAnswering(10000))
    {
        Stop();
        error = "media server did not answer on " + Url() + " (log: " + log + ")";
        return false;
    }
    return true;
}

bool CJanusServer::WaitUntilAnswering(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        // A child that ends early, for example over a bad configuration, stops the wait at once
        // instead of using up the timeout.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            return false;
        }
        if (InfoAnswers(m_config.address, m_config.httpPort))
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void CJanusServer::Stop()
{
    if (m_pid <= 0)
    {
        return;
    }
    EndTiedChild(m_pid, 5000);
    m_pid = -1;
}

std::string JsonText(const std::string& text)
{
    // Escapes the text and adds the surrounding quotes, so the result can be pasted straight into
    // a JSON request.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, Json::Value(text));
}

CJanusRoomAdmin::CJanusRoomAdmin(std::string address, int port, std::string adminKey)
    : m_sAddress(std::move(address)), m_nPort(port), m_sAdminKey(std::move(adminKey))
{
}

// Walks the Janus steps for one plugin request: create a session, attach a VideoRoom handle to it,
// post the message to the handle (/janus/5/9 for session 5 and handle 9), then destroy the
// session. bodyJson must be a complete JSON object, as it is pasted in as it stands. On success
// error is emptied.
bool CJanusRoomAdmin::RoomRequest(const std::string& bodyJson, std::string& error)
{
    std::string text;
    Json::Value reply;
    if (!HttpExchange(m_sAddress, m_nPort, "POST", "/janus", Envelope("create"), text) ||
        !ParseJson(text, reply) || !reply["data"]["id"].isUInt64())
    {
        error = "media server not reachable";
        return false;
    }
    std::string session = "/janus/" + std::to_string(reply["data"]["id"].asUInt64());
    bool done = false;
    if (HttpExchange(m_sAddress, m_nPort, "POST", session,
                     Envelope("attach", ",\"plugin\":\"janus.plugin.videoroom\""), text) &&
        ParseJson(text, reply) && reply["data"]["id"].isUInt64())
    {
        std::string handle = session + "/" + std::to_string(reply["data"]["id"].asUInt64());
        if (HttpExchange(m_sAddress, m_nPort, "POST", handle, Envelope("message", ",\"body\":" + bodyJson),
                         text) &&
            ParseJson(text, reply))
        {
            const Json::Value& data = reply["plugindata"]["data"];
            // The plugin reports its own refusals inside a "success" envelope, as error_code in
            // plugindata, so both are checked. In an error envelope plugindata is missing and
            // reads as 0 and empty text, and the reason comes from error instead.
            done = reply["janus"].asString() == "success" && !data.isMember("error_code");
            error = done ? ""
                         : "media server refused: " + std::to_string(data["error_code"].asInt()) + " " +
                               data["error"].asString() + reply["error"]["reason"].asString();
        }
    }
    if (!done && error.empty())
    {
        error = "media server gave no answer";
    }
    // Sent after a failed request too, since otherwise the session would stay until its timeout;
    // the result does not change the return value.
    HttpExchange(m_sAddress, m_nPort, "POST", session, Envelope("destroy"), text);
    return done;
}

// Creates the room in the running server only: "permanent":false leaves the configuration file
// alone. m_sAdminKey must match the admin_key that the server was configured with.
bool CJanusRoomAdmin::CreateRoom(const JanusRoomConfig& room, std::string& error)
{
    std::string body =
        "{\"request\":\"create\",\"room\":" + std::to_string(room.id) +
        ",\"admin_key\":" + JsonText(m_sAdminKey) +
        ",\"description\":" + JsonText(room.description.empty() ? "lesson" : room.description) +
        ",\"secret\":" + JsonText(room.secret) + ",\"publishers\":" + std::to_string(room.publishers) +
        ",\"audiocodec\":\"opus\",\"videocodec\":\"vp8\",\"bitrate\":512000,\"fir_freq\":2"
        ",\"notify_joining\":true,\"permanent\":false";
    if (!room.pin.empty())
    {
        body += ",\"pin\":" + JsonText(room.pin);
    }
    return RoomRequest(body + "}", error);
}

bool CJanusRoomAdmin::AllowParticipants(const JanusRoomConfig& room, const std::vector<std::string>& tokens,
                                        std::string& error)
{
    std::string list;
    for (const std::string& token : tokens)
    {
        list += (list.empty() ? "" : ",") + JsonText(token);
    }
    std::string prefix = "{\"request\":\"allowed\",\"room\":" + std::to_string(room.id) +
                         ",\"secret\":" + JsonText(room.secret);
    // Enabling the check comes first, and add is sent only if that worked. If add then fails, or
    // the list is empty, the check stays on and no token is added by this call.
    return RoomRequest(prefix + ",\"action\":\"enable\"}", error) &&
           RoomRequest(prefix + ",\"action\":\"add\",\"allowed\":[" + list + "]}", error);
}

// Needs the room's own secret, not the admin key. With "permanent":false a room from the
// configuration file is there again after Restart.
bool CJanusRoomAdmin::DestroyRoom(const JanusRoomConfig& room, std::string& error)
{
    return RoomRequest("{\"request\":\"destroy\",\"room\":" + std::to_string(room.id) +
                           ",\"secret\":" + JsonText(room.secret) + ",\"permanent\":false}",
                       error);
}

} // namespace quillon
