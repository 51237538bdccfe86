/*
 * Runs CConfigManager against a real file in a temporary folder, mostly by saving through one
 * instance and reading through another opened later on the same path, so a value has to pass
 * through the file. Some tests write the file by hand first to pin how existing, odd or unreadable
 * content is taken up. Several compare the saved bytes exactly, so indentation and member order
 * are fixed as well. The later tests cover permissions, a missing folder, processes killed during
 * a save, leftover temporaries and use from several threads.
 */
#include "ConfigManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
class ConfigManagerTest : public ::testing::Test
{
protected:
    QString Path() const { return m_dir.filePath("QuillonStudent.config"); }

    // A fresh instance on the same path plays the part of a program restart. In
    // Open()->SetAccountInfo("new") the instance is gone at the end of the statement, so the save
    // must be complete by then.
    std::unique_ptr<CConfigManager> Open() const { return std::make_unique<CConfigManager>(Path()); }

    // A fatal assertion needs a function returning void, so this uses EXPECT; a missing file gives
    // a failure and an empty text.
    QByteArray FileText() const
    {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // ASSERT leaves this helper only, not the calling test. The file closes on return, so the text
    // is there for the next reader.
    void WriteFile(const QByteArray& text) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Constructed anew for each test and removed with its contents afterwards, so no test sees
    // another's file.
    QTemporaryDir m_dir;
};

TEST_F(ConfigManagerTest, FirstStartReadsEmptyValues)
{
    auto store = Open();
    // The starting values differ from the expected ones, so a getter that left its arguments
    // untouched would fail.
    QString userInfo = "previous";
    QString id = "previous";
    QString mac = "previous";
    int time = 7;
    store->GetAccountInfo(userInfo);
    store->GetEquipInfo(id, mac, time);
    EXPECT_EQ(userInfo, QString());
    EXPECT_EQ(id, QString());
    EXPECT_EQ(mac, QString());
    EXPECT_EQ(time, 0);
    EXPECT_FALSE(QFile::exists(Path())) << "reading alone writes nothing";
}

TEST_F(ConfigManagerTest, ValuesSurviveARestartByteForByte)
{
    const QString userInfo =
        QString::fromUtf8("{\"nickName\":\"小明\",\"passToken\":\"t0k\",\"userId\":42}\n");
    {
        auto store = Open();
        store->SetAccountInfo(userInfo);
        store->SetEquipInfo("192.168.1.5", "00:11:22:33:44:55", 1546300800);
        store->SetChosenDevice("microphone", QString::fromUtf8("alsa_input.usb-麦克风.mono"));
    }
    // The user information is a JSON string in the file, its quotes and final line feed escaped.
    EXPECT_TRUE(FileText().contains(
        QString::fromUtf8(
            "\"userinfo\" : \"{\\\"nickName\\\":\\\"\\u5c0f\\u660e\\\",\\\"passToken\\\":\\\"t0k\\\","
            "\\\"userId\\\":42}\\n\"")
            .toUtf8()))
        << FileText().constData();

    auto store = Open();
    QString readInfo;
    QString id;
    QString mac;
    int time = 0;
    store->GetAccountInfo(readInfo);
    store->GetEquipInfo(id, mac, time);
    EXPECT_EQ(readInfo.toUtf8(), userInfo.toUtf8());
    EXPECT_EQ(id, "192.168.1.5");
    EXPECT_EQ(mac, "00:11:22:33:44:55");
    EXPECT_EQ(time, 1546300800);
    EXPECT_EQ(store->GetChosenDevice("microphone"), QString::fromUtf8("alsa_input.usb-麦克风.mono"));
    EXPECT_EQ(store->GetChosenDevice("camera"), QString());
}

TEST_F(ConfigManagerTest, UnknownMembersAreKept)
{
    // The theme member is on one line here and on three in the expected text: the whole document
    // is written out again, not patched in place.
    WriteFile("{\n   \"theme\" : { \"dark\" : true },\n   \"userinfo\" : \"old\"\n}\n");
    Open()->SetAccountInfo("new");
    EXPECT_EQ(FileText(), QByteArray("{\n"
                                     "   \"theme\" : {\n"
                                     "      \"dark\" : true\n"
                                     "   },\n"
                                     "   \"userinfo\" : \"new\"\n"
                                     "}\n"));
}

// Unreadable documents are dropped: the next save holds what was set, and what was read as null.
TEST_F(ConfigManagerTest, UnreadableFileIsReplaced)
{
    // Nesting past the reader's depth limit counts as unreadable too, rather than ending the program.
    const std::string deep(2000, '[');
    // The array and the bare string are valid JSON, but neither is an object that could hold
    // members.
    for (const char* text : {"this is not json", "[1, 2, 3]", "\"just a string\"", "", deep.c_str()})
    {
        SCOPED_TRACE(text);
        WriteFile(text);
        auto store = Open();
        QString id;
        QString mac;
        int time = 0;
        // Reading adds the three missing members in memory as null; they reach the file only with
        // the save that SetAccountInfo makes.
        store->GetEquipInfo(id, mac, time);
        store->SetAccountInfo("u");
        EXPECT_EQ(FileText(), QByteArray("{\n"
                                         "   \"equip_id\" : null,\n"
                                         "   \"equip_mac\" : null,\n"
                                         "   \"equip_time\" : null,\n"
                                         "   \"userinfo\" : \"u\"\n"
                                         "}\n"));
    }
}

// A broken UTF-8 sequence reads as U+FFFD and is saved that way, without eating the text after it.
TEST_F(ConfigManagerTest, BrokenUtf8ReadsAndSavesAsReplacement)
{
    // DF opens a two-byte UTF-8 sequence, but the next byte is a backslash, which cannot continue
    // it. Only DF may be replaced: swallowing the backslash as well would leave the quote after it
    // unescaped and end the string early.
    WriteFile("{ \"userinfo\" : \"{\\\"passToken\\\":\\\"t\\\"\xDF\\\"userId\\\":7}\" }");
    QString before;
    {
        auto store = Open();
        store->GetAccountInfo(before);
        // Saving other members writes the user information back too, so the second read shows that
        // the replacement character survives a save unchanged.
        store->SetEquipInfo("a", "b", 1);
    }
    EXPECT_EQ(before, QString::fromUtf8("{\"passToken\":\"t\"\xEF\xBF\xBD\"userId\":7}"));
    QString after;
    Open()->GetAccountInfo(after);
    EXPECT_EQ(after, before);
}

// Members of an unexpected type read as empty instead of aborting the program.
TEST_F(ConfigManagerTest, MembersOfAnotherTypeReadAsEmpty)
{
    WriteFile("{ \"equip_id\" : [1], \"equip_mac\" : 5, \"equip_time\" : \"soon\", \"userinfo\" : {} }");
    auto store = Open();
    QString userInfo;
    QString id;
    QString mac;
    int time = 3;
    store->GetAccountInfo(userInfo);
    store->GetEquipInfo(id, mac, time);
    EXPECT_EQ(userInfo, QString());
    EXPECT_EQ(id, QString());
    // A number converts to text, so 5 reads as "5", while the array and the object read as empty
    // and "soon" as 0.
    EXPECT_EQ(mac, "5");
    EXPECT_EQ(time, 0);
}

TEST_F(ConfigManagerTest, FileIsReadableByItsOwnerOnly)
{
    WriteFile("{}\n");
    // Starts at 0644, so the save has to narrow the rights of a file that already exists, not just
    // create new files correctly.
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    Open()->SetAccountInfo("secret");
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &info), 0);
    // st_mode also carries the file type, so the mask keeps just the nine permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ConfigManagerTest, UnwritableFolderKeepsValuesInMemory)
{
    // The folder is never made, so the save has nowhere to write, and the getter can answer only
    // from memory.
    CConfigManager store(m_dir.filePath("missing/QuillonStudent.config"));
    store.SetEquipInfo("a", "b", 9);
    QString id;
    QString mac;
    int time = 0;
    store.GetEquipInfo(id, mac, time);
    EXPECT_EQ(id, "a");
    EXPECT_EQ(time, 9);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("missing")));
}

