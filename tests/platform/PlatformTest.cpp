/*
 * Checks the Platform functions against independent sources: INI files written for the purpose,
 * figures read from /proc, /sys and /etc, and tables of expected results. The two fixtures create
 * their files in SetUp or through small writers and remove them in TearDown, so that a test does
 * not see settings left by the one before. The settings tests use one fixed path beside the
 * program and change XDG_CONFIG_HOME for the whole process, so they must not run at the same time
 * as each other.
 */
#include "Platform.h"

#include "ProgramSettings.h"
#include "VersionBlock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// Returns the whole content as one string. A file that cannot be opened gives an empty string,
// which the adapter test relies on to skip an adapter without an address file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProfileFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkstemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal; afterwards it holds the name of the file created.
        char pattern[] = "/tmp/quillon-ini-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        m_path = pattern;
        // The bytes must reach the file as written: the mark EF BB BF stands before the first
        // section, and the first two lines end in \r\n while the others end in \n. A hex escape
        // runs on while hex digits follow, so \xBF ends here only because "[" is not one.
        std::ofstream out(m_path, std::ios::binary);
        out << "\xEF\xBB\xBF[first]\r\n"
               "bomkey=after bom\r\n"
               "[ region ]\n"
               "domain = http://127.0.0.1:8080 \n"
               "develop=\n"
               "quoted=\"  spaced  \"\n"
               "single='x'\n"
               ";commented=yes\n"
               "Mixed=Case\n"
               "novalue\n"
               "domain=second wins never\n"
               "[other]\n"
               "only=here\n";
    }
    void TearDown() override { unlink(m_path.c_str()); }

    std::string m_path;
};
} // namespace

TEST_F(ProfileFileTest, ReadsLikePrivateProfileStrings)
{
    // The "domain" rows of [ region ] expect the first of its two entries, without the blank
    // before the line end. Section and key match in any case, and the blanks inside the brackets
    // do not count.
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"region", "domain", "http://127.0.0.1:8080"},
        {"REGION", "DOMAIN", "http://127.0.0.1:8080"},
        {"region", "develop", ""},          // existing key, empty value: not the default
        {"region", "quoted", "  spaced  "}, // quotes removed, inner blanks kept
        {"region", "single", "x"},
        {"region", "mixed", "Case"},
        {"region", "commented", "<default>"},
        {"region", "novalue", "<default>"},
        {"region", "only", "<default>"}, // belongs to another section
        {"other", "only", "here"},
        {"first", "bomkey", "after bom"},
        {"missing", "domain", "<default>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Platform::ReadProfileString(m_path, c.section, c.key, "<default>"), c.expected)
            << c.section << "/" << c.key;
    }
    // A file that does not exist gives the default, just as a missing key does.
    EXPECT_EQ(Platform::ReadProfileString(m_path + ".absent", "region", "domain", "<default>"), "<default>");
    // The optional tells a missing entry from an empty one: "novalue" has no equals sign and
    // counts as missing, while "develop=" is found with an empty value.
    EXPECT_FALSE(Platform::FindProfileString(m_path, "region", "novalue").has_value());
    EXPECT_TRUE(Platform::FindProfileString(m_path, "region", "develop").has_value());
}

