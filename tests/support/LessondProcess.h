#pragma once

// Runs lessond as a child process of a test on a free loopback port and collects its output lines.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLessondProcess
{
public:
    static constexpr const char* kSecret = "test-secret-0123456789";

    // Starts lessond with --seed demo, a fresh data folder below dataDir and extra options;
    // returns once it printed "lessond ready" (Base() is empty when that failed).
    CLessondProcess(const std::string& dataDir, const std::vector<std::string>& extra = {});
    ~CLessondProcess();
    CLessondProcess(const CLessondProcess&) = delete;
    CLessondProcess& operator=(const CLessondProcess&) = delete;

    const std::string& Base() const { return m_sBase; }
    int Port() const { return m_nPort; }
    int Pid() const { return m_nPid; }
    // The newest code the service sent to this phone ("lessond code <purpose> <phone> <code>").
    std::string WaitCode(const std::string& purpose, const std::string& phone);
    std::vector<std::string> Lines();

private:
    bool WaitLine(const std::function<bool(const std::string&)>& match, std::chrono::seconds timeout,
                  std::string* pLine = nullptr);

    int m_nPid = -1;
    int m_nFd = -1;
    std::string m_sBase;
    int m_nPort = 0;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_bEnded = false;
};

// Writes config/interface.ini beside the executable, pointing the service library at base.
void WriteInterfaceIni(const std::string& base, const std::string& caFile = "");
