#pragma once

// The service's own log: every line goes to standard output and to the log file, which
// never holds a password, a token, a verification code or the teacher's secret. What only
// the person at the console may see (the demo accounts, the teacher console address, and the
// "lessond code ..." lines that stand in for a phone's text message) goes to standard output
// alone.

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace lessond
{
class CServiceLog
{
public:
    static constexpr size_t kDefaultMaxBytes = 8 << 20;
    static constexpr int kRotatedFiles = 3;

    static CServiceLog& Instance();

    // Opens (appending) the log file; lines before this go to standard output only. Once the
    // file would pass nMaxBytes it becomes path.1 (path.1 becomes path.2 ...; the oldest of
    // kRotatedFiles goes) and a new file starts.
    bool Open(const std::string& path, size_t nMaxBytes = kDefaultMaxBytes);
    void Close();
    // Writes "lessond <text>" plus a line break, with no time stamp on standard output
    // (machine-readable lines) and a time stamp in the file.
    void Line(const std::string& text);
    // Standard output only.
    void Console(const std::string& text);

private:
    void Write(const std::string& text, bool bToFile);
    void Rotate();

    std::mutex m_mutex;
    FILE* m_pFile = nullptr;
    std::string m_sPath;
    size_t m_nMaxBytes = kDefaultMaxBytes;
    size_t m_nSize = 0;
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
