/*
 * Starts the real program as a child process from a private copy and judges it by its exit status
 * and the files it leaves; two further tests check the path helpers and the interface font without
 * a child. A run goes in a fixed order: the fixture copies the program and writes its settings,
 * Start forks, WaitForNewLog polls until the first log line is complete, and only then does the
 * test send a signal. WaitForEnd collects the child before the final files are compared. Names of
 * earlier logs are passed along so that a new one can be told apart.
 */
#include "QuillonApp.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace
{
// The file starts with the seconds since boot, and atof stops at the space after them: "12.34 ..."
// gives 12340. An unreadable file gives 0.
double uptimeMs()
{
    return std::atof(readFile("/proc/uptime").c_str()) * 1000.0;
}

// A copy of the program in a folder of its own, so its logs and settings are private to
// this test; it starts in another working directory.
class ProgramRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_install.isValid() && m_work.isValid());
        m_program = m_install.path() + "/QuillonStudent";
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_PROGRAM), m_program));
        // Makes sure that the copy can be executed by its owner, whatever the mode of the
        // original.
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Opening a stream for writing does not create folders, so this comes first.
        QDir(m_install.path()).mkdir("config");
        // A service address on loopback: the start-up host lookup stays on this machine.
        std::ofstream(m_install.path().toStdString() + "/config/interface.ini")
            << "[region]\ndomain=http://127.0.0.1:9\n";
    }

    // Returns the child's process id, or -1 when the fork fails, which the tests check. The child
    // never returns from here: it becomes the program or ends with _exit.
    pid_t Start()
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            if (chdir(m_work.path().toLocal8Bit().constData()) != 0)
            {
                // _exit and not exit: the child holds a copy of the test program's state and must
                // not run its exit handlers or flush its buffers a second time.
                _exit(126);
            }
            // The name is relative, so the file lands in the working folder entered above.
            // Appending keeps the output of several runs of one test.
            const int sink = open("program.out", O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(sink, STDOUT_FILENO);
            dup2(sink, STDERR_FILENO);
            // Sanitizer builds: the GL driver leaks at exit from a library already unloaded, so
            // the leak report cannot be told apart from ours; memory errors are still caught.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
            // The final 0 keeps a value that the environment already has.
            setenv("TSAN_OPTIONS", "suppressions=" QUILLON_TSAN_SUPPRESSIONS, 0);
            if (!getenv("DISPLAY"))
            {
                // Without a display the offscreen platform is forced, even over a value already
                // set.
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            }
            const QByteArray program = m_program.toLocal8Bit();
            // The argument list must end in a null of pointer type, hence the cast. execl returns
            // only on failure, so status 127 means that the program could not be started.
            execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // Waits for a log file the previous runs did not leave; empty after 30 s.
    QString WaitForNewLog(const QStringList& before)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const QStringList now =
                QDir(m_install.path() + "/logs").entryList({"VantorTeacher-*.txt"}, QDir::Files);
            for (const QString& name : now)
            {
                // A file can exist before its first line is finished, so a name counts only once a
                // newline is in it.
                if (!before.contains(name) && readFile(LogPath(name)).find('\n') != std::string::npos)
                {
                    return name;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return QString();
    }

    std::string LogPath(const QString& name) const
    {
        return (m_install.path() + "/logs/" + name).toStdString();
    }

    QStringList Logs() const
    {
        return QDir(m_install.path() + "/logs").entryList({"VantorTeacher-*.txt"}, QDir::Files);
    }

    // Waits without a time limit and gives the raw wait status, which has to be read with
    // WIFEXITED, WIFSIGNALED and their like.
    static int WaitForEnd(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // Both folders are deleted with the fixture, and each test has a fixture of its own.
    QTemporaryDir m_install;
    QTemporaryDir m_work;
    QString m_program;
};
} // namespace

// A slash at the end of the folder must not lead to a double one. The folders with %1 and %2 in
// their names guard against filling placeholders one after another, where a later value would
// replace the marks inside the folder's own name.
TEST(StartUpHelpers, PathExtensionAndLogFile)
{
    struct Case
    {
        QString dir;
        QString expected;
    } cases[] = {
        {"/opt/quillon", ":/opt/quillon/lightning/bin/32bit:/opt/quillon/runtime"},
        {"/opt/quillon/", ":/opt/quillon/lightning/bin/32bit:/opt/quillon/runtime"},
        {"/opt/with %1 and %2", ":/opt/with %1 and %2/lightning/bin/32bit:/opt/with %1 and %2/runtime"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CQuillonApp::MakePathExtension(c.dir), c.expected) << c.dir.toStdString();
        EXPECT_FALSE(CQuillonApp::MakePathExtension(c.dir).contains('\\'));
    }
    EXPECT_EQ(CQuillonApp::MakeLogFilePath("/opt/quillon/logs", 912345),
              "/opt/quillon/logs/VantorTeacher-912345.txt");
    EXPECT_EQ(CQuillonApp::MakeLogFilePath("/opt/%1/logs/", 7), "/opt/%1/logs/VantorTeacher-7.txt");
}

TEST_F(ProgramRun, EachStartWritesItsOwnLogAndEndsOnRequest)
{
    const std::regex startLine("\\d{2}:\\d{2}:\\d{2}:\\d{3} 2 QuillonApp\\(\\d+\\) CQuillonApp start");
    QStringList seen;
    for (int run = 0; run < 2; ++run)
    {
        // Taken before the start, to compare with the boot time in the log's name.
        const double startedAt = uptimeMs();
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        const QString name = WaitForNewLog(seen);
        // The child is stopped and collected before the checks, so that a missing log does not
        // leave it running.
        kill(pid, SIGTERM);
        const int status = WaitForEnd(pid);
        ASSERT_FALSE(name.isEmpty()) << readFile(m_work.path().toStdString() + "/program.out");
        // A normal exit with 0 shows that the program handles SIGTERM itself; by default the
        // signal would have killed it.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        // logs/VantorTeacher-<milliseconds since boot>.txt beside the program.
        std::smatch ticks;
        const std::string fileName = name.toStdString();
        ASSERT_TRUE(std::regex_match(fileName, ticks, std::regex("VantorTeacher-(\\d+)\\.txt")));
        // The allowance matches the 30 seconds that the wait for the log may take.
        EXPECT_NEAR(std::stod(ticks[1]), startedAt, 30000.0);

        const std::string log = readFile(LogPath(name));
        const std::string first = log.substr(0, log.find('\n'));
        EXPECT_TRUE(std::regex_match(first, startLine)) << first;
        // The signal may come right after the first line, so this also requires that the start
        // still writes its later lines.
        EXPECT_NE(log.find("CSystemInfoCollector::collectSysInfo:\nOS: "), std::string::npos);
        EXPECT_TRUE(std::regex_search(log, std::regex("\nFound hostName: [^ \n]+ \n"))) << log;
        // Makes the second run wait for a different name.
        seen << name;
    }
    // The second run left the first run's file in place.
    EXPECT_EQ(Logs().size(), 2);
    EXPECT_FALSE(QFile::exists(m_install.path() + "/font/SourceHanSans-Medium.otf")); // started without it
}

// [log] keep: the start removes all but the newest logs, its own among them.
TEST_F(ProgramRun, AStartKeepsOnlyTheNewestLogs)
{
    // Appends to the settings from SetUp, so the loopback address stays in force.
    std::ofstream(m_install.path().toStdString() + "/config/interface.ini", std::ios::app)
        << "\n[log]\nkeep=3\n";
    QDir(m_install.path()).mkdir("logs");
    const QStringList old = {"VantorTeacher-1.txt", "VantorTeacher-2.txt", "VantorTeacher-3.txt",
                             "VantorTeacher-4.txt"};
    for (int i = 0; i < old.size(); ++i)
    {
        const QString path = QString::fromStdString(LogPath(old[i]));
        std::ofstream(path.toStdString()) << "old\n";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The four files get times one second apart, from 100 to 97 seconds ago, so their age
        // order does not depend on how fast they were written: 1 is the oldest and 4 the newest.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-100 + i), QFileDevice::FileModificationTime);
    }
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const QString name = WaitForNewLog(old);
    ASSERT_FALSE(name.isEmpty());
    // The removal follows the first line; wait for the line that comes after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // When the time runs out the loop just ends, and the comparison below decides.
    while (readFile(LogPath(name)).find("CQuillonApp::initLog") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    WaitForEnd(pid);
    // With keep=3 the program's own new log takes one place, which leaves two for the newest old
    // ones. Both lists are sorted because only the set of names matters.
    QStringList expected = {"VantorTeacher-3.txt", "VantorTeacher-4.txt", name};
    expected.sort();
    QStringList kept = Logs();
    kept.sort();
    EXPECT_EQ(kept, expected);
}

TEST_F(ProgramRun, CrashLeavesItsReportInTheWorkingDirectory)
{
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    // Once a log line exists the program itself is running, so the signal cannot hit the child
    // before execl.
    ASSERT_FALSE(WaitForNewLog({}).isEmpty());
    kill(pid, SIGSEGV);
    const int status = WaitForEnd(pid);
    // After the report is written the process must still die of the original signal, so that its
    // parent sees a crash and not a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;

    const QStringList reports = QDir(m_work.path() + "/crash_dump").entryList(QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    // The dots of the version are escaped for the pattern: 1.2 becomes 1\.2, where a bare dot
    // would match any character.
    const std::string suffix =
        std::string(QUILLON_PROGRAM_VERSION).empty()
            ? "_teacher_vUnknow\\.dmp"
            : "_teacher_v_" +
                  std::regex_replace(std::string(QUILLON_PROGRAM_VERSION), std::regex("\\."), "\\.") +
                  "\\.dmp";
    EXPECT_TRUE(std::regex_match(reports[0].toStdString(),
                                 std::regex("\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}" + suffix)))
        << reports[0].toStdString();
    const std::string report = readFile((m_work.path() + "/crash_dump/" + reports[0]).toStdString());
    EXPECT_NE(report.find("signal: 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(report.find("QuillonStudent"), std::string::npos);
    // Nothing lands below the installation folder.
    EXPECT_FALSE(QDir(m_install.path() + "/crash_dump").exists());
}

#ifdef QUILLON_INTERFACE_FONT
TEST(InterfaceFont, TheInstalledFileIsTheSimplifiedChineseMediumFace)
{
    // Must be set before the application object is made, since that is when the platform is
    // chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so both are variables that outlive it.
    int argc = 1;
    char name[] = "app_program";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // Needs the application object above. The result is -1 when the font cannot be loaded,
    // otherwise an id from 0 up.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(QUILLON_INTERFACE_FONT));
    ASSERT_GE(id, 0);
    // One face, not the whole collection.
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{"Noto Sans CJK SC"});
    EXPECT_TRUE(QFontDatabase().styles("Noto Sans CJK SC").contains("Medium"));
}
#endif
