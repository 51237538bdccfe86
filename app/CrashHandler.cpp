/*
 * Turns a fatal signal into a text report on disk, relying on state prepared while the process was
 * still healthy. InstallCrashHandler fills the file suffix and the UTC offset before it registers
 * crashHandler, and SetCrashDumpFolder can replace the folder; the handler only reads these
 * globals. At the crash it builds the path with FormatCrashFileName, echoes a short summary to
 * stderr and hands the open descriptor to writeReport. CSafeWriter holds text back until a flush,
 * so anything written directly to the same descriptor needs a flush first.
 */
#include "CrashHandler.h"

#include "CommonAPI.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// InstallCrashHandler registers the same handler for each of these; a signal added here also needs
// a case in signalName, or the report calls it just "signal".
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Prepared by InstallCrashHandler; only read at crash time.
char g_fileSuffix[128] = "_teacher_vUnknow.dmp";
// Folder of the reports, ending in "/"; set once before the windows exist.
char g_folder[512] = "./crash_dump/";
// Seconds east of UTC, added to the crash time when the file name is built.
long g_utcOffsetSeconds = 0;
// Thread writing the report; 0 while none is.
std::atomic<long> g_handlingThread{0};
// Room to run the handler after a stack overflow.
alignas(16) char g_alternateStack[64 * 1024];

// A fixed buffer with async-signal-safe formatting; flushed to one descriptor.
class CSafeWriter
{
public:
    // The descriptor is borrowed: the writer flushes to it but never closes it.
    explicit CSafeWriter(int fd) : m_fd(fd) {}
    ~CSafeWriter() { Flush(); }

    // A null text appends nothing.
    CSafeWriter& Text(const char* text)
    {
        while (text && *text)
        {
            Char(*text++);
        }
        return *this;
    }
    // Digits come out lowest first, so they are collected and then emitted backwards; the do loop
    // makes 0 print as "0". Two digits per byte is the longest result.
    CSafeWriter& Hex(uintptr_t value)
    {
        char digits[2 * sizeof(value)];
        int count = 0;
        do
        {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value);
        while (count)
        {
            Char(digits[--count]);
        }
        return *this;
    }
    CSafeWriter& Decimal(long value)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also covers the smallest long, whose positive value does
        // not fit a long.
        unsigned long magnitude =
            negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do
        {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative)
        {
            Char('-');
        }
        while (count)
        {
            Char(digits[--count]);
        }
        return *this;
    }
    // Repeats after a partial write. Bytes that cannot be written are dropped, because m_length
    // returns to 0 either way; Char depends on that for room after a flush.
    void Flush()
    {
        size_t done = 0;
        while (done < m_length)
        {
            const ssize_t n = write(m_fd, m_buffer + done, m_length - done);
            if (n <= 0 && errno != EINTR)
            {
                break;
            }
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        m_length = 0;
    }

private:
    void Char(char c)
    {
        if (m_length == sizeof(m_buffer))
        {
            Flush();
        }
        m_buffer[m_length++] = c;
    }

    int m_fd;
    char m_buffer[1024];
    size_t m_length = 0;
};

// Returns literals only, so it can be called inside a signal handler.
const char* signalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// SIGABRT is left out because it comes from a call to abort or raise, not from a faulting address.
bool hasFaultAddress(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
}

// Prints only on x86-64; elsewhere the report has no register section, not even its heading.
void writeRegisters(CSafeWriter& out, const void* context)
{
#if defined(__x86_64__)
    static const struct
    {
        const char* name;
        int index;
    } kRegisters[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP},    {"rax", REG_RAX}, {"rbx", REG_RBX},
        {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},    {"rdi", REG_RDI}, {"r8", REG_R8},
        {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},    {"r12", REG_R12}, {"r13", REG_R13},
        {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL},
    };
    const auto* uc = static_cast<const ucontext_t*>(context);
    out.Text("registers:\n");
    for (const auto& reg : kRegisters)
    {
        out.Text("  ")
            .Text(reg.name)
            .Text(" ")
            .Hex(static_cast<uintptr_t>(uc->uc_mcontext.gregs[reg.index]))
            .Text("\n");
    }
