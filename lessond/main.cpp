// lessond: the local lesson service. See README.md beside this file for the options
// and the exact lines it prints.

#include "CommandLine.h"
#include "Crypto.h"
#include "JanusServer.h"
#include "Json.h"
#include "LessonService.h"
#include "LessonStore.h"
#include "MediaRooms.h"
#include "PackageBuilder.h"
#include "ServiceLog.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace lessond;

namespace
{
// Takes the courseware folder beside the executable only when its demo.html is there; otherwise,
// or when the link cannot be read, the folder fixed at build time.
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

// When the link cannot be read the path is empty, and the result is the bare name.
std::string ProgramBeside(const std::string& name)
{
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / name).string();
}

// The TURN servers' shared secret: the file's first line, without surrounding blanks.
bool ReadTurnSecret(const std::string& path, std::string& secret)
{
    std::ifstream file(path);
    std::getline(file, secret);
    const auto first = secret.find_first_not_of(" \t\r");
    // The \r covers files with Windows line ends. For " ab \r" first is 1 and the last kept index
    // is 2, so 2 - 1 + 1 = 2 characters remain: "ab".
    secret = first == std::string::npos ? std::string()
                                        : secret.substr(first, secret.find_last_not_of(" \t\r") - first + 1);
    return !secret.empty();
}

