/*
 * Tests where the program keeps its logs, crash reports and settings store, and how it tidies the
 * logs. The choice depends on whether the program's folder is writable: if it is, everything stays
 * beside the program, otherwise the user's own folders are used. The tests go from the bare choice
 * on made-up paths to the prepared folders on disk, then to carrying over an old store, pruning
 * logs by age and rotating a log through numbered files. Those that touch the disk work in
 * temporary folders that vanish with their objects.
 */
#include "WriteFolders.h"

#include "ProgramSettings.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace
{
void writeFile(const QString& path, const std::string& content)
{
    // An output stream does not create folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::ofstream(path.toStdString(), std::ios::trunc) << content;
}

// A file whose modification time lies `age` seconds in the past.
void writeAged(const QString& path, int age)
{
    // The content is written first, because a later write would set the modification time back to
    // now.
    writeFile(path, "x");
    QFile file(path);
    // ReadWrite keeps the content, and setFileTime works only on an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
}

// A set, because the order of the listing is of no interest to the tests.
std::set<QString> namesIn(const QString& folder)
{
    const QStringList list = QDir(folder).entryList(QDir::Files);
    return {list.begin(), list.end()};
}
} // namespace

// The writability check is given, so the read-only case holds also where the tests run as root.
TEST(WriteFoldersTest, AWritableProgramFolderKeepsEverythingBesideIt)
{
    // These paths are only text to compare. The writability answer comes from the lambda below, so
    // the folders need not exist.
    const UserFolders user{"/home/kid/.config/VantorStudent", "/home/kid/.local/share/VantorStudent"};
    const struct
    {
        bool writable;
        bool beside;
        const char* logs;
        const char* crash;
        const char* store;
    } cases[] = {
        {true, true, "/opt/q/logs", "", "/opt/q/QuillonStudent.config"},
        {false, false, "/home/kid/.local/share/VantorStudent/logs",
         "/home/kid/.local/share/VantorStudent/crash_dump",
         "/home/kid/.config/VantorStudent/QuillonStudent.config"},
    };
    for (const auto& c : cases)
    {
        QString asked;
        const WriteFolders folders = ChooseWriteFolders("/opt/q/", user,
                                                        [&](const QString& folder)
                                                        {
                                                            asked = folder;
                                                            return c.writable;
                                                        });
        // The check is asked about the folder without the trailing slash it was passed with, and
        // the expected paths have no doubled slash either.
        EXPECT_EQ(asked, "/opt/q");
        EXPECT_EQ(folders.besideProgram, c.beside);
        EXPECT_EQ(folders.logFolder, c.logs);
        EXPECT_EQ(folders.crashFolder, c.crash);
        EXPECT_EQ(folders.storeFile, c.store);
    }
}

TEST(WriteFoldersTest, TheUsersFoldersAreThoseOfTheApplicationName)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Set before the lookup, so the expected folders lie below the temporary home and not in the
    // real one of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    QCoreApplication::setApplicationName(Platform::kUserFolderName);
    const UserFolders user = CurrentUserFolders();
    EXPECT_EQ(user.configFolder, home.path() + "/config/VantorStudent");
    EXPECT_EQ(user.dataFolder, home.path() + "/data/VantorStudent");
    // The settings file the platform reads sits in the same folder as the store.
    EXPECT_EQ(QString::fromStdString(Platform::UserSettingsFile()), user.configFolder + "/interface.ini");
    // The environment belongs to the whole process, so later tests would otherwise look below a
    // home that has been deleted.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}

TEST(WriteFoldersTest, IsWritableFolderFollowsThePermissions)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(IsWritableFolder(folder.path()));
    // A folder that does not exist counts as not writable.
    EXPECT_FALSE(IsWritableFolder(folder.path() + "/missing"));
}

// The choice on real folders: where the program's next read of the store finds the account.
TEST(WriteFoldersTest, TheStoreIsFoundWhereTheChoiceSendsIt)
{
    const struct
    {
        const char* situation;
        bool writable;
        bool oldStore;
        const char* storeIn; // "program" or "user"
        const char* content; // of the chosen store; empty: none yet
    } cases[] = {
        {"portable folder, first start", true, false, "program", ""},
        {"portable folder, signed in before", true, true, "program", "old"},
        {"installed, first start", false, false, "user", ""},
        {"installed, store already beside the program", false, true, "user", "old"},
    };
    for (const auto& c : cases)
    {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString program = root.path() + "/program";
        // Only the program's folder is made here. The user's folders are left missing so that the
        // checks below can tell whether the preparation created them.
        QDir().mkpath(program);
        if (c.oldStore)
        {
            writeFile(program + "/QuillonStudent.config", "old");
        }
        const UserFolders user{root.path() + "/config/VantorStudent", root.path() + "/data/VantorStudent"};
        // The answer is given by the case, so the program folder stays really writable even in the
        // installed cases. What is tested is that the choice is followed.
        const WriteFolders folders =
            PrepareWriteFolders(program, user, [&](const QString&) { return c.writable; });
        const QString expected = QString(c.storeIn) == "program"
                                     ? program + "/QuillonStudent.config"
                                     : user.configFolder + "/QuillonStudent.config";
        EXPECT_EQ(folders.storeFile, expected) << c.situation;
        EXPECT_EQ(readFile(folders.storeFile.toStdString()), c.content) << c.situation;
        // The store's folder exists, so the first save succeeds.
        EXPECT_TRUE(QFileInfo(folders.storeFile).absoluteDir().exists()) << c.situation;
        // The user's configuration folder must appear only when it is used: a portable start
        // leaves nothing there.
        EXPECT_EQ(QDir(root.path() + "/config").exists(), !c.writable) << c.situation;
    }
}