// A process killed in the middle of saving leaves the previous or the new document, never a mix.
TEST_F(ConfigManagerTest, KillDuringSaveLeavesAWholeFile)
{
    // About four million characters make a save long enough for the kill to land inside it.
    const int size = 4 << 20;
    for (int round = 1; round <= 6; ++round)
    {
        int saved[2] = {-1, -1};
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(saved[0]);
            CConfigManager store(Path());
            // The child leaves this loop only by being killed, so it never returns into the test
            // runner nor destroys its copy of m_dir, which would delete the folder under the
            // parent.
            for (int i = 0;; ++i)
            {
                // Each document repeats one letter, a, b, c in turn, so a mix of two saves would
                // show as two different letters.
                store.SetAccountInfo(QString(size, QChar('a' + i % 3)));
                const char done = 1;
                (void)::write(saved[1], &done, 1);
            }
        }
        ::close(saved[1]);
        // Two saves give the length of one; the kill then lands at a different point of the next.
        char done = 0;
        // Blocks until the first save is through. The parent has closed its own write end, so a
        // child that died early gives 0 here instead of a hang.
        ASSERT_EQ(::read(saved[0], &done, 1), 1);
        const auto first = std::chrono::steady_clock::now();
        ASSERT_EQ(::read(saved[0], &done, 1), 1);
        const auto oneSave = std::chrono::steady_clock::now() - first;
        // Sleeps one to six sevenths of a save: if one takes 70 ms, the kills come about 10, 20
        // and so on up to 60 ms into the third.
        std::this_thread::sleep_for(oneSave * round / 7);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(saved[0]);

        auto store = Open();
        QString userInfo;
        store->GetAccountInfo(userInfo);
        // Must stop the test on a mismatch, because at(0) below needs a text that is not empty.
        ASSERT_EQ(userInfo.size(), size) << "round " << round;
        EXPECT_EQ(userInfo.count(userInfo.at(0)), size);
        // Whatever the kill left beside the store is gone once a store is open again.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"QuillonStudent.config"})
            << "round " << round;
    }
}