// One file per form: what a settings file may look like and what reading "region"/key gives.
TEST_F(ProfileFileTest, FileFormsReadLikePrivateProfileStrings)
{
    const struct
    {
        const char* form;
        std::string content;
        const char* key;
        std::string expected;
    } cases[] = {
        {"plain", "[region]\ndomain=https://h.example\n", "domain", "https://h.example"},
        {"names in another case", "[Region]\nDevelop = 1\n", "develop", "1"},
        {"blanks, tabs and CRLF", "; settings\r\n  [ region ]\t\r\n\t DOMAIN\t= https://h.example \t\r\n",
         "domain", "https://h.example"},
        {"byte order mark", "\xEF\xBB\xBF[region]\ndomain=v\n", "domain", "v"},
        {"no line end at the end", "[region]\ndomain=v", "domain", "v"},
        {"double quotes", "[region]\ndomain=\"https://q.example\"\n", "domain", "https://q.example"},
        {"single quotes", "[region]\ndomain='v'\n", "domain", "v"},
        {"quotes keep inner blanks", "[region]\ndomain=\"  v  \"\n", "domain", "  v  "},
        {"empty quotes", "[region]\ndomain=\"\"\n", "domain", ""},
        {"unmatched quote stays", "[region]\ndomain=\"v\n", "domain", "\"v"},
        {"empty value is not the default", "[region]\ndomain=\n", "domain", ""},
        {"blank value is empty", "[region]\ndomain=   \n", "domain", ""},
        {"equals sign in the value", "[region]\ndomain=https://h.example/?a=b\n", "domain",
         "https://h.example/?a=b"},
        {"semicolon inside a value stays", "[region]\ndomain=v ; note\n", "domain", "v ; note"},
        {"UTF-8 value", "[region]\ndomain=https://\xE4\xBE\x8B.example\n", "domain",
         "https://\xE4\xBE\x8B.example"},
        {"first of two", "[region]\ndomain=a\ndomain=b\n", "domain", "a"},
        {"commented out", "[region]\n;domain=x\n", "domain", "<default>"},
        {"key without equals sign", "[region]\ndomain\n", "domain", "<default>"},
        {"key missing", "[region]\ndevelop=1\n", "domain", "<default>"},
        {"key in another section", "[other]\ndomain=x\n[region]\n", "domain", "<default>"},
        {"key before any section", "domain=x\n[region]\n", "domain", "<default>"},
        {"section name longer", "[regions]\ndomain=x\n", "domain", "<default>"},
        {"key name longer", "[region]\ndomains=x\n", "domain", "<default>"},
        {"empty file", "", "domain", "<default>"},
    };
    for (const auto& c : cases)
    {
        // Truncating drops the row before, so each row stands alone. The temporary stream is
        // destroyed at the end of this statement, which flushes and closes the file before the
        // next line reads it.
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(Platform::ReadProfileString(m_path, "region", c.key, "<default>"), c.expected) << c.form;
    }
}

TEST(PlatformTest, ProgramPathIsThisExecutable)
{
    const std::string path = Platform::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // The expected name is that of the test binary, so this line has to follow a renamed build
    // target.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_unit");
    // The folder ends in "/": the path less its file name.
    EXPECT_EQ(Platform::ProgramFolder(), path.substr(0, path.rfind('/') + 1));
    // Shows that the path leads to a real, executable file and is not merely well-formed text.
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
}

// config/interface.ini beside this test program, for as long as the object lives; the user's
// configuration folder is a private one.
class ProgramSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quillon-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_configHome = pattern;
        // The 1 overwrites a value already in the environment, so the settings of the person
        // running the tests stay out of the results.
        setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
    }

    // Files go before their folders, because rmdir removes only empty ones. A test need not have
    // written both files: the calls for a missing file or folder just fail, and their results are
    // ignored. A "config" folder that holds anything else stays in place.
    void TearDown() override
    {
        unlink(BesideProgram().c_str());
        rmdir((Platform::ProgramFolder() + "config").c_str());
        unlink((m_configHome + "/VantorStudent/interface.ini").c_str());
        rmdir((m_configHome + "/VantorStudent").c_str());
        rmdir(m_configHome.c_str());
        unsetenv("XDG_CONFIG_HOME");
    }

    static std::string BesideProgram() { return Platform::ProgramFolder() + "config/interface.ini"; }

    // mkdir changes nothing when the folder is already there, so a test can call this repeatedly;
    // each call replaces the whole content.
    static void Write(const std::string& content)
    {
        mkdir((Platform::ProgramFolder() + "config").c_str(), 0755);
        std::ofstream(BesideProgram(), std::ios::trunc) << content;
    }

    void WriteUsers(const std::string& content) const
    {
        mkdir((m_configHome + "/VantorStudent").c_str(), 0755);
        std::ofstream(m_configHome + "/VantorStudent/interface.ini", std::ios::trunc) << content;
    }

    std::string m_configHome;
};

