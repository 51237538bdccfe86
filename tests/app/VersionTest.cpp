// Built twice: into a test program that carries the product version and into one without a
// version block. QUILLON_EXPECTED_VERSION is the version the program carries, "" for none.

#include "CommonAPI.h"
#include "CrashHandler.h"
#include "TestFiles.h"

#include <QSysInfo>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace
{
// Empty selects the expectations for a program without a version block.
const std::string kExpectedVersion = QUILLON_EXPECTED_VERSION;

// A folder that cannot be opened gives an empty list, just like an empty one. Names starting with
// a dot are left out, which drops "." and ".." but also hidden files.
std::vector<std::string> listFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] != '.')
            {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

// Returns an empty string when the folder cannot be made. The caller removes the folder itself.
std::string makeTempDir()
{
    char pattern[] = "/tmp/quillon-crash-XXXXXX";
    return mkdtemp(pattern) ? std::string(pattern) : std::string();
}

struct ChildResult
{
    // Positive when a signal ended the child, otherwise its exit code negated: -2 means the
    // working directory could not be entered, -3 that the crash function returned. It stays 0 when
    // no pipe could be made.
    int signal = 0;
    std::string stderrText;
};

// Runs `crash` in a child whose working directory is `dir`, after installing the handler (and
// naming its folder, when given).
ChildResult crashChild(const std::string& dir, void (*crash)(),
                       const std::string& reportFolder = std::string())
{
    int errPipe[2];
    if (pipe(errPipe) != 0)
    {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Done before the handler is installed, so whatever it writes to stderr reaches the
        // parent.
        dup2(errPipe[1], STDERR_FILENO);
        close(errPipe[0]);
        if (chdir(dir.c_str()) != 0)
        {
            _exit(2);
        }
        InstallCrashHandler();
        if (!reportFolder.empty())
        {
            SetCrashDumpFolder(reportFolder.c_str());
        }
        crash();
        // Reached only when the crash function returns. _exit skips the exit handlers and the
        // stdio buffers copied from the parent, so the child cannot print the test program's
        // output a second time.
        _exit(3);
    }
    // The parent has to give up its write end, or the read loop below would wait for an end of
    // file that never comes.
    close(errPipe[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    // Reads to the end before waiting for the child. In the other order, a child that fills the
    // pipe would block in its write while the parent blocks in waitpid.
    while ((n = read(errPipe[0], buffer, sizeof(buffer))) > 0)
    {
        result.stderrText.append(buffer, static_cast<size_t>(n));
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
    return result;
}

// Real faults, not caught earlier by the undefined-behaviour checks of sanitizer builds.
__attribute__((no_sanitize("undefined"))) void writeThroughNull()
{
    // volatile on the target keeps the compiler from dropping the store.
    volatile int* pointer = nullptr;
    *pointer = 1;
}

__attribute__((no_sanitize("undefined"))) void divideByZero()
{
    // Both operands unknown to the compiler, so a real division instruction runs.
    volatile int numerator = 7;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

void callAbort()
{
    abort();
}

std::string expectedFileSuffix()
{
    return kExpectedVersion.empty() ? "_teacher_vUnknow.dmp" : "_teacher_v_" + kExpectedVersion + ".dmp";
}
} // namespace

TEST(VersionInfo, ProgramVersionAndClientId)
{
    // Open gives a null pointer when the program carries no version, and the client id then falls
    // back to 0.0.0.0.
    const std::unique_ptr<CommonAPI::CFileVersionInfo> info = CommonAPI::CFileVersionInfo::Open();
    const QString product = QSysInfo::prettyProductName();
    if (kExpectedVersion.empty())
    {
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(CommonAPI::MakeClientIdString(),
                  QStringLiteral("Quillon*_teac*her/0.0.0.0 (%1)").arg(product));
        return;
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(
        CommonAPI::MakeClientIdString(),
        QStringLiteral("Quillon*_teac*her/%1 (%2)").arg(QString::fromStdString(kExpectedVersion), product));

    const QString expected = QString::fromStdString(kExpectedVersion);
    struct Case
    {
        // A pointer to a const getter, so that one loop can call each of them on the same object.
        QString (CommonAPI::CFileVersionInfo::*getter)() const;
        QString value;
    } cases[] = {
        {&CommonAPI::CFileVersionInfo::ProductVersion, expected},
        {&CommonAPI::CFileVersionInfo::FileVersion, expected},
        {&CommonAPI::CFileVersionInfo::ProductName, "QuillonStudent"},
        {&CommonAPI::CFileVersionInfo::CompanyName, "Quillon"},
        {&CommonAPI::CFileVersionInfo::CompanyShortName, ""}, // not in the block
        {&CommonAPI::CFileVersionInfo::LastChange, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(((*info).*(c.getter))(), c.value);
    }

#if defined(__GNUC__) && !defined(_WIN32)
    // Callers elsewhere rely on the getters' slot order: ProductVersion is the sixth.
    auto slot = [](QString (CommonAPI::CFileVersionInfo::*getter)() const)
    {
        // Under the generic Itanium C++ ABI, the pointer to a virtual member starts with its byte
        // offset in the virtual table plus 1. With 8-byte pointers a raw value of 41 therefore
        // means slot 5. memcpy reads that first word without an invalid cast.
        ptrdiff_t raw = 0;
        static_assert(sizeof(getter) >= sizeof(raw), "Itanium member pointer");
        memcpy(&raw, &getter, sizeof(raw));
        return (raw - 1) / static_cast<ptrdiff_t>(sizeof(void*));
    };
    // Only distances from CompanyName are compared, so entries placed before it in the table do
    // not matter. A virtual function inserted between the two getters would change the distance
    // and fail here.
    EXPECT_EQ(slot(&CommonAPI::CFileVersionInfo::ProductVersion) -
                  slot(&CommonAPI::CFileVersionInfo::CompanyName),
              5);
    EXPECT_EQ(
        slot(&CommonAPI::CFileVersionInfo::LastChange) - slot(&CommonAPI::CFileVersionInfo::CompanyName), 14);
#endif
}

TEST(CrashReport, FatalSignalsLeaveAReportBelowTheWorkingDirectory)
{
    struct Case
    {
        void (*crash)();
        int signal;
        const char* name;
    } cases[] = {
        {writeThroughNull, SIGSEGV, "SIGSEGV"},
        {divideByZero, SIGFPE, "SIGFPE"},
        {callAbort, SIGABRT, "SIGABRT"},
    };
    // The date part is six digit groups, and the dots of the suffix are escaped so that they match
    // only themselves: "_teacher_vUnknow.dmp" becomes "_teacher_vUnknow\.dmp". regex_match below
    // then demands the whole name.
    const std::regex fileName("\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}" +
                              std::regex_replace(expectedFileSuffix(), std::regex("\\."), "\\."));
    for (const Case& c : cases)
    {
        // A new folder for each signal, so the single file found afterwards can only be this
        // crash's report.
        const std::string dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        const ChildResult result = crashChild(dir, c.crash);
        // The report does not hide the crash: the default action still ends the process.
        EXPECT_EQ(result.signal, c.signal) << c.name;

        const std::vector<std::string> files = listFolder(dir + "/crash_dump");
        // Stops the test when the count is wrong, since files[0] is used from here on.
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_TRUE(std::regex_match(files[0], fileName)) << files[0];
        const std::string report = readFile(dir + "/crash_dump/" + files[0]);
        EXPECT_NE(report.find("signal: " + std::to_string(c.signal) + " (" + c.name + ")"),
                  std::string::npos);
        EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
        EXPECT_NE(report.find("app_"), std::string::npos) << "the backtrace or maps name this program";
        EXPECT_NE(report.find("maps:\n"), std::string::npos);
        EXPECT_NE(report.find("[stack]"), std::string::npos);
#if defined(__x86_64__)
        EXPECT_NE(report.find("  rip "), std::string::npos);
#endif
        // The stderr note has the signal in hexadecimal while the report has it in decimal:
        // SIGSEGV is 11 in the report and "errCode: b" here.
        char code[16];
        snprintf(code, sizeof(code), "errCode: %x\n", c.signal);
        EXPECT_NE(result.stderrText.find(code), std::string::npos) << result.stderrText;
        EXPECT_NE(result.stderrText.find("errAddr: "), std::string::npos);
        // Only this case has a known fault address, the null pointer it writes through.
        if (c.signal == SIGSEGV)
        {
            EXPECT_NE(report.find("address: 0\n"), std::string::npos);
        }
        // rmdir removes only empty folders, so the report goes first and the folders follow from
        // the inside out.
        remove((dir + "/crash_dump/" + files[0]).c_str());
        rmdir((dir + "/crash_dump").c_str());
        rmdir(dir.c_str());
    }
}

TEST(CrashReport, SameSecondReplacesAndUnwritableFolderStillEnds)
{
    // Files of the next seconds already exist: the crash replaces the one of its second.
    const std::string dir = makeTempDir();
    ASSERT_EQ(mkdir((dir + "/crash_dump").c_str(), 0755), 0);
    tm local{};
    const time_t now = time(nullptr);
    // Supplies the local offset from UTC that the file name needs, so the names match those the
    // child forms from its own clock.
    localtime_r(&now, &local);
    std::vector<std::string> names;
    // The child crashes a little later than now was read. Names for this second and the next two
    // let the crash hit an existing file even if the clock ticks over in between.
    for (int ahead = 0; ahead < 3; ++ahead)
    {
        char name[128];
        FormatCrashFileName(name, sizeof(name), now + ahead, local.tm_gmtoff, expectedFileSuffix().c_str());
        names.emplace_back(name);
        std::ofstream(dir + "/crash_dump/" + name) << "old report";
    }
    EXPECT_EQ(crashChild(dir, writeThroughNull).signal, SIGSEGV);
    int replaced = 0;
    for (const std::string& name : names)
    {
        const std::string text = readFile(dir + "/crash_dump/" + name);
        // Just one of the old files should hold the new report, and without any trace of the old
        // text, which shows that it was overwritten rather than appended to.
        if (text.find("signal: 11") != std::string::npos)
        {
            EXPECT_EQ(text.find("old report"), std::string::npos);
            ++replaced;
        }
        remove((dir + "/crash_dump/" + name).c_str());
    }
    EXPECT_EQ(replaced, 1);
    // The prepared names are all deleted by now. Anything left would be a report under another
    // name, such as one with a number added to avoid the clash.
    EXPECT_EQ(listFolder(dir + "/crash_dump").size(), 0u);
    rmdir((dir + "/crash_dump").c_str());

    // crash_dump is a file here: no report, a note on stderr, and the process still ends.
    std::ofstream(dir + "/crash_dump") << "not a folder";
    const ChildResult result = crashChild(dir, writeThroughNull);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_NE(result.stderrText.find("hDumpFile == null"), std::string::npos);
    remove((dir + "/crash_dump").c_str());
    rmdir(dir.c_str());
}

// An installed program's reports go to the user's data folder, wherever it was started from.
TEST(CrashReport, ANamedFolderTakesTheReports)
{
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
    // Only the parent folder "data" exists at this point, so the report can appear only if
    // crash_dump is created on the way.
    EXPECT_EQ(crashChild(dir, writeThroughNull, dir + "/data/crash_dump").signal, SIGSEGV);
    const std::vector<std::string> files = listFolder(dir + "/data/crash_dump");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(readFile(dir + "/data/crash_dump/" + files[0]).find("signal: 11 (SIGSEGV)"), std::string::npos);
    // Holds for a missing folder as well as for an empty one.
    EXPECT_EQ(listFolder(dir + "/crash_dump").size(), 0u) << "nothing below the working directory";
    remove((dir + "/data/crash_dump/" + files[0]).c_str());
    rmdir((dir + "/data/crash_dump").c_str());
    rmdir((dir + "/data").c_str());
    rmdir(dir.c_str());
}
