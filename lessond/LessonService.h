#pragma once

// The HTTP(S) side of the service: every request path of the client's student and
// teacher interfaces, the courseware's command queue, package files and the
// teacher console.

#include "LessonStore.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace lessond
{
class CHttpFront;

struct SServiceOptions
{
    std::string sBind = "127.0.0.1";
    int nPort = 0;
    std::string sCertFile;
    std::string sKeyFile;
    // Address handed to clients (hosts, package addresses); empty: scheme://bind:port.
    std::string sPublicUrl;
    std::string sTeacherSecret;
    std::string sClientVersion = "2.1.3.2";
    // Served at the update check's "downloadUrl"; empty: that address answers 404.
    std::string sInstallerFile;
    int nThreads = 32;
    // With a media server: the "mediaServer" member of a participant's class information
    // (classroomId, uid); null adds nothing.
    std::function<Json::Value(const std::string&, int64_t)> mediaServerFor;
};

class CLessonService
{
public:
    CLessonService(CLessonStore& store, SServiceOptions options);
    ~CLessonService();
    CLessonService(const CLessonService&) = delete;
    CLessonService& operator=(const CLessonService&) = delete;

    // Binds the socket; returns the port (0 on failure, with *pError).
    int Bind(std::string* pError);
    // Where it listens, and the address it hands to clients (they differ with --public-url
    // or a wildcard bind address).
    std::string ListenUrl() const { return m_sListenUrl; }
    std::string BaseUrl() const { return m_sBaseUrl; }
    // Serves until Stop(); call after Bind.
    void Run();
    void Stop();

private:
    void Routes();
    void RoutesAccounts();
    void RoutesCourse();
    void RoutesClassrooms();
    void RoutesTeacher();
    void RoutesSite();
    SIdentity Caller(const httplib::Request& req);
    std::string InstallerPath(const std::string& role) const;
    void RunScript(std::string classroomId, Json::Value steps);

    CLessonStore& m_store;
    SServiceOptions m_options;
    std::unique_ptr<httplib::Server> m_pServer;
    std::unique_ptr<CHttpFront> m_pFront;
    std::string m_sListenUrl;
    std::string m_sBaseUrl;

    std::mutex m_scriptMutex;
    std::condition_variable m_scriptWake;
    std::vector<std::thread> m_scripts;
    std::atomic<bool> m_bStopping{false};
};
} // namespace lessond
