/*
 * Runs lessond as a child whose standard output and error share one pipe, which a reader thread
 * cuts into lines. The lines and the end flag are guarded by m_mutex, and m_changed wakes whoever
 * waits for them. The constructor waits for the listening line and then the ready line before it
 * sets the address and port; the destructor ends the child first, so that the pipe closes and the
 * reader can finish.
 */
#include "LessondProcess.h"

#include "Platform.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

extern char** environ;

CLessondProcess::CLessondProcess(const std::string& dataDir, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {LESSOND_BINARY,     "--data", dataDir,        "--seed",          "demo",
                                     "--teacher-secret", kSecret,  "--courseware", LESSOND_COURSEWARE};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the child is
    // started.
    for (auto& a : args)
    {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
    {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go: while one is open, read never reports the end
    // and the reader thread would not finish.
    close(fds[1]);
    if (rc != 0)
    {
        close(fds[0]);
        return;
    }
    m_nPid = pid;
    m_nFd = fds[0];
    m_reader = std::thread(
        [this]
        {
            std::string pending;
            char buffer[4096];
            ssize_t n = 0;
            while ((n = read(m_nFd, buffer, sizeof buffer)) > 0)
            {
                pending.append(buffer, static_cast<size_t>(n));
                size_t eol = 0;
                // A read may end in the middle of a line, so the rest waits in pending: "ab\ncd"
                // delivers "ab" and keeps "cd" for the next read.
                while ((eol = pending.find('\n')) != std::string::npos)
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_lines.push_back(pending.substr(0, eol));
                    pending.erase(0, eol + 1);
                    m_changed.notify_all();
                }
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bEnded = true;
            m_changed.notify_all();
        });

    std::string first;
    const std::regex listening(R"(lessond listening on (https?://127\.0\.0\.1:(\d+)))");
    std::smatch m;
    if (WaitLine([](const std::string&) { return true; }, std::chrono::seconds(30), &first) &&
        std::regex_match(first, m, listening) &&
        WaitLine([](const std::string& line) { return line == "lessond ready"; }, std::chrono::seconds(60)))
    {
        m_sBase = m[1];
        m_nPort = std::stoi(m[2]);
    }
}

CLessondProcess::~CLessondProcess()
{
    if (m_nPid > 0)
    {
        kill(m_nPid, SIGTERM);
        int status = 0;
        waitpid(m_nPid, &status, 0);
    }
    // The thread reads from m_nFd, so it is joined before the descriptor is closed.
    if (m_reader.joinable())
    {
        m_reader.join();
    }
    if (m_nFd >= 0)
    {
        close(m_nFd);
    }
}

bool CLessondProcess::WaitLine(const std::function<bool(const std::string&)>& match,
                               std::chrono::seconds timeout, std::string* pLine)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each call starts at the oldest line, so a line printed before the call also matches.
    size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        for (; seen < m_lines.size(); ++seen)
        {
            if (match(m_lines[seen]))
            {
                if (pLine)
                {
                    *pLine = m_lines[seen];
                }
                return true;
            }
        }
        // The end flag is looked at only after the scan, so the last lines of an ended child are
        // still considered. Waiting releases the mutex, which lets the reader add lines.
        if (m_bEnded || m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
        {
            return false;
        }
    }
}

std::string CLessondProcess::WaitCode(const std::string& purpose, const std::string& phone)
{
    // The closing blank keeps a phone number from matching a longer one that begins with it.
    const std::string prefix = "lessond code " + purpose + " " + phone + " ";
    std::string line;
    {
        // The newest matching line wins: a phone may have had codes before.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
        {
            if (it->compare(0, prefix.size(), prefix) == 0)
            {
                return it->substr(prefix.size());
            }
        }
    }
    // WaitLine locks m_mutex itself, so the lock above has to be released by now.
    if (!WaitLine([&prefix](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; },
                  std::chrono::seconds(10), &line))
    {
        return {};
    }
    return line.substr(prefix.size());
}

std::vector<std::string> CLessondProcess::Lines()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

void WriteInterfaceIni(const std::string& base, const std::string& caFile)
{
    const auto folder = std::filesystem::path(Platform::ProgramFolder()) / "config";
    std::filesystem::create_directories(folder);
    std::ofstream ini(folder / "interface.ini", std::ios::trunc);
    ini << "[region]\ndomain=" << base << "\n";
    if (!caFile.empty())
    {
        ini << "cafile=" << caFile << "\n";
    }
}