#else
    (void)out;
    (void)context;
#endif
}

// Copies straight to the descriptor through a stack buffer. A file that cannot be opened adds
// nothing to the report.
void copyFile(CSafeWriter& out, const char* path, int fd)
{
    // Text still held by the writer must reach the descriptor before the copied bytes, or the
    // sections would change order.
    out.Flush();
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        return;
    }
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            break;
        }
        ssize_t done = 0;
        while (done < n)
        {
            const ssize_t w = write(fd, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0)
            {
                break;
            }
            done += w;
        }
    }
    close(in);
}

void writeReport(int fd, int signal, const siginfo_t* info, const void* context)
{
    CSafeWriter out(fd);
    out.Text("signal: ").Decimal(signal).Text(" (").Text(signalName(signal)).Text(")\n");
    out.Text("code: ").Decimal(info ? info->si_code : 0).Text("\n");
    out.Text("address: ").Hex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0).Text("\n");
    out.Text("pid: ").Decimal(getpid()).Text("\n");
    if (context)
    {
        writeRegisters(out, context);
    }
    out.Text("backtrace:\n");
    // Puts the header and registers out before the backtrace walks a possibly damaged stack, and
    // keeps them ahead of the frames written directly below.
    out.Flush();
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Unlike backtrace_symbols, this variant writes to a descriptor and does not allocate its
    // result with malloc.
    backtrace_symbols_fd(frames, count, fd);
    // The mappings let a reader relate the raw frame addresses to the loaded modules.
    out.Text("maps:\n");
    copyFile(out, "/proc/self/maps", fd);
}

void defaultActionFor(int signal)
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void crashHandler(int signal, siginfo_t* info, void* context)
{
    // One report per process: a second faulting thread waits for the first to end it; a
    // fault inside the handler itself ends the process at once.
    const long self = syscall(SYS_gettid);
    long none = 0;
    // Only one thread can change 0 to its own id, and the slot is never given back. On failure the
    // exchange stores the current holder's id in none.
    if (!g_handlingThread.compare_exchange_strong(none, self))
    {
        if (none == self)
        {
            defaultActionFor(signal);
        }
        for (;;)
        {
            pause();
        }
    }
    // The calls below may change errno; it is put back before the signal is raised again.
    const int savedErrno = errno;

    struct stat folder
    {
    };
    if (stat(g_folder, &folder) != 0)
    {
        // Creates one level only, so the parent of the report folder must already exist.
        mkdir(g_folder, 0755);
    }

    // Large enough for any suffix: 19 characters of time and at most 127 of suffix make 146, plus
    // the zero.
    char name[192];
    FormatCrashFileName(name, sizeof(name), time(nullptr), g_utcOffsetSeconds, g_fileSuffix);
    // Holds the longest folder and the longest name together, so the append below cuts nothing.
    char path[sizeof(g_folder) + sizeof(name)];
    strcpy(path, g_folder);
    strncat(path, name, sizeof(path) - strlen(path) - 1);

    {
        // The enclosing block ends the writer's life here, so the summary reaches stderr before
        // the report file is opened.
        CSafeWriter diag(STDERR_FILENO);
        diag.Text("errCode: ").Hex(static_cast<uintptr_t>(signal)).Text("\n");
        diag.Text("errAddr: ").Hex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0).Text("\n");
        // A negative code is widened with its sign: -6 prints as fffffffffffffffa where uintptr_t
        // has 64 bits.
        diag.Text("errFlag: ").Hex(static_cast<uintptr_t>(info ? info->si_code : 0)).Text("\n");
        diag.Text("errPara: ").Hex(hasFaultAddress(signal) ? 1 : 0).Text("\n");
    }

    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        CSafeWriter(STDERR_FILENO).Text("hDumpFile == null\n");
    }
    else
    {
        writeReport(fd, signal, info, context);
        close(fd);
    }

    // SA_RESETHAND restored the default action: the re-raised signal (or the faulting
    // instruction run again) ends the process the usual way.
    errno = savedErrno;
    // The signal is blocked while its handler runs, so this one is delivered once the handler
    // returns.
    raise(signal);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long days, int& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 0000-03-01. Years then start in March and a leap day falls at the very end of
    // one. Day 0 of 1970 becomes 719468: era 4, year 369 of the era, day 306 of the year, which
    // comes out as 1970-01-01.
    days += 719468;
    // An era is 400 years, or 146097 days. Subtracting 146096 first makes the division round down
    // for negative days.
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March as 0, so 10 and 11 are January and February of the next calendar
    // year.
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Pads with zeros up to width but never shortens a longer value: 7 with width 2 gives "07". It
// advances the caller's cursor and stops at end.
void putDigits(char*& out, char* end, unsigned value, int width)
{
    char digits[12];
    int count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value || count < width);
    while (count && out < end)
    {
        *out++ = digits[--count];
    }
}
} // namespace