// An installed program's folder holds no settings: the user's configuration folder does.
TEST_F(ProgramSettingsTest, TheUsersFileIsReadWhenNoneIsBesideTheProgram)
{
    EXPECT_EQ(Platform::UserSettingsFile(), m_configHome + "/VantorStudent/interface.ini");
    WriteUsers("[region]\ndomain=http://user.example\n");
    // With only the user's file present, the lookup settles on it; the steps below add the file
    // beside the program, which then takes over.
    EXPECT_EQ(Platform::ProgramSettingsFile(), Platform::UserSettingsFile());
    EXPECT_EQ(Platform::ReadProgramSetting("region", "domain", ""), "http://user.example");
    // The program folder's file comes first, even without the key.
    Write("[region]\ndevelop=1\n");
    EXPECT_EQ(Platform::ProgramSettingsFile(), BesideProgram());
    EXPECT_EQ(Platform::ReadProgramSetting("region", "domain", "<main>"), "<main>");

    // Without the variable the folder is .config below HOME, which is checked only if HOME is set
    // and not empty. TearDown works from m_configHome, so unsetting the variable here does not
    // disturb the cleanup.
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
    {
        EXPECT_EQ(Platform::UserSettingsFile(), std::string(home) + "/.config/VantorStudent/interface.ini");
    }
}

TEST_F(ProgramSettingsTest, TheFileBesideTheProgramIsRead)
{
    // Neither file exists at this point, and the answer is still the path beside the program;
    // reading from it then gives the default.
    EXPECT_EQ(Platform::ProgramSettingsFile(), Platform::ProgramFolder() + "config/interface.ini");
    EXPECT_EQ(Platform::ReadProgramSetting("engine", "appid", "<default>"), "<default>");
    EXPECT_FALSE(Platform::FindProgramSetting("engine", "appid").has_value());
    Write("[Engine]\nAppId = abc\n");
    EXPECT_EQ(Platform::ReadProgramSetting("engine", "appid", "<default>"), "abc");
    EXPECT_EQ(Platform::FindProgramSetting("ENGINE", "APPID"), std::optional<std::string>("abc"));
}