// A save killed after writing its temporary leaves it beside the store with the user information
// in it; the next start removes such files and nothing else.
TEST_F(ConfigManagerTest, StartRemovesTheTemporariesOfKilledSaves)
{
    const QByteArray document = "{ \"userinfo\" : \"{\\\"passToken\\\":\\\"t0k\\\",\\\"userId\\\":7}\" }\n";
    WriteFile(document);
    const struct
    {
        const char* name;
        // True for the store's file name, a dot and exactly six letters. The others miss by three
        // letters, a digit, seven letters, a further suffix, an X for the dot, lower case or
        // another name.
        bool removed;
    } files[] = {
        {"QuillonStudent.config.AbCdEf", true},   {"QuillonStudent.config.zzzzzz", true},
        {"QuillonStudent.config.bak", false},     {"QuillonStudent.config.Ab1dEf", false},
        {"QuillonStudent.config.AbCdEfG", false}, {"QuillonStudent.config.AbCdEf.old", false},
        {"QuillonStudent.configXAbCdEf", false},  {"quillonstudent.config.AbCdEf", false},
        {"Other.config.AbCdEf", false},
    };
    for (const auto& f : files)
    {
        QFile file(m_dir.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
    }
    // Only plain files: a folder or a link with such a name is not the saver's.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("QuillonStudent.config.FolDer"));
    ASSERT_TRUE(
        QFile::link(m_dir.filePath("Other.config.AbCdEf"), m_dir.filePath("QuillonStudent.config.LinkTo")));

    // The removal happens on opening, before any value is read or set.
    auto store = Open();
    for (const auto& f : files)
    {
        EXPECT_EQ(QFileInfo::exists(m_dir.filePath(f.name)), !f.removed) << f.name;
    }
    EXPECT_TRUE(QFileInfo(m_dir.filePath("QuillonStudent.config.FolDer")).isDir());
    // The link's target, Other.config.AbCdEf, was checked in the loop above, so neither the link
    // nor what it points to may go.
    EXPECT_TRUE(QFileInfo(m_dir.filePath("QuillonStudent.config.LinkTo")).isSymLink());
    // A save would have spread this one-line document over several lines, so the exact match also
    // shows that opening does not rewrite it.
    EXPECT_EQ(FileText(), document);
    QString userInfo;
    store->GetAccountInfo(userInfo);
    EXPECT_EQ(userInfo, "{\"passToken\":\"t0k\",\"userId\":7}");
}

TEST_F(ConfigManagerTest, ConcurrentReadersAndWritersSeeWholeValues)
{
    CConfigManager store(Path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&store, t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    if (t % 2 == 0)
                    {
                        // Threads 0 and 2 write their own number into all three values, so an id
                        // of "0" beside a time of 2 would reveal a torn read.
                        store.SetEquipInfo(QString::number(t), QString::number(t), t);
                    }
                    else
                    {
                        QString id;
                        QString mac;
                        int time = -1;
                        store.GetEquipInfo(id, mac, time);
                        // The id is still empty if a reader comes before the first write.
                        EXPECT_TRUE(id.isEmpty() || id == QString::number(time));
                    }
                }
            });
    }
    // The threads hold a reference to store, so they must end before it goes out of scope.
    for (auto& thread : threads)
    {
        thread.join();
    }
}
} // namespace
