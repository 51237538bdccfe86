/*
 * Tests the code that describes this machine: ping delay and loss, memory, local address, MAC
 * address, system and processor names, and the collector's log entries. Parsing and formatting
 * rules are checked against tables of fixed input, so their results do not depend on the machine.
 * Other tests call the real probes and compare the answers with files under /proc, /sys and /etc.
 * Settings reach the code through a real config/interface.ini, which two of the tests write and
 * delete at the same path, so these must not run at the same time.
 */
#include "SystemProbes.h"

#include "Log.h"
#include "Platform.h"
#include "SystemInfoCollector.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace
{
// A file that cannot be opened gives an empty string and no error, so a caller must test for that
// where the file may be missing. Reading to the end needs no size, which suits files under /proc
// that report a size of zero.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// config/interface.ini beside this test program, removed again when the test ends.
class ConfigFile
{
public:
    explicit ConfigFile(const std::string& content)
    {
        // No separator is added before "config", so ProgramFolder must end in one. The folder is
        // made first because an ofstream creates files but not folders.
        const std::string folder = Platform::ProgramFolder() + "config";
        QDir().mkpath(QString::fromStdString(folder));
        m_path = folder + "/interface.ini";
        // The unnamed stream is destroyed at the end of this statement, which closes the file, so
        // the settings are on disk before the constructor returns.
        std::ofstream(m_path) << content;
    }
    // The folder stays. Every instance uses the same path, so two must not be alive together: the
    // first to end would delete the file of both.
    ~ConfigFile() { unlink(m_path.c_str()); }

private:
    std::string m_path;
};

// Captured from `LC_ALL=C ping -n -c 4 -w 10 127.0.0.1` on this platform.
const char kReachable[] = R"(PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.
64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.053 ms
64 bytes from 127.0.0.1: icmp_seq=2 ttl=64 time=0.046 ms
64 bytes from 127.0.0.1: icmp_seq=3 ttl=64 time=0.042 ms
64 bytes from 127.0.0.1: icmp_seq=4 ttl=64 time=0.046 ms

--- 127.0.0.1 ping statistics ---
4 packets transmitted, 4 received, 0% packet loss, time 3059ms
rtt min/avg/max/mdev = 0.042/0.046/0.053/0.004 ms
)";

const char kPartialLoss[] = R"(PING 10.0.0.7 (10.0.0.7) 56(84) bytes of data.
64 bytes from 10.0.0.7: icmp_seq=1 ttl=63 time=120 ms
64 bytes from 10.0.0.7: icmp_seq=3 ttl=63 time=118 ms
64 bytes from 10.0.0.7: icmp_seq=4 ttl=63 time=123 ms

--- 10.0.0.7 ping statistics ---
4 packets transmitted, 3 received, 25% packet loss, time 3005ms
rtt min/avg/max/mdev = 118.412/120.476/123.001/1.897 ms
)";

// The summary's average of 1234.512 has to become 1235ms while the reply line says 1234, so this
// output tells the summary from the reply and rounding from truncation. It also carries extra text
// after the last figure.
const char kOneSlowReply[] = R"(PING 10.0.0.8 (10.0.0.8) 56(84) bytes of data.
64 bytes from 10.0.0.8: icmp_seq=2 ttl=50 time=1234 ms

--- 10.0.0.8 ping statistics ---
4 packets transmitted, 1 received, 75% packet loss, time 3021ms
rtt min/avg/max/mdev = 1234.512/1234.512/1234.512/0.000 ms, pipe 2
)";

// An error count stands between the received count and the loss, and there is no line of times at
// all.
const char kUnreachable[] = R"(PING 10.0.0.99 (10.0.0.99) 56(84) bytes of data.
From 10.0.0.1 icmp_seq=1 Destination Host Unreachable
From 10.0.0.1 icmp_seq=2 Destination Host Unreachable
From 10.0.0.1 icmp_seq=3 Destination Host Unreachable

--- 10.0.0.99 ping statistics ---
4 packets transmitted, 0 received, +3 errors, 100% packet loss, time 3052ms
pipe 3
)";

const char kSilent[] = R"(PING 10.0.0.98 (10.0.0.98) 56(84) bytes of data.

--- 10.0.0.98 ping statistics ---
10 packets transmitted, 0 received, 100% packet loss, time 9215ms
)";

const char kUnknownHost[] = "ping: nosuch.example: Name or service not known\n";

// The summary is worded differently here: "packets received", nothing after the loss, and
// "round-trip" with three figures. The average of 11.056 gives 11ms.
const char kBusyBox[] = R"(PING 10.0.0.7 (10.0.0.7): 56 data bytes
64 bytes from 10.0.0.7: seq=0 ttl=64 time=11.210 ms

