#pragma once

// The process-wide, line-oriented log. One statement is one line:
//
//     QLOG(2) << "CQuillonMainWindow::ShowLoading: " << "\nText" << text;
//
// QLOG tests LogIsEnabled before anything else, so a disabled statement formats
// nothing and takes no lock. The line ends with "\n" when the statement ends.

#include <cstdint>

#define LOG_TIME 0x01
#define LOG_LEVEL 0x02
#define LOG_SOURCE 0x04
#define LOG_TO_FILE 0x08
#define LOG_TO_CONSOLE 0x10

struct LogRecord;

bool LogIsEnabled(int level);
LogRecord& LogBegin(int level, const char* source, int line);
void LogEnd(LogRecord& record);
void LogSetLevel(int level);
void LogSetFile(const char* path);
void LogSetFlags(int flags);
int LogGetFlags();

LogRecord& operator<<(LogRecord& record, char value);
LogRecord& operator<<(LogRecord& record, bool value);
LogRecord& operator<<(LogRecord& record, short value);
LogRecord& operator<<(LogRecord& record, unsigned short value);
LogRecord& operator<<(LogRecord& record, int value);
LogRecord& operator<<(LogRecord& record, unsigned int value);
LogRecord& operator<<(LogRecord& record, long value);
LogRecord& operator<<(LogRecord& record, unsigned long value);
LogRecord& operator<<(LogRecord& record, float value);
LogRecord& operator<<(LogRecord& record, double value);
LogRecord& operator<<(LogRecord& record, long long value);
LogRecord& operator<<(LogRecord& record, unsigned long long value);
LogRecord& operator<<(LogRecord& record, const char* value);

namespace LogDetail
{
// Base name of a source path without folders and extension: ".../QuillonApp.cpp" -> "QuillonApp".
struct SourceName
{
    char text[64];
    explicit SourceName(const char* path);
};

// Holds one statement from LogBegin to LogEnd; appends the final "\n".
class Line
{
public:
    Line(int level, const char* path, int line);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    template <typename T> Line& operator<<(const T& value)
    {
        *m_pRecord << value;
        return *this;
    }

private:
    LogRecord* m_pRecord;
};
} // namespace LogDetail

#define QLOG(level)                                                                                          \
    if (!LogIsEnabled(level))                                                                                \
    {                                                                                                        \
    }                                                                                                        \
    else                                                                                                     \
        LogDetail::Line(level, __FILE__, __LINE__)
