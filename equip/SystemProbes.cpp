/*
 * Gathers facts about the computer and its connection and turns them into display text. The free
 * functions read live data through Platform; where a value must be chosen or formatted, they hand
 * it to a SystemProbes function that works on its arguments alone. A ping passes from the
 * configured host through validation and a child process to a parser of the printed summary.
 * PingService adds the thread check, which PingHost itself does not make.
 */
#include "SystemProbes.h"

#include "Log.h"
#include "LogQt.h"
#include "Platform.h"
#include "ProgramSettings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace
{
const int kPingCount = 4;
// ping's own deadline in seconds, and the wait for it on our side (ms).
const int kPingDeadlineSeconds = 10;
// 15000 ms, five seconds past ping's own deadline, so that ping normally ends by itself and prints
// its summary before the wait runs out.
const int kPingWaitMs = (kPingDeadlineSeconds + 5) * 1000;
} // namespace

QString GetOSName()
{
    const std::string name = Platform::OsPrettyName();
    return name.empty() ? QStringLiteral("unknown OperatingSystem.") : QString::fromStdString(name);
}

QString GetCPUName()
{
    return QString::fromStdString(Platform::CpuBrand());
}

QString GetTotalMemory()
{
    return SystemProbes::FormatTotalMemory(Platform::TotalPhysicalMemory());
}

QString GetLocalIPAddress()
{
    return SystemProbes::LocalIPv4Address(Platform::IPv4RouteTable(), Platform::IPv4InterfaceAddresses());
}

QString GetMACAddress()
{
    // The adapters that carry IPv4 traffic, as the adapter list of the equipment report means.
    for (const Platform::NetworkAdapter& adapter : Platform::NetworkAdapters())
    {
        if (adapter.hasIPv4Address)
        {
            return SystemProbes::FormatMACAddress(adapter.hardwareAddress);
        }
    }
    return QString();
}

void PingService(QString& delay, QString& loss)
{
    // The ping takes seconds; on the GUI thread it would freeze every window.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        QLOG(2) << "PingService: refused on the GUI thread";
        return;
    }
    SystemProbes::PingHost(SystemProbes::PingServiceHost(), delay, loss);
}

namespace SystemProbes
{
QString LocalIPv4Address(const std::string& routeTable,
                         const std::vector<Platform::InterfaceAddress>& addresses)
{
    // The pointer refers into the caller's vector, so nothing is copied. An interface listed with
    // several addresses gives its first one.
    auto addressOf = [&addresses](const std::string& name) -> const Platform::InterfaceAddress*
    {
        for (const Platform::InterfaceAddress& address : addresses)
        {
            if (address.name == name)
            {
                return &address;
            }
        }
        return nullptr;
    };
    const unsigned long kRouteUp = 0x1;
    const Platform::InterfaceAddress* chosen = nullptr;
    unsigned long chosenMetric = 0;
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        // The mask is the eighth column, so a line with fewer fields cannot be judged and is
        // skipped.
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
        {
            continue;
        }
        char* end = nullptr;
        const unsigned long flagBits = std::strtoul(flags.c_str(), &end, 16);
        const unsigned long metricValue = std::strtoul(metric.c_str(), nullptr, 10);
        // Destination, mask and flags are hexadecimal, the metric decimal. A default route has
        // both destination and mask zero; the end check drops lines whose flags have text left
        // over after the number.
        const bool isDefault = std::strtoul(destination.c_str(), nullptr, 16) == 0 &&
                               std::strtoul(mask.c_str(), nullptr, 16) == 0 && *end == '\0';
        const Platform::InterfaceAddress* address = addressOf(name);
        // The strict comparison keeps the earlier of equal routes: metrics 600, 100, 100 choose
        // the second line. A route whose interface has no address is passed over, even with the
        // lowest metric.
        if (isDefault && (flagBits & kRouteUp) && address && (!chosen || metricValue < chosenMetric))
        {
            chosen = address;
            chosenMetric = metricValue;
        }
    }
    if (!chosen)
    {
        for (const Platform::InterfaceAddress& address : addresses)
        {
            if (!address.loopback)
            {
                chosen = &address;
                break;
            }
        }
    }
    return chosen ? QString::fromStdString(chosen->address) : QString();
}

QString FormatTotalMemory(uint64_t bytes)
{
    // Zero stands for an unknown size and must not show up as "0.00 GB".
    if (bytes == 0)
    {
        return QString();
    }
    // Whole gigabytes plus the remaining megabytes as a fraction: 15.5 GB splits into 15 and 512 /
    // 1024 = 0.5, which rounds to "16.00 GB".
    const double gigabytes = static_cast<double>(bytes >> 30);
    const double fraction = static_cast<double>((bytes >> 20) % 1024) / 1024.0;
    // std::round rounds halves away from zero.
    return QString::asprintf("%.2f GB", std::round(gigabytes + fraction));
}

