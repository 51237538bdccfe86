/*
 * Writes log lines to standard output and, when asked, to a size-limited file. Line and Console
 * share Write, which holds m_mutex throughout so that threads' lines do not mix. While m_pFile is
 * null, before Open or after Close, the file part is skipped; m_nSize follows the file's length
 * and tells Write when to call Rotate.
 */
#include "ServiceLog.h"

#include <ctime>
#include <filesystem>

namespace lessond
{
CServiceLog& CServiceLog::Instance()
{
    static CServiceLog log;
    return log;
}

bool CServiceLog::Open(const std::string& path, size_t nMaxBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pFile)
    {
        std::fclose(m_pFile);
    }
    m_sPath = path;
    m_nMaxBytes = nMaxBytes;
    m_pFile = std::fopen(path.c_str(), "a");
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    m_nSize = ec ? 0 : static_cast<size_t>(size);
    return m_pFile != nullptr;
}

// Unauthenticated requests each write a line, so the file must not grow without bound.
void CServiceLog::Rotate()
{
    // Write calls this with m_mutex held, so it must not lock again.
    std::fclose(m_pFile);
    std::error_code ec;
    // Oldest first: .2 to .3, then .1 to .2; the other way round would overwrite files not yet
    // moved.
    for (int i = kRotatedFiles - 1; i >= 1; --i)
    {
        std::filesystem::rename(m_sPath + "." + std::to_string(i), m_sPath + "." + std::to_string(i + 1), ec);
    }
    std::filesystem::rename(m_sPath, m_sPath + ".1", ec);
    m_pFile = std::fopen(m_sPath.c_str(), "w");
    m_nSize = 0;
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
        std::tm parts{};
        gmtime_r(&now, &parts);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
        const std::string line = std::string(stamp) + " lessond " + text + "\n";
        // A line longer than the limit still goes into an empty file instead of rotating for
        // nothing.
        if (m_nSize > 0 && m_nSize + line.size() > m_nMaxBytes)
        {
            Rotate();
        }
        // Rotate leaves m_pFile null when the new file cannot be opened.
        if (m_pFile)
        {
            std::fputs(line.c_str(), m_pFile);
            std::fflush(m_pFile);
            m_nSize += line.size();
        }
    }
}
} // namespace lessond