--- 10.0.0.7 ping statistics ---
4 packets transmitted, 2 packets received, 50% packet loss
round-trip min/avg/max = 10.902/11.056/11.210 ms
)";
} // namespace

// The delay is the summary's average in whole milliseconds, so 0.046 gives 0ms. Without an average
// it is empty, which keeps a very fast reply apart from none. Output without statistics counts as
// 100% loss.
TEST(PingOutput, LossAndAverageDelayAreTheRealFigures)
{
    struct Case
    {
        const char* name;
        const char* output;
        const char* delay;
        const char* loss;
    } cases[] = {
        {"reachable", kReachable, "0ms", "0%"},
        {"partial loss", kPartialLoss, "120ms", "25%"},
        {"one slow reply", kOneSlowReply, "1235ms", "75%"},
        {"unreachable", kUnreachable, "", "100%"},
        {"silent host", kSilent, "", "100%"},
        {"unknown host", kUnknownHost, "", "100%"},
        {"no output", "", "", "100%"},
        {"busybox", kBusyBox, "11ms", "50%"},
    };
    for (const Case& c : cases)
    {
        // Both start with a text that no case expects, so a result the parser leaves unwritten,
        // such as the empty delay of a silent host, shows as a failure.
        QString delay = "old";
        QString loss = "old";
        SystemProbes::ParsePingOutput(QString::fromUtf8(c.output), delay, loss);
        EXPECT_EQ(delay, c.delay) << c.name;
        EXPECT_EQ(loss, c.loss) << c.name;
    }
}

// Text with a leading dash would be read by ping as an option, so it is refused, as are spaces,
// shell characters and empty labels. The rows with a final newline matter because $ in a regular
// expression also matches just before one.
TEST(PingHost, OnlyHostNamesAndAddressesReachTheCommand)
{
    struct Case
    {
        const char* host;
        bool valid;
    } cases[] = {
        {"www.quillon.example", true},
        {"localhost", true},
        {"127.0.0.1", true},
        {"::1", true},
        {"ex-ample.com", true},
        {"example.com.", true},
        {"", false},
        {"-c", false},
        {"-fexample.com", false},
        {"a b", false},
        {"host;reboot", false},
        {"$(id)", false},
        {"a..b", false},
        {".lead", false},
        {"label-.com", false},
        {"x\n", false},
        {" 127.0.0.1", false},
        {"127.0.0.1\n", false},
        {"under_score.com", false},
        {"\xE4\xB8\xAD.example", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SystemProbes::IsValidPingHost(QString::fromUtf8(c.host)), c.valid) << c.host;
    }
    EXPECT_FALSE(SystemProbes::IsValidPingHost(QString(64, 'a') + ".com")); // label over 63
    EXPECT_TRUE(SystemProbes::IsValidPingHost(QString(63, 'a') + ".com"));

    QString delay = "unchanged";
    QString loss = "unchanged";
    // A refused host leaves both results as they were, unlike an unanswered ping, whose output is
    // parsed to an empty delay and 100%.
    EXPECT_FALSE(SystemProbes::PingHost("-w1", delay, loss));
    EXPECT_EQ(delay, "unchanged");
    EXPECT_EQ(loss, "unchanged");
}

TEST(PingHost, RealPingOfThisMachine)
{
    QString delay;
    QString loss;
    ASSERT_TRUE(SystemProbes::PingHost("127.0.0.1", delay, loss));
    EXPECT_EQ(loss, "0%");
    EXPECT_TRUE(QRegularExpression("^\\d+ms$").match(delay).hasMatch()) << delay.toStdString();
}

TEST(PingHost, ServiceHostComesFromTheSettingAndNeverFromTheGuiThread)
{
    // This needs a moment when no ConfigFile exists. The block below expects another host in the
    // same process, so the setting cannot be read once and kept.
    EXPECT_EQ(SystemProbes::PingServiceHost(), QUrl(QUILLON_REFERER).host());
    {
        const ConfigFile config("[equip]\npinghost=127.0.0.1\n");
        EXPECT_EQ(SystemProbes::PingServiceHost(), "127.0.0.1");
        QString delay;
        QString loss;
        // The lambda writes to delay and loss by reference, so the thread must be joined before
        // they are read.
        std::thread worker([&] { PingService(delay, loss); });
        worker.join();
        EXPECT_EQ(loss, "0%");
        EXPECT_FALSE(delay.isEmpty());

        // On the thread of the application object it refuses to block.
        int argc = 1;
        // argv needs writable text, which a string literal is not. QCoreApplication keeps using
        // argc and argv, so they are declared before it and outlive it.
        char name[] = "equip_tests";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        QString guiDelay = "unchanged";
        QString guiLoss = "unchanged";
        PingService(guiDelay, guiLoss);
        EXPECT_EQ(guiDelay, "unchanged");
        EXPECT_EQ(guiLoss, "unchanged");
    }
    {
        // The value holds an option and a space, so it is no valid host. The call is made on a
        // worker thread again, so the refusal comes from the host and not from the thread.
        const ConfigFile config("[equip]\npinghost=-f 127.0.0.1\n");
        QString delay = "unchanged";
        QString loss = "unchanged";
        std::thread worker([&] { PingService(delay, loss); });
        worker.join();
        EXPECT_EQ(delay, "unchanged");
        EXPECT_EQ(loss, "unchanged");
    }
}