QString FormatMACAddress(const std::vector<unsigned char>& address)
{
    QStringList pairs;
    for (const unsigned char byte : address)
    {
        // Two digits with zero fill keep a byte like 10 as "0A" instead of "A".
        pairs << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return pairs.join(QLatin1Char(':'));
}

QString PingServiceHost()
{
    const QString fallback = QUrl(QStringLiteral(QUILLON_REFERER)).host();
    const std::string configured = Platform::ReadProgramSetting("equip", "pinghost", std::string());
    // The setting is returned as written, without the host extraction that ServiceHostName does.
    // PingHost validates it, so a value with a scheme is refused.
    return configured.empty() ? fallback : QString::fromStdString(configured);
}

bool IsValidPingHost(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
    {
        return false;
    }
    // QHostAddress forgives surrounding blanks; the command line would not.
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (host.contains(blank))
    {
        return false;
    }
    QHostAddress address;
    // Literals are tried first because the colons of an IPv6 address would fail the label pattern
    // below.
    if (address.setAddress(host))
    {
        return true;
    }
    // A label has 1 to 63 characters: one at each end and up to 61 between. As none may start with
    // '-', ping cannot take an accepted name for an option.
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    const QStringList labels = host.split(QLatin1Char('.'));
    for (int i = 0; i < labels.size(); ++i)
    {
        // A single trailing dot (fully qualified name) leaves an empty last label.
        if (labels[i].isEmpty() && i == labels.size() - 1 && i > 0)
        {
            continue;
        }
        // An empty label before the last, as in "a..b", fails here because the pattern needs at
        // least one character.
        if (!label.match(labels[i]).hasMatch())
        {
            return false;
        }
    }
    return true;
}

void ParsePingOutput(const QString& output, QString& delay, QString& loss)
{
    // Both "4 received" and "4 packets received" match.
    static const QRegularExpression counts(
        QStringLiteral("(\\d+) packets transmitted, (\\d+) (?:packets )?received"));
    static const QRegularExpression average(QStringLiteral("min/avg/max(?:/[a-z]+)? = [0-9.]+/([0-9.]+)/"));

    const QRegularExpressionMatch countMatch = counts.match(output);
    const int transmitted = countMatch.hasMatch() ? countMatch.captured(1).toInt() : 0;
    const int received = countMatch.hasMatch() ? countMatch.captured(2).toInt() : 0;
    // Output without a readable summary, for instance after an unresolved name, counts the same as
    // no reply.
    if (transmitted <= 0 || received <= 0)
    {
        loss = QStringLiteral("100%");
        delay.clear();
        return;
    }
    // More replies than requests count as no loss, not as a negative percentage. One lost of three
    // gives "33%".
    const int lost = transmitted > received ? transmitted - received : 0;
    loss = QStringLiteral("%1%").arg(static_cast<int>(std::lround(lost * 100.0 / transmitted)));

    const QRegularExpressionMatch averageMatch = average.match(output);
    if (averageMatch.hasMatch())
    {
        delay = QStringLiteral("%1ms").arg(std::lround(averageMatch.captured(1).toDouble()));
    }
    else
    {
        // Replies arrived but no average was found: the loss stands and only the delay is empty.
        delay.clear();
    }
}

bool PingHost(const QString& host, QString& delay, QString& loss)
{
    if (!IsValidPingHost(host))
    {
        QLOG(2) << "PingService: refused host"
                << "\nHost " << host;
        return false;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The summary is read in ping's own words and number format.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    // Error text joins the normal output, so a single read gets both; the parser searches the
    // whole text, and extra lines do no harm.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -n: no reverse lookups of the replies; -w: ping's own deadline for a silent host.
    process.start(QStringLiteral("ping"),
                  {QStringLiteral("-n"), QStringLiteral("-c"), QString::number(kPingCount),
                   QStringLiteral("-w"), QString::number(kPingDeadlineSeconds), host});
    if (!process.waitForStarted())
    {
        QLOG(2) << "PingService: ping could not be started"
                << "\nError " << process.errorString();
        return false;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(kPingWaitMs))
    {
        // The second wait lets the killed process end before its output is read. Whatever it had
        // printed is still parsed.
        process.kill();
        process.waitForFinished();
    }
    ParsePingOutput(QString::fromLocal8Bit(process.readAll()), delay, loss);
    QLOG(5) << "PingService: "
            << "\nHost " << host << "\nDelay " << delay << "\nLoss " << loss;
    // True means that ping ran, not that the host answered; a silent host also ends here, with a
    // loss of "100%".
    return true;
}
} // namespace SystemProbes
