// lessond: the local lesson service. See README.md beside this file for the options
// and the exact lines it prints.

#include "Crypto.h"
#include "Json.h"
#include "LessonService.h"
#include "LessonStore.h"
#include "MediaRooms.h"
#include "PackageBuilder.h"
#include "ServiceLog.h"

#include "JanusServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lessond;

namespace
{
struct SOptions
{
    SServiceOptions service;
    std::string sDb;
    std::string sData = "lessond-data";
    std::string sCourseware;
    std::string sSeed;
    std::string sDemoPhone = "13800138000";
    std::string sDemoPassword = "demo1234";
    std::string sTeacherAccount = "teacher";
    std::string sTeacherPassword = "teach1234";
    int64_t nCodeIntervalMs = 30 * 1000;
    int64_t nCodeLifetimeMs = 5 * 60 * 1000;
    int64_t nDisconnectMs = 60 * 1000;
    int64_t nLogMaxBytes = CServiceLog::kDefaultMaxBytes;
    bool bMediaServer = false;
};

void Usage()
{
    std::puts("usage: lessond [options]\n"
              "  --db FILE               database file (default DATA/lessond.db)\n"
              "  --data DIR              packages and log folder (default ./lessond-data)\n"
              "  --bind ADDR             address to listen on (default 127.0.0.1)\n"
              "  --port N                port, 0 = any free port (default 0)\n"
              "  --cert FILE --key FILE  serve HTTPS with this certificate and key (PEM)\n"
              "  --public-url URL        address handed to clients (default scheme://bind:port)\n"
              "  --courseware DIR        folder holding mainCourse/ (default: beside the program)\n"
              "  --seed demo             create the demo student and teacher, schedule from now\n"
              "  --demo-phone P --demo-password W          demo student (13800138000 / demo1234)\n"
              "  --teacher-account A --teacher-password W  demo teacher (teacher / teach1234)\n"
              "  --teacher-secret S      teacher console secret (default: random, printed)\n"
              "  --client-version V      version the update check reports (default 2.1.3.2)\n"
              "  --installer FILE        file served at the update check's download address\n"
              "  --code-interval-ms N    minimum time between codes for one phone (default 30000)\n"
              "  --code-lifetime-ms N    how long a code stays valid (default 300000)\n"
              "  --disconnect-ms N       a student unheard this long shows offline (default 60000)\n"
              "  --threads N             request threads (default 32)\n"
              "  --log-max-bytes N       log file size before it rotates (3 kept; default 8 MiB)\n"
              "  --media-server          run the lessons' media server (root; see README.md)");
}

// The version is part of the installer's address, so it keeps to characters that need no escaping.
bool IsVersionText(const std::string& value)
{
    return !value.empty() && value.size() <= 32 &&
           value.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._-") ==
               std::string::npos;
}

bool ParseArgs(int argc, char** argv, SOptions* pOptions)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            Usage();
            std::exit(0);
        }
        if (arg == "--media-server")
        {
            pOptions->bMediaServer = true;
            continue;
        }
        if (i + 1 >= argc)
        {
            std::fprintf(stderr, "lessond: %s needs a value\n", arg.c_str());
            return false;
        }
        const std::string value = argv[++i];
        auto number = [&](int64_t* pOut) {
            char* end = nullptr;
            *pOut = std::strtoll(value.c_str(), &end, 10);
            return !value.empty() && *end == '\0' && *pOut >= 0;
        };
        int64_t n = 0;
        if (arg == "--db")
            pOptions->sDb = value;
        else if (arg == "--data")
            pOptions->sData = value;
        else if (arg == "--bind")
            pOptions->service.sBind = value;
        else if (arg == "--port" && number(&n) && n <= 65535)
            pOptions->service.nPort = static_cast<int>(n);
        else if (arg == "--cert")
            pOptions->service.sCertFile = value;
        else if (arg == "--key")
            pOptions->service.sKeyFile = value;
        else if (arg == "--public-url")
            pOptions->service.sPublicUrl = value;
        else if (arg == "--courseware")
            pOptions->sCourseware = value;
        else if (arg == "--seed" && value == "demo")
            pOptions->sSeed = value;
        else if (arg == "--demo-phone" && IsValidPhone(value))
            pOptions->sDemoPhone = value;
        else if (arg == "--demo-password" && IsValidPassword(value))
            pOptions->sDemoPassword = value;
        else if (arg == "--teacher-account" && !value.empty())
            pOptions->sTeacherAccount = value;
        else if (arg == "--teacher-password" && IsValidPassword(value))
            pOptions->sTeacherPassword = value;
        else if (arg == "--teacher-secret" && value.size() >= 8)
            pOptions->service.sTeacherSecret = value;
        else if (arg == "--client-version" && IsVersionText(value))
            pOptions->service.sClientVersion = value;
        else if (arg == "--installer" && fs::is_regular_file(value))
            pOptions->service.sInstallerFile = fs::absolute(value).string();
        else if (arg == "--code-interval-ms" && number(&n))
            pOptions->nCodeIntervalMs = n;
        else if (arg == "--code-lifetime-ms" && number(&n))
            pOptions->nCodeLifetimeMs = n;
        else if (arg == "--disconnect-ms" && number(&n) && n > 0)
            pOptions->nDisconnectMs = n;
        else if (arg == "--threads" && number(&n) && n >= 2 && n <= 512)
            pOptions->service.nThreads = static_cast<int>(n);
        else if (arg == "--log-max-bytes" && number(&n) && n >= 4096)
            pOptions->nLogMaxBytes = n;
        else
        {
            std::fprintf(stderr, "lessond: bad option %s %s\n", arg.c_str(), value.c_str());
            return false;
        }
    }
    if (pOptions->service.sCertFile.empty() != pOptions->service.sKeyFile.empty())
    {
        std::fprintf(stderr, "lessond: --cert and --key go together\n");
        return false;
    }
    return true;
}

