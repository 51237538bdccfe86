#include "ServiceLog.h"

#include <ctime>

namespace lessond
{
CServiceLog& CServiceLog::Instance()
{
    static CServiceLog log;
    return log;
}

bool CServiceLog::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pFile)
    {
        std::fclose(m_pFile);
    }
    m_pFile = std::fopen(path.c_str(), "a");
    return m_pFile != nullptr;
}

void CServiceLog::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pFile)
    {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

void CServiceLog::Line(const std::string& text)
{
    Write(text, true);
}

void CServiceLog::Console(const std::string& text)
{
    Write(text, false);
}

void CServiceLog::Write(const std::string& text, bool bToFile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fprintf(stdout, "lessond %s\n", text.c_str());
    std::fflush(stdout);
    if (bToFile && m_pFile)
    {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm parts {};
        gmtime_r(&now, &parts);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
        std::fprintf(m_pFile, "%s lessond %s\n", stamp, text.c_str());
        std::fflush(m_pFile);
    }
}
} // namespace lessond