// Halves go up: 3 GiB + 512 MiB is 3.5 and gives 4.00, one MiB less gives 3.00. Zero bytes give an
// empty text, while 511 MiB gives 0.00 GB.
TEST(SystemProbes, MemoryIsRoundedToWholeGigabytes)
{
    const uint64_t MiB = 1024ull * 1024;
    const uint64_t GiB = 1024 * MiB;
    struct Case
    {
        uint64_t bytes;
        const char* expected;
    } cases[] = {
        {8 * GiB, "8.00 GB"},
        {7 * GiB + 919 * MiB, "8.00 GB"},
        {3 * GiB + 512 * MiB, "4.00 GB"},
        {3 * GiB + 511 * MiB, "3.00 GB"},
        {512 * MiB, "1.00 GB"},
        {511 * MiB, "0.00 GB"},
        {64 * GiB + 1, "64.00 GB"},
        {0, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SystemProbes::FormatTotalMemory(c.bytes), c.expected) << c.bytes;
    }
}

// The equipment record keeps the address a change of network changes: the default route's
// interface, whatever the host name resolves to.
TEST(SystemProbes, LocalAddressIsTheDefaultRoutesInterface)
{
    const std::string kHeading =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // The flag is true for loopback alone. eth0 stands before wlan0 here but after it in some of
    // the route tables, which shows that the routes decide and not this order.
    const std::vector<Platform::InterfaceAddress> addresses = {{"lo", "127.0.0.1", true},
                                                               {"eth0", "192.168.1.20", false},
                                                               {"wlan0", "10.0.0.7", false},
                                                               {"docker0", "172.17.0.1", false}};
    // Candidates are rows with destination 00000000 whose flags have the lowest bit set, and the
    // smallest metric wins. Flags 0002 lack that bit, so the metric 0 of that row does not beat
    // 100. ppp0 has metric 0 too, but no address in the list, so eth0 is next. With no candidate
    // left the first address that is not loopback is taken, and without one the result is empty.
    struct Case
    {
        const char* what;
        std::string routes;
        std::vector<Platform::InterfaceAddress> addresses;
        const char* expected;
    } cases[] = {
        {"one default route",
         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         addresses, "192.168.1.20"},
        {"the lowest metric wins, not the table's order",
         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "wlan0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         addresses, "10.0.0.7"},
        {"equal metrics: the first",
         "wlan0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         addresses, "10.0.0.7"},
        {"a route that is down is passed over",
         "wlan0\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         addresses, "192.168.1.20"},
        {"routes to networks are not the default",
         "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
         "wlan0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         addresses, "10.0.0.7"},
        {"the route's interface without an address",
         "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         addresses, "192.168.1.20"},
        {"no default route: the first interface but loopback",
         "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", addresses, "192.168.1.20"},
        {"no routing table", "", addresses, "192.168.1.20"},
        {"broken lines are skipped",
         "eth0\t00000000\n"
         "wlan0\tzz\t0100000A\t00x3\t0\t0\t1\t00000000\t0\t0\t0\n"
         "wlan0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         addresses, "10.0.0.7"},
        {"loopback alone", "", {{"lo", "127.0.0.1", true}}, ""},
        {"no interfaces", "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", {}, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SystemProbes::LocalIPv4Address(kHeading + c.routes, c.addresses).toStdString(), c.expected)
            << c.what;
    }

    // This machine: never the loopback address while a default route is up.
    const QString routes = QString::fromStdString(Platform::IPv4RouteTable());
    // The multiline option lets ^ match at the start of every row; without it only the heading
    // line would be tried.
    if (routes.contains(
            QRegularExpression(QStringLiteral("^\\S+\t00000000\t"), QRegularExpression::MultilineOption)))
    {
        EXPECT_FALSE(GetLocalIPAddress().startsWith(QStringLiteral("127.")))
            << GetLocalIPAddress().toStdString();
    }
}

TEST(SystemProbes, MacAddressIsUpperCaseHexPairs)
{
    EXPECT_EQ(SystemProbes::FormatMACAddress({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}), "00:1A:2B:3C:4D:5E");
    // Each byte takes two digits, so 0x01 keeps its zero, and the length is not fixed at six
    // bytes.
    EXPECT_EQ(SystemProbes::FormatMACAddress({0xff, 0x01}), "FF:01");
    EXPECT_EQ(SystemProbes::FormatMACAddress({}), "");
}

TEST(SystemProbes, RealValuesOnThisMachine)
{
    const std::string osRelease = readFile("/etc/os-release");
    const QString os = GetOSName();
    EXPECT_FALSE(os.isEmpty());
    if (!osRelease.empty())
    {
        EXPECT_NE(osRelease.find(os.toStdString()), std::string::npos) << os.toStdString();
    }
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_FALSE(GetCPUName().trimmed().isEmpty());
#endif
    std::istringstream meminfo(readFile("/proc/meminfo"));
    std::string label;
    uint64_t kilobytes = 0;
    // The first line of the file reads like "MemTotal: 16384 kB". The label takes the word with
    // its colon, and the number counts units of 1024 bytes, hence the factor below.
    meminfo >> label >> kilobytes;
    EXPECT_EQ(GetTotalMemory(), SystemProbes::FormatTotalMemory(kilobytes * 1024));
    EXPECT_TRUE(GetTotalMemory().endsWith(".00 GB"));

    QHostAddress address;
    ASSERT_TRUE(address.setAddress(GetLocalIPAddress())) << GetLocalIPAddress().toStdString();
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);

    // The first adapter that carries IPv4 traffic, as the system names it.
    const QString mac = GetMACAddress();
    for (const Platform::NetworkAdapter& adapter : Platform::NetworkAdapters())
    {
        if (adapter.hasIPv4Address)
        {
            // This file holds lower-case pairs and a final newline, so the probe's upper-case text
            // is lowered and given a newline before comparing.
            const std::string sysfs = readFile("/sys/class/net/" + adapter.name + "/address");
            EXPECT_EQ(mac.toLower().toStdString() + "\n", sysfs) << adapter.name;
            break;
        }
    }
}

TEST(SystemInfoCollector, LooksUpTheServiceHostAndLogsTheSystem)
{
    EXPECT_EQ(CSystemInfoCollector::ServiceHostName(), QUrl(QUILLON_MAIN_ADDRESS).host());
    // Scheme, port and path are dropped from the setting. "lessons.example:9000" is a case of its
    // own, as QUrl takes the part before the colon for a scheme. An empty setting falls back to
    // the built-in address.
    struct Case
    {
        const char* domain;
        const char* host;
    } cases[] = {
        {"http://127.0.0.1:8080", "127.0.0.1"},
        {"https://lessons.example/base", "lessons.example"},
        {"lessons.example:9000", "lessons.example"},
        {"", QUILLON_MAIN_ADDRESS},
    };
    for (const Case& c : cases)
    {
        const ConfigFile config(std::string("[region]\ndomain=") + c.domain + "\n");
        // The last row holds the built-in address, which is reduced to its host if it has a
        // scheme; the other rows are compared as written.
        const QString expected = QString(c.host).contains("://") ? QUrl(c.host).host() : QString(c.host);
        EXPECT_EQ(CSystemInfoCollector::ServiceHostName(), expected) << c.domain;
    }

    const std::string logFile = Platform::ProgramFolder() + "collector-log.txt";
    // A log left by an earlier run would upset the check that the file begins with the collector's
    // entry.
    unlink(logFile.c_str());
    LogSetFile(logFile.c_str());
    LogSetLevel(5);
    LogSetFlags(LOG_TO_FILE | LOG_SOURCE);
    {
        const ConfigFile config("[region]\ndomain=http://127.0.0.1:9\n");
        CSystemInfoCollector collector;
        collector.collectHostInfo();
    }
    const std::string log = readFile(logFile);
    EXPECT_EQ(log.rfind("SystemInfoCollector(", 0), 0u) << log;
    // The test does not call collectSysInfo itself, so this entry has to come from the collector's
    // own work.
    EXPECT_NE(log.find("CSystemInfoCollector::collectSysInfo:\nOS: " + GetOSName().toStdString() +
                       "\nCpuArchitecture: "),
              std::string::npos);
    EXPECT_NE(log.find("\nprettyProductName: "), std::string::npos);
    EXPECT_NE(log.find("CSystemInfoCollector::collectHostInfo:\nFound hostName: "), std::string::npos) << log;
    // The log settings outlast this test, so writing to the file is switched off before the file
    // is deleted.
    LogSetLevel(4);
    LogSetFlags(0);
    unlink(logFile.c_str());
}
