// Downloads a 256 MiB file from a loopback server with DownloadPackage and with `curl -s -o`,
// alternating, for several rounds, and prints the throughput ratio (library / curl).
#include "Platform.h"
#include "vtHttps.h"

#include <httplib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Both downloaders fetch the same in-memory body from one HTTP server thread in this process, so
// they differ only in the client side. Each round times the two, checks exit results and file
// sizes, and keeps curl's time divided by the library's; the median of these is the final figure.
// The server must be listening and the settings file written before the service object is created
// and the rounds begin. A failed round ends the loop, but the clean-up still runs.
extern char** environ;

namespace
{

const std::size_t kFileSize = 256u << 20;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives -1 when the file cannot be read by stat, which never equals the expected size, so a
// missing download counts as a failed one.
long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Returns curl's exit code, or -1 when it could not be started or was ended by a signal. Without a
// fail option curl also exits 0 on an HTTP error page, so the caller checks the file size too.
int RunCurl(const std::string& url, const std::string& out)
{
    std::vector<std::string> args = {"curl", "-s", "-o", out, url};
    std::vector<char*> argv;
    for (auto& a : args)
    {
        // These pointers borrow the strings in args, which must stay unchanged until the spawn
        // call returns.
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
    {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sorts its own copy. An even count takes the upper middle value: 0.9, 1.0, 1.1, 1.2 gives 1.1.
// The list must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Curl inherits this through environ, so a proxy set in the caller's environment does not get
    // between it and the loopback server.
    setenv("no_proxy", "127.0.0.1", 1);

    // The file is served from memory in 1 MiB writes, so the server is not what is measured.
    std::string content(kFileSize, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
    {
        // Bytes mostly rise by one and now and then skip a value: index 42 gives 42, index 43
        // gives 44.
        content[i] = static_cast<char>((i * 131) >> 7);
    }
    httplib::Server server;
    server.Get("/package.zip",
               [&](const httplib::Request&, httplib::Response& res)
               {
                   res.set_content_provider(
                       content.size(), "application/zip",
                       [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                           return sink.write(content.data() + offset, std::min<std::size_t>(length, 1 << 20));
                       });
               });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string url = base + "/package.zip";

    // The service object takes its host from the settings file, so nothing is looked up.
    const std::string folder = Platform::ProgramFolder();
    mkdir((folder + "config").c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // object is created.
    std::ofstream(folder + "config/interface.ini") << "[region]\ndomain=" << base << "\n";
    vtHttp::IVTStudentHttpInterface* object = vtHttp::CreateStudentObject("bench");

    char scratchPattern[] = "/tmp/vthttps-bench.XXXXXX";
    const std::string scratch = mkdtemp(scratchPattern);
    const std::wstring wideScratch(scratch.begin(), scratch.end());
    const std::string libraryFile = scratch + "/library.zip";
    const std::string curlFile = scratch + "/curl.zip";

    std::vector<double> ratios;
    bool ok = true;
    for (int round = 1; round <= rounds && ok; ++round)
    {
        int libraryResult = -1;
        int curlResult = -1;
        double libraryTime = 0;
        double curlTime = 0;
        auto runLibrary = [&]
        {
            const auto start = std::chrono::steady_clock::now();
            libraryResult = object->DownloadPackage(url, wideScratch, L"library.zip");
            libraryTime = Seconds(start);
        };
        auto runCurl = [&]
        {
            const auto start = std::chrono::steady_clock::now();
            curlResult = RunCurl(url, curlFile);
            curlTime = Seconds(start);
        };
        // Who goes first alternates, so neither always meets a warm or a busy page cache.
        if (round % 2 == 1)
        {
            runLibrary();
            runCurl();
        }
        else
        {
            runCurl();
            runLibrary();
        }
        ok = libraryResult == 0 && curlResult == 0 && FileSize(libraryFile) == static_cast<long>(kFileSize) &&
             FileSize(curlFile) == static_cast<long>(kFileSize);
        const double mib = static_cast<double>(kFileSize) / (1 << 20);
        std::printf("round %d: DownloadPackage %.0f MiB/s, curl %.0f MiB/s, ratio %.3f\n", round,
                    mib / libraryTime, mib / curlTime, curlTime / libraryTime);
        // Both fetch the same size, so the inverse ratio of times is the throughput ratio: curl
        // 0.50 s and library 0.40 s give 1.25.
        ratios.push_back(curlTime / libraryTime);
        std::remove(libraryFile.c_str());
        std::remove(curlFile.c_str());
    }

    vtHttp::FreeStudentObject(object);
    std::remove((folder + "config/interface.ini").c_str());
    // rmdir removes only an empty folder, so a config folder holding other files stays.
    rmdir((folder + "config").c_str());
    rmdir(scratch.c_str());
    // Makes listen_after_bind return; the join would otherwise wait forever.
    server.stop();
    listener.join();
    if (!ok)
    {
        std::printf("download failed\n");
        return 1;
    }
    std::printf("throughput ratio (DownloadPackage / curl), median of %d rounds: %.3f (goal >= 0.95)\n",
                rounds, Median(ratios));
    return 0;
}
