#pragma once

// The operating-system facilities the program needs, behind one small Qt-free interface,
// so another platform's implementation can sit beside this one without touching callers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform
{
// Absolute path of the running program's file; empty when it cannot be read.
std::string ProgramPath();
// Folder holding the running program, ending in "/" (the program's path less its file name), so
// a file name appends directly; empty when unknown.
std::string ProgramFolder();

// Milliseconds since the machine started, counting time spent suspended.
uint64_t MillisecondsSinceBoot();

// Value of `key` in `[section]` of an INI file, the way private-profile reading behaves:
// section and key match without regard to case, blanks around names and values are dropped,
// one pair of matching quotes around a value is removed, and lines starting with ';' are
// comments. A missing file, section or key gives `defaultValue`; a key that exists with an
// empty value gives the empty text.
std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue);
// Same lookup; nothing when the key is absent.
std::optional<std::string> FindProfileString(const std::string& file, const std::string& section,
                                             const std::string& key);

// Installed physical memory in bytes; 0 when unknown.
uint64_t TotalPhysicalMemory();

// Gives the system back the pages of freed heap memory, which the allocator otherwise keeps for
// later allocations (the process's resident memory stays as high as its last peak). Thread-safe.
void ReturnFreedMemory();

// Processor brand text as the processor reports it (leading blanks kept); empty when unknown.
std::string CpuBrand();

// Processor time used so far, in clock ticks: by this process, and by the whole machine (busy,
// and busy plus idle, over all processors). All zero when unknown.
struct CpuTimes
{
    uint64_t process = 0;
    uint64_t machineBusy = 0;
    uint64_t machineTotal = 0;
};
CpuTimes ReadCpuTimes();

// Human-readable name of the operating system release; empty when unknown.
std::string OsPrettyName();

struct NetworkAdapter
{
    std::string name;
    std::vector<unsigned char> hardwareAddress;
    // The adapter has an IPv4 address configured (it carries IPv4 traffic).
    bool hasIPv4Address = false;
};
// Network adapters other than loopback, in the system's interface order.
std::vector<NetworkAdapter> NetworkAdapters();

struct InterfaceAddress
{
    std::string name;
    // Dotted IPv4 address.
    std::string address;
    bool loopback = false;
};
// Every IPv4 address configured on an interface, in the system's order.
std::vector<InterfaceAddress> IPv4InterfaceAddresses();
// The kernel's IPv4 routing table as text (/proc/net/route: a heading line, then one route a
// line with hexadecimal fields); empty when it cannot be read.
std::string IPv4RouteTable();

// The computer's host name; empty when unknown.
std::string HostName();
// First IPv4 address `host` resolves to, dotted; empty when it does not resolve.
std::string FirstIPv4Address(const std::string& host);
} // namespace Platform
