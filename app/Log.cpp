#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/time.h>

struct LogRecord
{
    char buffer[40960];
    int32_t length;
    int32_t threshold;
    char filePath[512];
    uint32_t flags;
    pthread_mutex_t lock;
};

namespace
{
// Constant-initialised, so it is ready before any static constructor logs.
LogRecord g_record{{0}, 0, 4, {0}, LOG_TIME | LOG_TO_FILE, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};

// Appends printf-formatted text; a text that does not fit is cut at the buffer's end.
void appendFormat(LogRecord& record, const char* format, ...) __attribute__((format(printf, 2, 3)));

void appendFormat(LogRecord& record, const char* format, ...)
{
    const int room = static_cast<int>(sizeof(record.buffer)) - record.length;
    if (room <= 1)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(record.buffer + record.length, static_cast<size_t>(room), format, args);
    va_end(args);
    if (written < 0)
    {
        record.buffer[record.length] = '\0';
        return;
    }
    record.length += written < room ? written : room - 1;
}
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
    if (record.flags & LOG_TIME)
    {
        timeval now{};
        gettimeofday(&now, nullptr);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        appendFormat(record, "%02d:%02d:%02d:%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_usec / 1000));
    }
    if (record.flags & LOG_LEVEL)
    {
        appendFormat(record, "%d ", level);
    }
    if (record.flags & LOG_SOURCE)
    {
        appendFormat(record, "%s(%d) ", source ? source : "NULL", line);
    }
    return record;
}

void LogEnd(LogRecord& record)
{
    if (record.flags & LOG_TO_CONSOLE)
    {
        fputs(record.buffer, stdout);
        fflush(stdout);
    }
    if ((record.flags & LOG_TO_FILE) && strlen(record.filePath) > 1)
    {
        // Open, append, close: every finished line is on disk even if the process dies next.
        if (FILE* file = fopen(record.filePath, "a"))
        {
            fputs(record.buffer, file);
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
    appendFormat(record, "%c", value);
    return record;
}

LogRecord& operator<<(LogRecord& record, bool value)
{
    appendFormat(record, "%s", value ? "true" : "false");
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

LogRecord& operator<<(LogRecord& record, const char* value)
{
    appendFormat(record, "%s", value ? value : "NULL");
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
