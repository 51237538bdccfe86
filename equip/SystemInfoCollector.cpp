/*
 * Logs a description of the machine, then looks up the service host by name and logs whether that
 * worked. The results go only to the log, so a failed lookup is not reported to the caller. The
 * name comes from the program settings first and from the build's own address otherwise.
 */
#include "SystemInfoCollector.h"

#include "Log.h"
#include "LogQt.h"
#include "ProgramSettings.h"
#include "SystemProbes.h"

#include <QHostInfo>
#include <QSysInfo>
#include <QUrl>

void CSystemInfoCollector::collectSysInfo()
{
    QLOG(5) << "CSystemInfoCollector::collectSysInfo:"
            << "\nOS: " << GetOSName() << "\nCpuArchitecture: " << QSysInfo::currentCpuArchitecture()
            << "\nkernelType: " << QSysInfo::kernelType() << "\nkernelVersion: " << QSysInfo::kernelVersion()
            << "\nproductType: " << QSysInfo::productType()
            << "\nproductVersion: " << QSysInfo::productVersion()
            << "\nprettyProductName: " << QSysInfo::prettyProductName();
}

void CSystemInfoCollector::collectHostInfo()
{
    collectSysInfo();
    const QHostInfo info = QHostInfo::fromName(ServiceHostName());
    if (info.error() != QHostInfo::NoError)
    {
        QLOG(5) << "CSystemInfoCollector::collectHostInfo: Lookup failed:" << info.errorString() << " ";
        return;
    }
    QLOG(5) << "CSystemInfoCollector::collectHostInfo:\nFound hostName: " << info.hostName() << " ";
}

QString CSystemInfoCollector::ServiceHostName()
{
    const QString domain = QString::fromStdString(Platform::ReadProgramSetting("region", "domain", ""));
    if (!domain.trimmed().isEmpty())
    {
        // A bare name and a full web address with scheme, port or path both reduce to the host.
        // Text that yields no host falls through to the built-in address.
        const QString host = QUrl::fromUserInput(domain.trimmed()).host();
        if (!host.isEmpty())
        {
            return host;
        }
    }
    return QUrl(QStringLiteral(QUILLON_MAIN_ADDRESS)).host();
}
