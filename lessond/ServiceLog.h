#pragma once

// The service's own log: every line goes to standard output and to the log file, which
// never holds a password, a token, a verification code or the teacher's secret. What only
// the person at the console may see (the demo accounts, the teacher console address, and the
// "lessond code ..." lines that stand in for a phone's text message) goes to standard output
// alone.

#include <cstdio>
#include <mutex>
#include <string>

namespace lessond
{
class CServiceLog
{
public:
    static CServiceLog& Instance();

    // Opens (appending) the log file; lines before this go to standard output only.
    bool Open(const std::string& path);
    void Close();
    // Writes "lessond <text>" plus a line break, with no time stamp on standard output
    // (machine-readable lines) and a time stamp in the file.
    void Line(const std::string& text);
    // Standard output only.
    void Console(const std::string& text);

private:
    void Write(const std::string& text, bool bToFile);

    std::mutex m_mutex;
    FILE* m_pFile = nullptr;
};

inline void LogLine(const std::string& text)
{
    CServiceLog::Instance().Line(text);
}

inline void ConsoleLine(const std::string& text)
{
    CServiceLog::Instance().Console(text);
}
} // namespace lessond