void FormatCrashFileName(char* out, size_t size, time_t when, long utcOffsetSeconds, const char* suffix)
{
    if (!out || size == 0)
    {
        return;
    }
    const long long local = static_cast<long long>(when) + utcOffsetSeconds;
    long days = static_cast<long>(local / 86400);
    long seconds = static_cast<long>(local % 86400);
    // Division truncates towards zero, so times before 1970 need a borrow: local -1 gives day 0
    // and second -1, corrected to day -1 and second 86399, that is 1969-12-31 23:59:59.
    if (seconds < 0)
    {
        seconds += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);

    char* cursor = out;
    // Reserves the last byte for the terminating zero; every write below stops here, so a small
    // buffer yields a shortened name.
    char* end = out + size - 1;
    const unsigned fields[] = {static_cast<unsigned>(year),
                               month,
                               day,
                               static_cast<unsigned>(seconds / 3600),
                               static_cast<unsigned>(seconds / 60 % 60),
                               static_cast<unsigned>(seconds % 60)};
    for (size_t i = 0; i < 6; ++i)
    {
        if (i > 0 && cursor < end)
        {
            *cursor++ = '_';
        }
        putDigits(cursor, end, fields[i], i == 0 ? 4 : 2);
    }
    while (suffix && *suffix && cursor < end)
    {
        *cursor++ = *suffix++;
    }
    *cursor = '\0';
}

void SetCrashDumpFolder(const char* folder)
{
    const size_t length = strlen(folder);
    // Two extra bytes are needed for the slash and the zero, so the longest accepted folder has
    // 510 characters. A refused folder leaves the previous one in place.
    if (length == 0 || length + 2 > sizeof(g_folder))
    {
        return;
    }
    memcpy(g_folder, folder, length);
    g_folder[length] = '/';
    g_folder[length + 1] = '\0';
}

void InstallCrashHandler()
{
    // Reading the version allocates memory, so it happens here; without version information the
    // default suffix stays.
    if (const std::unique_ptr<CommonAPI::CFileVersionInfo> info = CommonAPI::CFileVersionInfo::Open())
    {
        const QByteArray version = info->ProductVersion().toUtf8();
        snprintf(g_fileSuffix, sizeof(g_fileSuffix), "_teacher_v_%s.dmp", version.constData());
    }

    // Local time at crash time must not take the time-zone lock: keep today's offset.
    tzset();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    g_utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
    void* frames[4];
    backtrace(frames, 4);

    // Registers the stack for the calling thread; SA_ONSTACK below makes the handler use it. The
    // buffers of the handler and its helpers must fit in it.
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof(g_alternateStack);
    sigaltstack(&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = crashHandler;
    // SA_SIGINFO selects the three-argument handler that receives the fault address and registers.
    // SA_RESETHAND is what lets the raise at the end of crashHandler reach the default action.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
    {
        sigaction(signal, &action, nullptr);
    }
}
