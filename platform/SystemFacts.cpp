/*
 * Reports facts about the machine and the process from Linux system calls, /proc files and, on
 * x86, the processor itself. Each function asks the system again at every call and shares no state
 * with the others. A source that cannot be read gives zeros or an empty text instead of an error.
 */
#include "Platform.h"

#include <malloc.h>
#include <sys/sysinfo.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace
{
// Value of `key` in an os-release file, without its quotes.
std::string osReleaseValue(const char* file, const std::string& key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        // The "=" is part of the comparison, so a longer key that merely begins with the wanted
        // one does not match.
        if (line.compare(0, key.size() + 1, key + "=") != 0)
        {
            continue;
        }
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
        {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}
} // namespace

namespace Platform
{
uint64_t TotalPhysicalMemory()
{
    struct sysinfo info
    {
    };
    if (sysinfo(&info) != 0)
    {
        return 0;
    }
    // totalram counts units of mem_unit bytes. Widening it before the multiplication keeps the
    // product from overflowing where unsigned long has 32 bits.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

void ReturnFreedMemory()
{
    malloc_trim(0);
}

std::string CpuBrand()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int regs[4] = {};
    // The first query returns the highest extended leaf; the brand text needs leaves 0x80000002 to
    // 0x80000004.
    if (__get_cpuid(0x80000000u, &regs[0], &regs[1], &regs[2], &regs[3]) && regs[0] >= 0x80000004u)
    {
        // Three leaves of 16 bytes make 48 characters; the extra zero byte ends the text even when
        // the processor fills all of them.
        char brand[49] = {};
        for (unsigned int leaf = 0; leaf < 3; ++leaf)
        {
            __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
            memcpy(brand + leaf * 16, regs, sizeof(regs));
        }
        return std::string(brand);
    }
#endif
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.compare(0, 10, "model name") == 0 || line.compare(0, 9, "Processor") == 0)
        {
            const size_t colon = line.find(':');
            // Without a colon, or with only blanks after it, start stays npos and the result is
            // empty.
            const size_t start =
                colon == std::string::npos ? colon : line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

CpuTimes ReadCpuTimes()
{
    CpuTimes times;
    std::ifstream machine("/proc/stat");
    std::string label;
    machine >> label;
    if (label == "cpu")
    {
        // user nice system idle iowait irq softirq steal
        uint64_t value = 0;
        for (int field = 0; field < 8 && machine >> value; ++field)
        {
            times.machineTotal += value;
            // Fields 3 and 4 are idle and iowait, which count in the total but not as busy. The
            // loop stops after steal because Linux already includes guest time in user and nice.
            if (field != 3 && field != 4)
            {
                times.machineBusy += value;
            }
        }
    }
    std::ifstream self("/proc/self/stat");
    std::string line;
    std::getline(self, line);
    // Fields after the command name (which may hold blanks) start at the state, field 3;
    // user and system time are fields 14 and 15.
    const std::size_t end = line.rfind(')');
    if (end != std::string::npos)
    {
        std::istringstream fields(line.substr(end + 1));
        std::string field;
        // The first word after the parenthesis is numbered 3, so the loop reads through field 15
        // and adds only the last two.
        for (int number = 3; number <= 15 && fields >> field; ++number)
        {
            if (number >= 14)
            {
                times.process += std::strtoull(field.c_str(), nullptr, 10);
            }
        }
    }
    return times;
}

std::string OsPrettyName()
{
    // /etc/os-release takes precedence; the copy under /usr/lib is read when the first gives no
    // name.
    std::string name = osReleaseValue("/etc/os-release", "PRETTY_NAME");
    if (name.empty())
    {
        name = osReleaseValue("/usr/lib/os-release", "PRETTY_NAME");
    }
    return name;
}
} // namespace Platform
