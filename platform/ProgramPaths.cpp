/*
 * Answers where the running program lies and how long the machine has been up, from Linux's /proc
 * and clock calls.
 */
#include "Platform.h"

#include <unistd.h>

#include <climits>
#include <ctime>

namespace Platform
{
std::string ProgramPath()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the returned length alone marks where the path ends.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
    {
        return {};
    }
    return std::string(path, static_cast<size_t>(length));
}

std::string ProgramFolder()
{
    const std::string path = ProgramPath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return {};
    }
    return path.substr(0, slash + 1);
}

uint64_t MillisecondsSinceBoot()
{
    timespec now{};
    // On Linux the monotonic clock leaves out suspended time, so it serves only when the boot
    // clock fails.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
    {
        clock_gettime(CLOCK_MONOTONIC, &now);
    }
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
}
} // namespace Platform
