/*
 * Both entry points only fetch the setting as text, from a given file or the program's own
 * settings; LimitFromText converts it, so a missing value and a malformed one end alike.
 */
#include "ExtractLimit.h"

#include "Platform.h"
#include "ProgramSettings.h"

#include <QString>

namespace
{
const unsigned long long kBytesPerMb = 1024ULL * 1024ULL;

unsigned long long LimitFromText(const std::string& text)
{
    bool ok = false;
    // The whole trimmed text must be a number: "64" gives 67108864 bytes, while "64 MB" and "0"
    // give the default.
    const qulonglong value = QString::fromStdString(text).trimmed().toULongLong(&ok);
    // Beyond this the byte count would not fit.
    if (ok && value > 0 && value <= ~0ULL / kBytesPerMb)
    {
        return value * kBytesPerMb;
    }
    return kDefaultExtractLimitMb * kBytesPerMb;
}
} // namespace

unsigned long long ExtractLimitBytes(const QString& settingsFile)
{
    if (settingsFile.isEmpty())
    {
        return LimitFromText(std::string());
    }
    return LimitFromText(
        Platform::ReadProfileString(settingsFile.toStdString(), "course", "extract_limit_mb", std::string()));
}

unsigned long long ProgramExtractLimitBytes()
{
    return LimitFromText(Platform::ReadProgramSetting("course", "extract_limit_mb", std::string()));
}
