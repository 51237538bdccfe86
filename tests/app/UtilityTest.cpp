/*
 * Tests two helpers against the real system: the creation of a path's parent folders, and the
 * formatting of a crash report's file name from a time and an offset. The folder test works in a
 * fresh temporary directory that it makes the working directory, so its relative paths land there.
 * Its cases share that one tree and run in order, so a later case may find folders an earlier one
 * made.
 */
#include "CommonAPI.h"
#include "CrashHandler.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
bool isFolder(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}
} // namespace

TEST(CreateParentDirectories, CreatesEveryFolderButNeverTheFile)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/quillon-dirs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(chdir(root.c_str()), 0);

    struct Case
    {
        std::string path;
        // Both lists are relative to root, even where the path itself is absolute.
        std::vector<std::string> folders;
        std::vector<std::string> absent;
    } cases[] = {
        {"folder/logs/file.txt", {"folder", "folder/logs"}, {"folder/logs/file.txt"}},
        {"plainfile.txt", {}, {"plainfile.txt"}},
        {root + "/abs/deeper/log.txt", {"abs", "abs/deeper"}, {"abs/deeper/log.txt"}},
        {"trail/ing/", {"trail", "trail/ing"}, {}},
        {"folder/logs/again/x", {"folder/logs/again"}, {"folder/logs/again/x"}}, // existing ones kept
        {"dou//ble/f", {"dou", "dou/ble"}, {"dou/ble/f"}},
    };
    for (const Case& c : cases)
    {
        CommonAPI::CreateParentDirectories(QString::fromStdString(c.path));
        for (const std::string& folder : c.folders)
        {
            EXPECT_TRUE(isFolder(root + "/" + folder)) << c.path << ": " << folder;
        }
        for (const std::string& file : c.absent)
        {
            EXPECT_FALSE(exists(root + "/" + file)) << c.path << ": " << file;
        }
    }
    EXPECT_FALSE(exists(root + "/plainfile.txt"));

    // A folder that cannot be made leaves the rest alone, without an error.
    std::ofstream(root + "/blocker") << "a file";
    CommonAPI::CreateParentDirectories(QString::fromStdString(root + "/blocker/sub/file"));
    EXPECT_FALSE(exists(root + "/blocker/sub"));

    // Steps out of the temporary tree before it is deleted.
    ASSERT_EQ(chdir("/"), 0);
    QDir(QString::fromStdString(root)).removeRecursively();
}

TEST(CrashReport, FileNameIsTheLocalTimeOfTheCrash)
{
    struct Case
    {
        time_t when;
        long offset;
        const char* expected;
    } cases[] = {
        {0, 0, "1970_01_01_00_00_00_teacher_vUnknow.dmp"},
        {1798003240, 0, "2026_12_23_05_20_40_teacher_vUnknow.dmp"},
        {1798003240, 8 * 3600, "2026_12_23_13_20_40_teacher_vUnknow.dmp"},
        {1798003240, -6 * 3600, "2026_12_22_23_20_40_teacher_vUnknow.dmp"},
        {1709251199, 0, "2024_02_29_23_59_59_teacher_vUnknow.dmp"}, // leap day
        {951868800, 0, "2000_03_01_00_00_00_teacher_vUnknow.dmp"},
    };
    // The offset is added before the date is split: 05:20:40 plus 8 hours gives 13:20:40, and
    // minus 6 hours gives 23:20:40 on the day before.
    for (const Case& c : cases)
    {
        char name[128];
        FormatCrashFileName(name, sizeof(name), c.when, c.offset, "_teacher_vUnknow.dmp");
        EXPECT_STREQ(name, c.expected);
    }
    // A short buffer is cut, never overrun.
    char small[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    // A size of 5 holds four characters and the terminator, so "1970" remains and index 5 keeps
    // its mark.
    FormatCrashFileName(small, 5, 0, 0, "_x.dmp");
    EXPECT_STREQ(small, "1970");
    EXPECT_EQ(small[5], '#');
}
