#include "ExtractLimit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace
{
const unsigned long long kBytesPerMb = 1024ULL * 1024ULL;
} // namespace

unsigned long long ExtractLimitBytes(const QString& settingsFile)
{
    unsigned long long mb = kDefaultExtractLimitMb;
    if (!settingsFile.isEmpty() && QFileInfo::exists(settingsFile))
    {
        const QSettings settings(settingsFile, QSettings::IniFormat);
        bool ok = false;
        const qulonglong value = settings.value(QStringLiteral("course/extract_limit_mb")).toString().trimmed()
                                     .toULongLong(&ok);
        // Beyond this the byte count would not fit.
        if (ok && value > 0 && value <= ~0ULL / kBytesPerMb)
        {
            mb = value;
        }
    }
    return mb * kBytesPerMb;
}

unsigned long long ProgramExtractLimitBytes()
{
    // Without an application object (tools, fuzzing) there is no program folder to read from.
    if (QCoreApplication::instance() == nullptr)
    {
        return ExtractLimitBytes(QString());
    }
    return ExtractLimitBytes(QCoreApplication::applicationDirPath() + QStringLiteral("/config/interface.ini"));
}
