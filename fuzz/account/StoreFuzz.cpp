// Any store file: loading and reading never crash, and whatever loads is written back so that the
// next start reads the same values.

#include "ConfigManager.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace
{
QString StorePath()
{
    // tmpfs keeps the save's sync to disk cheap.
    static const QString path = QString("/dev/shm/quillon-store-fuzz-%1.config").arg(::getpid());
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(StorePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QString userInfo;
    {
        CConfigManager store(StorePath());
        QString id;
        QString mac;
        int time = 0;
        store.GetAccountInfo(userInfo);
        store.GetEquipInfo(id, mac, time);
        store.SetEquipInfo("10.1.2.3", "00:11:22:33:44:55", 1546300800);
    }
    CConfigManager again(StorePath());
    QString userInfoAgain;
    QString id;
    QString mac;
    int time = 0;
    again.GetAccountInfo(userInfoAgain);
    again.GetEquipInfo(id, mac, time);
    if (userInfoAgain != userInfo || id != "10.1.2.3" || mac != "00:11:22:33:44:55" || time != 1546300800)
    {
        std::abort();
    }
    return 0;
}