// A store an earlier run left beside a now read-only program is carried over once; a store the
// user already has is never replaced.
TEST(WriteFoldersTest, AStoreInTheOldPlaceIsCarriedOverOnce)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString oldStore = root.path() + "/program/QuillonStudent.config";
    const QString newStore = root.path() + "/user/VantorStudent/QuillonStudent.config";

    // Without an old store nothing is created, not even an empty file that would look like a
    // store.
    AdoptOldStore(oldStore, newStore);
    EXPECT_FALSE(QFile::exists(newStore)) << "nothing to carry over";

    writeFile(oldStore, "{\n   \"userinfo\" : \"old\"\n}\n");
    AdoptOldStore(oldStore, newStore);
    EXPECT_EQ(readFile(newStore.toStdString()), "{\n   \"userinfo\" : \"old\"\n}\n");
    // The store holds the user's account, so the copy must not be readable by the group or by
    // others.
    EXPECT_EQ(QFile::permissions(newStore) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    writeFile(newStore, "{\n   \"userinfo\" : \"new\"\n}\n");
    // The second call finds a store in the new place and must leave it alone, or an old account
    // would overwrite the newer one.
    AdoptOldStore(oldStore, newStore);
    EXPECT_EQ(readFile(newStore.toStdString()), "{\n   \"userinfo\" : \"new\"\n}\n");
    // The old store is copied and not moved, so it is still there after both calls.
    EXPECT_TRUE(QFile::exists(oldStore));
}

TEST(WriteFoldersTest, OnlyTheNewestLogsAreKept)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Names say nothing of the age: the tick count starts again at every boot.
    const int ages[] = {50, 10, 40, 0, 30, 20};
    // File i gets ages[i], so from newest to oldest the numbers are 3, 1, 5, 4, 2, 0, which
    // matches neither the order of the names nor that of creation.
    for (int i = 0; i < 6; ++i)
    {
        writeAged(folder.path() + QStringLiteral("/VantorTeacher-%1.txt").arg(i), ages[i]);
    }
    // Older than each of the logs, but outside the pattern, so it has to survive every call below.
    writeAged(folder.path() + "/notes.txt", 1000);

    RemoveOldLogs(folder.path(), "VantorTeacher-*.txt", 0);
    EXPECT_EQ(namesIn(folder.path()).size(), 7u) << "0 keeps every log";
    RemoveOldLogs(folder.path(), "VantorTeacher-*.txt", 10);
    EXPECT_EQ(namesIn(folder.path()).size(), 7u);
    // The three newest are 0, 10 and 20 seconds old, which are files 3, 1 and 5.
    RemoveOldLogs(folder.path(), "VantorTeacher-*.txt", 3);
    EXPECT_EQ(namesIn(folder.path()), (std::set<QString>{"VantorTeacher-3.txt", "VantorTeacher-1.txt",
                                                         "VantorTeacher-5.txt", "notes.txt"}));
    RemoveOldLogs(folder.path(), "VantorTeacher-*.txt", 1);
    EXPECT_EQ(namesIn(folder.path()), (std::set<QString>{"VantorTeacher-3.txt", "notes.txt"}));
}

TEST(WriteFoldersTest, TheEngineLogRotatesThroughNumberedFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.path() + "/MediaEngine.log";
    RotateLogFile(log, 3);
    EXPECT_TRUE(namesIn(folder.path()).empty()) << "no file yet";
    for (int run = 1; run <= 4; ++run)
    {
        // Rotation comes before the write, as at a program start. Before run 4 the log holds run
        // 3, ".1" holds run 2 and ".2" holds run 1. The rotation drops run 1 and moves the other
        // two up by one number, which frees the plain name. The limit of 3 counts the live file,
        // so no ".3" ever appears.
        RotateLogFile(log, 3);
        writeFile(log, "run " + std::to_string(run));
    }
    EXPECT_EQ(namesIn(folder.path()),
              (std::set<QString>{"MediaEngine.log", "MediaEngine.log.1", "MediaEngine.log.2"}));
    EXPECT_EQ(readFile(log.toStdString()), "run 4");
    EXPECT_EQ(readFile((log + ".1").toStdString()), "run 3");
    EXPECT_EQ(readFile((log + ".2").toStdString()), "run 2");

    RotateLogFile(log, 0);
    EXPECT_EQ(readFile(log.toStdString()), "run 4") << "0 lets the file grow";
    RotateLogFile(log, 1);
    EXPECT_FALSE(QFile::exists(log)) << "keeping one file: the next run's";
}
