#pragma once

// The service's own log: every line goes to standard output and to the log file.
// Never given passwords or tokens. Verification codes appear only on standard output, in
// their own "lessond code ..." lines, which stand in for the text message a phone would get;
// the log file never holds them.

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
    // Standard output only: what the phone of a real student would be sent.
    void Message(const std::string& text);

private:
    std::mutex m_mutex;
    FILE* m_pFile = nullptr;
};

inline void LogLine(const std::string& text)
{
    CServiceLog::Instance().Line(text);
}

inline void PhoneMessage(const std::string& text)
{
    CServiceLog::Instance().Message(text);
}
} // namespace lessond
