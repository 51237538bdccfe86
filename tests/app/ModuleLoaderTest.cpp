#include "ModuleLoader.h"

#include "Log.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// Exported by this program (ENABLE_EXPORTS) and called by the test module: one counter for both.
int g_counter = 0;
int ProgramCounter()
{
    return ++g_counter;
}

namespace
{
class ModuleLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("log.txt")).toStdString();
        LogSetFile(m_log.c_str());
        LogSetLevel(2);
        LogSetFlags(LOG_TO_FILE);
    }
    std::string Logged() const { return readFile(m_log); }

    QTemporaryDir m_dir;
    std::string m_log;
};

using Entry = int (*)();
} // namespace

TEST_F(ModuleLoaderTest, EntryOfAModuleResolvesTheProgramsOwnCode)
{
    auto entry = reinterpret_cast<Entry>(ResolveModuleEntry(QStringLiteral(QUILLON_TEST_MODULE_DIR),
                                                            QStringLiteral(QUILLON_TEST_MODULE),
                                                            "quillon_test_entry", "test feature"));
    ASSERT_NE(entry, nullptr) << Logged();
    g_counter = 5;
    EXPECT_EQ(entry(), 106);
    EXPECT_EQ(g_counter, 6);
    EXPECT_EQ(Logged(), "");
}

// Each way a module can be unusable: null and one log line naming the feature and why, never a
// crash at the first call.
TEST_F(ModuleLoaderTest, UnusableModuleGivesNullAndSaysWhy)
{
    const QString empty = m_dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    QFile notLibrary(m_dir.filePath(QStringLiteral("libNotLibrary.so")));
    ASSERT_TRUE(notLibrary.open(QIODevice::WriteOnly));
    notLibrary.write("not a library\n");
    notLibrary.close();
    struct Case
    {
        QString folder;
        QString file;
        const char* entry;
        const char* why;
    };
    const Case cases[] = {
        {empty, QStringLiteral(QUILLON_TEST_MODULE), "quillon_test_entry", "module not loaded"},
        {m_dir.path(), QStringLiteral("libNotLibrary.so"), "quillon_test_entry", "module not loaded"},
        // A symbol the program does not have fails at the load, not at the call.
        {QStringLiteral(QUILLON_TEST_MODULE_DIR), QStringLiteral(QUILLON_TEST_MODULE_UNRESOLVED),
         "quillon_test_entry", "module not loaded"},
        {QStringLiteral(QUILLON_TEST_MODULE_DIR), QStringLiteral(QUILLON_TEST_MODULE), "quillon_other_entry",
         "module has no entry"},
    };
    for (const Case& c : cases)
    {
        std::ofstream(m_log, std::ios::trunc);
        EXPECT_EQ(ResolveModuleEntry(c.folder, c.file, c.entry, "test feature"), nullptr)
            << c.file.toStdString();
        const std::string logged = Logged();
        EXPECT_NE(logged.find(std::string("ModuleLoader: test feature unavailable, ") + c.why),
                  std::string::npos)
            << logged;
        EXPECT_NE(logged.find(QDir(c.folder).filePath(c.file).toStdString()), std::string::npos) << logged;
    }
}
