#include "Log.h"

#include <pthread.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

struct LogRecord
{
    char buffer[40960];
    int32_t length;
    // Read without the lock (LogIsEnabled, LogGetFlags) while another thread may set them.
    std::atomic<int32_t> threshold;
    char filePath[512];
    std::atomic<uint32_t> flags;
    pthread_mutex_t lock;
    // The line did not fit: it was cut and takes no further appends.
    bool cut;
};

namespace
{
// Constant-initialised, so it is ready before any static constructor logs.
LogRecord g_record{{0}, 0, {4}, {0}, {LOG_TIME | LOG_TO_FILE}, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, false};

// Longest text a line may hold, keeping room for the "\n" that ends a cut line and the zero.
constexpr int kLineCapacity = static_cast<int>(sizeof(g_record.buffer)) - 2;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Cuts the line at `limit` without leaving half of a UTF-8 sequence at its end; bytes before
// `from` were kept by earlier appends and stay.
void cutLine(LogRecord& record, int from, int limit)
{
    int end = limit;
    int lead = end;
    while (lead > from && isContinuationByte(record.buffer[lead - 1]) && end - lead < 3)
    {
        --lead;
    }
    if (lead > from)
    {
        const unsigned char first = static_cast<unsigned char>(record.buffer[lead - 1]);
        const int needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (end - (lead - 1) < needed)
        {
            end = lead - 1;
        }
    }
    record.length = end;
    record.buffer[end] = '\0';
    record.cut = true;
}

// Appends bytes straight into the line; a line that does not fit is cut.
void appendBytes(LogRecord& record, const char* data, size_t size)
{
    if (record.cut)
    {
        return;
    }
    const size_t room = static_cast<size_t>(kLineCapacity - record.length);
    if (size > room)
    {
        const int from = record.length;
        memcpy(record.buffer + record.length, data, room);
        cutLine(record, from, kLineCapacity);
        return;
    }
    memcpy(record.buffer + record.length, data, size);
    record.length += static_cast<int32_t>(size);
    record.buffer[record.length] = '\0';
}

void appendText(LogRecord& record, const char* text)
{
    appendBytes(record, text, strlen(text));
}

// Numbers and other short printf conversions.
void appendFormat(LogRecord& record, const char* format, ...) __attribute__((format(printf, 2, 3)));

void appendFormat(LogRecord& record, const char* format, ...)
{
    char text[400]; // "%f" of the largest double needs 316
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (written > 0)
    {
        appendBytes(record, text, std::min(static_cast<size_t>(written), sizeof(text) - 1));
    }
}

// Local time of the last second seen; the conversion is redone only when the second changes.
time_t g_lastSecond = -1;
tm g_lastLocal{};
} // namespace

bool LogIsEnabled(int level)
{
    return level <= g_record.threshold;
}

LogRecord& LogBegin(int level, const char* source, int line)
{
    LogRecord& record = g_record;
    pthread_mutex_lock(&record.lock);
    record.length = 0;
    record.buffer[0] = '\0';
    record.cut = false;
    const uint32_t flags = record.flags;
    if (flags & LOG_TIME)
    {
        timeval now{};
        gettimeofday(&now, nullptr);
        if (now.tv_sec != g_lastSecond)
        {
            localtime_r(&now.tv_sec, &g_lastLocal);
            g_lastSecond = now.tv_sec;
        }
        appendFormat(record, "%02d:%02d:%02d:%03d ", g_lastLocal.tm_hour, g_lastLocal.tm_min,
                     g_lastLocal.tm_sec, static_cast<int>(now.tv_usec / 1000));
    }
    if (flags & LOG_LEVEL)
    {
        appendFormat(record, "%d ", level);
    }
    if (flags & LOG_SOURCE)
    {
        appendText(record, source ? source : "NULL");
        appendFormat(record, "(%d) ", line);
    }
    return record;
}

void LogEnd(LogRecord& record)
{
    if (record.cut && (record.length == 0 || record.buffer[record.length - 1] != '\n'))
    {
        record.buffer[record.length++] = '\n';
        record.buffer[record.length] = '\0';
    }
    const uint32_t flags = record.flags;
    const size_t length = static_cast<size_t>(record.length);
    if (flags & LOG_TO_CONSOLE)
    {
        fwrite(record.buffer, 1, length, stdout);
        fflush(stdout);
    }
    if ((flags & LOG_TO_FILE) && strlen(record.filePath) > 1)
    {
        // Open, append, close: every finished line is on disk even if the process dies next.
        // ("e": a process started meanwhile by another thread does not inherit the file.)
        if (FILE* file = fopen(record.filePath, "ae"))
        {
            fwrite(record.buffer, 1, length, file);
            fclose(file);
        }
    }
    pthread_mutex_unlock(&record.lock);
}

void LogSetLevel(int level)
{
    g_record.threshold = level;
}

void LogSetFile(const char* path)
{
    if (!path)
    {
        return;
    }
    // A path that does not fit the field is refused rather than cut to a different file.
    if (strlen(path) >= sizeof(g_record.filePath))
    {
        return;
    }
    pthread_mutex_lock(&g_record.lock);
    strcpy(g_record.filePath, path);
    pthread_mutex_unlock(&g_record.lock);
}

void LogSetFlags(int flags)
{
    g_record.flags = static_cast<uint32_t>(flags);
}

int LogGetFlags()
{
    return static_cast<int>(g_record.flags);
}

LogRecord& operator<<(LogRecord& record, char value)
{
    appendBytes(record, &value, 1);
    return record;
}

LogRecord& operator<<(LogRecord& record, bool value)
{
    appendText(record, value ? "true" : "false");
    return record;
}

LogRecord& operator<<(LogRecord& record, short value)
{
    appendFormat(record, "%d", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, unsigned short value)
{
    appendFormat(record, "%u", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, int value)
{
    appendFormat(record, "%d", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, unsigned int value)
{
    appendFormat(record, "%u", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, long value)
{
    appendFormat(record, "%ld", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, unsigned long value)
{
    appendFormat(record, "%lu", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, float value)
{
    appendFormat(record, "%f", static_cast<double>(value));
    return record;
}

LogRecord& operator<<(LogRecord& record, double value)
{
    appendFormat(record, "%f", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, long long value)
{
    appendFormat(record, "%lld", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, unsigned long long value)
{
    appendFormat(record, "%llu", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, const char* value)
{
    appendText(record, value ? value : "NULL");
    return record;
}

namespace LogDetail
{
SourceName::SourceName(const char* path)
{
    text[0] = '\0';
    if (!path)
    {
        return;
    }
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    size_t n = 0;
    while (base[n] && base[n] != '.' && n + 1 < sizeof(text))
    {
        text[n] = base[n];
        ++n;
    }
    text[n] = '\0';
}

Line::Line(int level, const char* path, int line)
{
    const SourceName source(path);
    m_pRecord = &LogBegin(level, source.text, line);
}

Line::~Line()
{
    *m_pRecord << '\n';
    LogEnd(*m_pRecord);
}
} // namespace LogDetail