TEST_F(ProgramSettingsTest, DevelopModeIsAProfileInteger)
{
    EXPECT_FALSE(Platform::ReadDevelopMode()) << "no settings file";
    // Any integer other than zero turns the mode on, so 7 and -1 count. "2nd" reads as 2, the
    // quoted "1" loses its quotes first, and "on" has no leading digits and leaves the mode off,
    // as does an empty value.
    const struct
    {
        const char* content;
        bool develop;
    } cases[] = {
        {"[region]\ndevelop=1\n", true},
        {"[Region]\nDevelop = 1\n", true},
        {"[region]\ndevelop=7\n", true},
        {"[region]\ndevelop=-1\n", true},
        {"[region]\ndevelop=2nd\n", true}, // the leading digits count
        {"[region]\ndevelop=\"1\"\n", true},
        {"[region]\ndevelop=0\n", false},
        {"[region]\ndevelop=\n", false},
        {"[region]\ndevelop=on\n", false},
        {"[region]\n;develop=1\n", false},
        {"[engine]\ndevelop=1\n", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        Write(c.content);
        EXPECT_EQ(Platform::ReadDevelopMode(), c.develop) << c.content;
    }
}

TEST(PlatformTest, MillisecondsSinceBootMatchesUptime)
{
    const uint64_t before = Platform::MillisecondsSinceBoot();
    // atof stops at the first blank, so only the first number of the file is used: the seconds
    // since boot, with a fraction.
    const double uptime = std::atof(readFile("/proc/uptime").c_str());
    usleep(20000);
    const uint64_t after = Platform::MillisecondsSinceBoot();
    // usleep takes microseconds and sleeps at least that long unless a signal interrupts it, so
    // 20000 must move the counter on by 20 ms or more.
    EXPECT_GE(after, before + 20);
    // The two seconds of tolerance cover the time between the two readings. An uptime of 5000.25 s
    // becomes 5000250 ms, and the counter may lie between 4998250 and 5002250.
    EXPECT_NEAR(static_cast<double>(before), uptime * 1000.0, 2000.0);
}

TEST(PlatformTest, SystemFactsMatchTheKernelsOwnFigures)
{
    std::istringstream meminfo(readFile("/proc/meminfo"));
    std::string label;
    uint64_t kilobytes = 0;
    // Extraction splits at blanks, so the label keeps its colon and the number is read without the
    // unit after it.
    meminfo >> label >> kilobytes;
    ASSERT_EQ(label, "MemTotal:");
    // The function reports bytes and the kernel kB, hence the division by 1024.
    EXPECT_EQ(Platform::TotalPhysicalMemory() / 1024, kilobytes);

#if defined(__x86_64__) || defined(__i386__)
    const std::string cpuinfo = readFile("/proc/cpuinfo");
    const size_t at = cpuinfo.find("model name");
    ASSERT_NE(at, std::string::npos);
    // Searching for the colon from the found label on keeps colons of earlier lines out; the
    // blanks and tabs after it are skipped, and the value runs to the line end.
    const size_t start = cpuinfo.find_first_not_of(" \t", cpuinfo.find(':', at) + 1);
    const std::string model = cpuinfo.substr(start, cpuinfo.find('\n', start) - start);
    std::string brand = Platform::CpuBrand();
    // Cuts trailing blanks. For a brand of blanks only, find_last_not_of returns npos, npos + 1
    // wraps to 0, and the whole string is erased.
    brand.erase(brand.find_last_not_of(' ') + 1);
    EXPECT_NE(brand.find(model), std::string::npos) << brand << " vs " << model;
#endif

    const std::string osRelease = readFile("/etc/os-release");
    if (osRelease.find("PRETTY_NAME=") != std::string::npos)
    {
        EXPECT_FALSE(Platform::OsPrettyName().empty());
        // The name is looked for anywhere in the file, so quotes around the value need no handling
        // here.
        EXPECT_NE(osRelease.find(Platform::OsPrettyName()), std::string::npos);
    }
}

TEST(PlatformTest, CpuTimesGrowWithTheWorkDone)
{
    const Platform::CpuTimes before = Platform::ReadCpuTimes();
    // Busy for 300 ms of processor time (a tick is 10 ms).
    const clock_t start = clock();
    // volatile keeps the compiler from dropping the additions, so that the loop does real work.
    volatile uint64_t sink = 0;
    // clock() counts processor time, not elapsed time, so on a loaded machine the loop simply
    // lasts longer. With CLOCKS_PER_SEC at 1000000 the limit is 300000.
    while (clock() - start < CLOCKS_PER_SEC * 3 / 10)
    {
        sink = sink + 1;
    }
    const Platform::CpuTimes after = Platform::ReadCpuTimes();
    const uint64_t used = after.process - before.process;
    // 300 ms at 10 ms a tick is about 30 ticks; asking for 20 leaves room for coarse accounting.
    EXPECT_GE(used, 20u);
    // The figures nest: what this process used is part of the machine's busy time, and that is
    // part of its total time over the same span.
    EXPECT_LE(used, after.machineBusy - before.machineBusy);
    EXPECT_LE(after.machineBusy - before.machineBusy, after.machineTotal - before.machineTotal);
}

namespace
{
// This process's resident memory in kB, as the kernel counts it.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        // rfind with position 0 can match only at the start of the line, so it serves as a prefix
        // test.
        if (line.rfind("VmRSS:", 0) == 0)
        {
            // Skips the six characters of "VmRSS:"; atol passes over the blanks and stops at the
            // unit.
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}
} // namespace

// Freed small blocks stay with the allocator, resident, below the last one still in use; handing
// them back lets the system have their pages.
TEST(PlatformTest, FreedMemoryGoesBackToTheSystem)
{
    std::vector<char*> blocks;
    for (int i = 0; i < 64 * 1024; ++i)
    {
        // 1 kB blocks, written so that their pages are resident: 64 MB in all.
        char* block = static_cast<char*>(std::malloc(1024));
        std::memset(block, i & 0xff, 1024);
        blocks.push_back(block);
    }
    // All but the last block go: the heap's top stays in use, so the freed pages stay inside it.
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
    {
        std::free(blocks[i]);
    }
    const long before = ResidentKilobytes();
    Platform::ReturnFreedMemory();
    const long after = ResidentKilobytes();
    // The last block is released only after both measurements, so that it holds the heap's top
    // while the memory is handed back.
    std::free(blocks.back());
    // About 64 MB were freed, and at least half of that, 32 * 1024 = 32768 kB, has to leave the
    // resident size; the allocator may keep some pages.
    EXPECT_GT(before - after, 32 * 1024) << before << " kB before, " << after << " kB after";
}

TEST(PlatformTest, AdaptersCarryTheirHardwareAddresses)
{
    for (const Platform::NetworkAdapter& adapter : Platform::NetworkAdapters())
    {
        EXPECT_NE(adapter.name, "lo");
        const std::string sysfs = readFile("/sys/class/net/" + adapter.name + "/address");
        // Without an address on either side there is nothing to compare.
        if (sysfs.empty() || adapter.hardwareAddress.empty())
        {
            continue;
        }
        // Room for 32 bytes: the first takes two characters and the other 31 take three each,
        // which makes 95, plus the terminator.
        char text[3 * 32] = {};
        size_t used = 0;
        for (size_t i = 0; i < adapter.hardwareAddress.size(); ++i)
        {
            // snprintf returns the characters written without the terminator, so the next piece
            // starts on top of it: used is 2 after the first byte, 5 after the second and 17 after
            // six.
            used += static_cast<size_t>(
                snprintf(text + used, sizeof(text) - used, i ? ":%02x" : "%02x", adapter.hardwareAddress[i]));
        }
        // Only the first used characters count, because the sysfs text goes on with a line end.
        EXPECT_EQ(sysfs.substr(0, used), text) << adapter.name;
    }
}

TEST(PlatformTest, ResolvesIPv4Addresses)
{
    EXPECT_EQ(Platform::FirstIPv4Address("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(Platform::FirstIPv4Address("localhost"), "127.0.0.1");
    // An empty name gives an empty result, not an address.
    EXPECT_EQ(Platform::FirstIPv4Address(""), "");
    EXPECT_FALSE(Platform::HostName().empty());
}

TEST(PlatformTest, VersionStringsAreFoundByTheirPath)
{
    const Platform::VersionString strings[] = {{"ProductVersion", "2.1.3.2"}, {"CompanyName", "Quillon"}};
    // The first two numbers, written as four hex digits each, form the "040904b0" of the paths:
    // language first, then code page. The closing 2 matches the number of entries in strings. The
    // table below shows that the hex digits match in either case.
    const Platform::VersionBlock block = {0x0409, 0x04b0, {2, 1, 3, 2}, {2, 1, 3, 2}, strings, 2};
    struct Case
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"\\StringFileInfo\\040904b0\\ProductVersion", "2.1.3.2"},
        {"\\StringFileInfo\\040904B0\\CompanyName", "Quillon"},
        {"\\StringFileInfo\\040904e4\\ProductVersion", nullptr}, // another code page
        {"\\StringFileInfo\\080404b0\\ProductVersion", nullptr}, // another language
        {"\\StringFileInfo\\040904b0\\FileVersion", nullptr},
        {"\\StringFileInfo\\040904b0\\", nullptr},
        {"\\VarFileInfo\\Translation", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        const char* value = Platform::QueryVersionString(block, c.path);
        if (c.expected)
        {
            ASSERT_NE(value, nullptr) << c.path;
            EXPECT_STREQ(value, c.expected) << c.path;
        }
        else
        {
            EXPECT_EQ(value, nullptr) << c.path;
        }
    }
    // This executable does not link the program's version block.
    EXPECT_EQ(Platform::ProgramVersionBlock(), nullptr);
}
