#pragma once

#include <QObject>
#include <QString>

// Writes a description of the system into the log at start-up and checks that the service
// host name resolves.
class CSystemInfoCollector : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // collectSysInfo, then a blocking lookup of the service host; log lines only.
    void collectHostInfo();
    void collectSysInfo();

    // The service host name the start-up lookup resolves: the host of config/interface.ini
    // [region] "domain" when set, otherwise the host of the build's service address.
    static QString ServiceHostName();
};