std::string DefaultCourseware()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::exists(exe.parent_path() / "courseware" / "mainCourse" / "demo.html", ec))
    {
        return (exe.parent_path() / "courseware").string();
    }
    return QUILLON_COURSEWARE_DIR;
}

std::string ProgramBeside(const std::string& name)
{
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / name).string();
}

// The media server lives in a private network (it gathers no loopback addresses): the one this
// service was started in (quillon-media-netns), else a new one that only the service and what it
// starts share. Runs before any thread exists.
bool StartMediaServer(const SOptions& options, quillon::CJanusServer& server)
{
    std::string error;
    if (!quillon::InMediaNetwork() && !quillon::EnterPrivateMediaNetwork(error))
    {
        std::fprintf(stderr, "lessond: --media-server: %s\n", error.c_str());
        return false;
    }
    quillon::JanusServerConfig config;
    config.folder = (fs::path(options.sData) / "janus").string();
    if (!server.Start(config, error))
    {
        std::fprintf(stderr, "lessond: --media-server: %s\n", error.c_str());
        return false;
    }
    return true;
}

// One package per lesson of the course, rebuilt at every start (the bytes only change
// when the courseware does, so clients keep their copies).
bool BuildPackages(CLessonStore& store, const std::string& courseware, const std::string& folder)
{
    for (const auto& phase : CLessonStore::Course())
    {
        for (const auto& lesson : phase)
        {
            const std::string key =
                std::to_string(lesson.nLevel) + "_" + std::to_string(lesson.nUnit) + "_" + std::to_string(lesson.nLesson);
            Json::Value info(Json::objectValue);
            info["level"] = lesson.nLevel;
            info["unit"] = lesson.nUnit;
            info["lesson"] = lesson.nLesson;
            info["topic"] = lesson.sTopic;
            SPackageRecord record;
            record.nLevel = lesson.nLevel;
            record.nUnit = lesson.nUnit;
            record.nLesson = lesson.nLesson;
            record.sFile = (fs::absolute(folder) / (key + ".zip")).string();
            std::string error;
            const std::map<std::string, std::string> generated = {
                {"lesson.json", WriteJson(info)},
                {"js/lesson-data.js", "window.LessonData = " + WriteJson(info) + ";\n"},
            };
            if (!BuildPackage(courseware, generated, record.sFile, &error))
            {
                LogLine("error package " + key + ": " + error);
                return false;
            }
            record.sMd5 = Md5OfFile(record.sFile);
            std::error_code ec;
            record.nSize = static_cast<int64_t>(fs::file_size(record.sFile, ec));
            store.SavePackage(record);
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    SOptions options;
    if (!ParseArgs(argc, argv, &options))
    {
        Usage();
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // The signal thread below is the only one that receives these.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::error_code ec;
    fs::create_directories(fs::path(options.sData) / "packages", ec);
    if (ec)
    {
        std::fprintf(stderr, "lessond: cannot create %s: %s\n", options.sData.c_str(), ec.message().c_str());
        return 1;
    }
    quillon::CJanusServer mediaServer;
    if (options.bMediaServer && !StartMediaServer(options, mediaServer))
    {
        return 1;
    }
    if (options.sDb.empty())
    {
        options.sDb = (fs::path(options.sData) / "lessond.db").string();
    }
    if (options.service.sTeacherSecret.empty())
    {
        options.service.sTeacherSecret = RandomHex(16);
    }
    if (options.sCourseware.empty())
    {
        options.sCourseware = DefaultCourseware();
    }

    try
    {
        CLessonStore store(options.sDb, options.nCodeLifetimeMs, options.nCodeIntervalMs);
        store.SetDisconnectMs(options.nDisconnectMs);
        std::unique_ptr<CMediaRooms> pRooms;
        if (mediaServer.IsRunning())
        {
            SMediaServer media;
            media.pServer = &mediaServer;
            media.sUrl = mediaServer.Url();
            media.sAddress = quillon::MEDIA_NETWORK_ADDRESS;
            media.nPort = mediaServer.HttpPort();
            media.sAdminKey = mediaServer.AdminKey();
            media.sIceAddress = quillon::MEDIA_NETWORK_ADDRESS;
            media.sParticipantProgram = ProgramBeside("quillon-lesson-participant");
            media.sLogFolder = (fs::path(options.sData) / "janus").string();
            pRooms = std::make_unique<CMediaRooms>(store, media);
            options.service.mediaServerFor = [&pRooms](const std::string& classroomId, int64_t uid) {
                return pRooms->ForParticipant(classroomId, uid);
            };
        }
        CLessonService service(store, options.service);
        std::string error;
        const int port = service.Bind(&error);
        if (port == 0)
        {
            std::fprintf(stderr, "lessond: %s\n", error.c_str());
            return 1;
        }
        LogLine("listening on " + service.ListenUrl());
        CServiceLog::Instance().Open((fs::path(options.sData) / "lessond.log").string(),
                                     static_cast<size_t>(options.nLogMaxBytes));

        if (!BuildPackages(store, options.sCourseware, (fs::path(options.sData) / "packages").string()))
        {
            return 1;
        }
        if (options.sSeed == "demo")
        {
            const int64_t student = store.EnsureAccount(ERole::kStudent, options.sDemoPhone, options.sDemoPassword,
                                                        "Mia");
            store.SetProfile(student, 1, 12, 4, false);
            store.EnsureAccount(ERole::kTeacher, options.sTeacherAccount, options.sTeacherPassword, "Ms. Rose");
            store.ScheduleCourse(student, CLessonStore::NowMs());
            ConsoleLine("demo account phone=" + options.sDemoPhone + " password=" + options.sDemoPassword);
            ConsoleLine("demo teacher account=" + options.sTeacherAccount + " password=" + options.sTeacherPassword);
        }
        if (service.BaseUrl() != service.ListenUrl())
        {
            LogLine("clients use " + service.BaseUrl());
        }
        ConsoleLine("teacher console " + service.BaseUrl() + "/teacher/#secret=" + options.service.sTeacherSecret);
        ConsoleLine("teacher secret " + options.service.sTeacherSecret);

        std::thread signalThread([&service, stopSignals] {
            int received = 0;
            sigwait(&stopSignals, &received);
            LogLine(std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
            service.Stop();
        });
        LogLine("ready");
        service.Run();
        // Wake the signal thread if the server ended on its own.
        pthread_kill(signalThread.native_handle(), SIGTERM);
        signalThread.join();
        if (pRooms)
        {
            pRooms->Stop();
            mediaServer.Stop();
        }
        LogLine("stopped");
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "lessond: %s\n", e.what());
        return 1;
    }
    CServiceLog::Instance().Close();
    return 0;
}