// The media server lives in a private network (it gathers no loopback addresses): the one this
// service was started in (quillon-media-netns), else a new one that only the service and what it
// starts share. Runs before any thread exists.
bool StartMediaServer(const SOptions& options, quillon::CJanusServer& server)
{
    std::string error;
    // The check comes first because a second namespace would cut the service off from a lesson
    // window started in the existing one.
    if (!quillon::InMediaNetwork() && !quillon::EnterPrivateMediaNetwork(error))
    {
        std::fprintf(stderr, "lessond: --media-server: %s\n", error.c_str());
        return false;
    }
    quillon::JanusServerConfig config;
    // The port stays 0 and the admin key empty, so the server settles both; main reads them back
    // through HttpPort and AdminKey.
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
            // Level 1, unit 12, lesson 4 gives "1_12_4", which names the zip and marks the error
            // line.
            const std::string key = std::to_string(lesson.nLevel) + "_" + std::to_string(lesson.nUnit) + "_" +
                                    std::to_string(lesson.nLesson);
            Json::Value info(Json::objectValue);
            info["level"] = lesson.nLevel;
            info["unit"] = lesson.nUnit;
            info["lesson"] = lesson.nLesson;
            info["topic"] = lesson.sTopic;
            SPackageRecord record;
            record.nLevel = lesson.nLevel;
            record.nUnit = lesson.nUnit;
            record.nLesson = lesson.nLesson;
            // An absolute path keeps the stored record independent of the working directory.
            record.sFile = (fs::absolute(folder) / (key + ".zip")).string();
            std::string error;
            // The same lesson facts in two forms: plain JSON, and a script that sets a global for
            // the page.
            const std::map<std::string, std::string> generated = {
                {"lesson.json", WriteJson(info)},
                {"js/lesson-data.js", "window.LessonData = " + WriteJson(info) + ";\n"},
            };
            if (!BuildPackage(courseware, generated, record.sFile, &error))
            {
                LogLine("error package " + key + ": " + error);
                return false;
            }
            // Hash and size are taken from the finished file, so the record describes the bytes on
            // disk.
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
    std::string parseError;
    switch (ParseCommandLine(argc, argv, &options, &parseError))
    {
    case EParse::kHelp:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case EParse::kError:
        std::fprintf(stderr, "lessond: %s\nTry 'lessond --help'.\n", parseError.c_str());
        return 2;
    case EParse::kRun:
        break;
    }
    // Writing to a connection the peer has closed would otherwise end the whole process; ignored,
    // the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // The signal thread below is the only one that receives these.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of their creator, so this must precede the first thread. A thread
    // left with the signals unblocked could take one by its default action, and the service would
    // die without its orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::error_code ec;
    fs::create_directories(fs::path(options.sData) / "packages", ec);
    if (ec)
    {
        std::fprintf(stderr, "lessond: cannot create %s: %s\n", options.sData.c_str(), ec.message().c_str());
        return 1;
    }
    // Declared outside the try block so that it outlives the rooms, which hold a pointer to it. It
    // is started here on the main thread because the server ends with the thread that started it.
    quillon::CJanusServer mediaServer;
    if (options.bMediaServer && !StartMediaServer(options, mediaServer))
    {
        return 1;
    }
    if (options.sDb.empty())
    {
        options.sDb = (fs::path(options.sData) / "lessond.db").string();
    }
    // Without a configured secret each start makes a new one, so an earlier console address no
    // longer fits.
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
        // Stays null without a media server. It is declared before the service, and so destroyed
        // after it, because the service's callback refers to it.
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
            media.sStun = options.sMediaStun;
            media.turnServers = options.mediaTurn;
            media.bRelayOnly = options.bMediaRelayOnly;
            // A secret file that was named but yields nothing ends the start, rather than running
            // on without the secret.
            if (!options.sMediaTurnSecretFile.empty() &&
                !ReadTurnSecret(options.sMediaTurnSecretFile, media.sTurnSecret))
            {
                std::fprintf(stderr, "lessond: --media-turn-secret-file: no secret in the file\n");
                return 1;
            }
            pRooms = std::make_unique<CMediaRooms>(store, media);
            // Set before the service is constructed from these options.
            options.service.mediaServerFor = [&pRooms](const std::string& classroomId, int64_t uid)
            { return pRooms->ForParticipant(classroomId, uid); };
        }
        CLessonService service(store, options.service);
        std::string error;
        // Binding comes before the log file is opened and the packages are built, so a start that
        // gets no port returns without touching either. Port 0 means failure.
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
            const int64_t student =
                store.EnsureAccount(ERole::kStudent, options.sDemoPhone, options.sDemoPassword, "Mia");
            store.SetProfile(student, 1, 12, 4, false);
            // The teacher account is ensured before DefaultTeacher is asked for the one to
            // schedule the course with.
            store.EnsureAccount(ERole::kTeacher, options.sTeacherAccount, options.sTeacherPassword,
                                "Ms. Rose");
            const int64_t now = NowMs();
            store.ScheduleCourse(student, store.DefaultTeacher(), now);
            ConsoleLine("demo account phone=" + options.sDemoPhone + " password=" + options.sDemoPassword);
            ConsoleLine("demo teacher account=" + options.sTeacherAccount +
                        " password=" + options.sTeacherPassword);
        }
        if (service.BaseUrl() != service.ListenUrl())
        {
            LogLine("clients use " + service.BaseUrl());
        }
        // Browsers do not send the part after # in a request, so the secret stays out of the
        // requested URL.
        ConsoleLine("teacher console " + service.BaseUrl() +
                    "/teacher/#secret=" + options.service.sTeacherSecret);
        ConsoleLine("teacher secret " + options.service.sTeacherSecret);

        // Waiting with sigwait lets the stop run as ordinary code, where logging and locking are
        // allowed, unlike in a signal handler.
        std::thread signalThread(
            [&service, stopSignals]
            {
                int received = 0;
                sigwait(&stopSignals, &received);
                LogLine(std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
                service.Stop();
            });
        LogLine("ready");
        // Holds the main thread until the service has stopped, which also keeps the media server's
        // starting thread alive.
        service.Run();
        // Wake the signal thread if the server ended on its own.
        pthread_kill(signalThread.native_handle(), SIGTERM);
        // The thread refers to the service, so it must be finished before the block destroys that;
        // destroying an unjoined std::thread would also terminate the program.
        signalThread.join();
        if (pRooms)
        {
            // The rooms go first, while the server they work with is still running.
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
    // By now the service, the rooms and the store are destroyed, in that order, so the log
    // outlasts them.
    CServiceLog::Instance().Close();
    return 0;
}
