/*
 * Sets the process-wide log's file, level and flags, writes lines and compares what reaches the
 * file or standard output. Most lines go through QLOG, which tests the level before it formats
 * anything; a few use LogBegin and LogEnd directly to choose the source name and line number. The
 * fixture gives each of its tests a new folder and resets all three settings, because they would
 * otherwise carry over. The test of the defaults does without the fixture and holds only while
 * nothing in the process has changed a setting.
 */
#include "Log.h"

#include "LogQt.h"
#include "TestFiles.h"

#include <QString>

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

namespace
{
// Each test writes to a fresh file with the flags it sets; the record is process-wide.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the final name over the six X characters in
        // place.
        char pattern[] = "/tmp/quillon-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/log.txt";
        LogSetFile(m_file.c_str());
        LogSetLevel(5);
        LogSetFlags(LOG_TO_FILE);
    }
    // The file goes first, since rmdir removes only an empty folder.
    void TearDown() override
    {
        unlink(m_file.c_str());
        rmdir(m_dir.c_str());
    }
    std::string Logged() const { return readFile(m_file); }
    // Empties the file while the log keeps its path, so that the next check sees only the lines
    // written after it.
    void Clear() const { std::ofstream(m_file, std::ios::trunc); }

    std::string m_dir;
    std::string m_file;
};
} // namespace

// Runs first: the record's built-in state before any set-up.
TEST(LogDefaults, ThresholdFourTimeAndFileButNoOutputWithoutPath)
{
    // A plain TEST runs no SetUp, so these are the values before any setter call; running the
    // tests in shuffled order would break this.
    EXPECT_EQ(LogGetFlags(), 0x09);
    EXPECT_TRUE(LogIsEnabled(4));
    EXPECT_TRUE(LogIsEnabled(2));
    EXPECT_FALSE(LogIsEnabled(5));
    testing::internal::CaptureStdout();
    // Level 2 passes the threshold, so it is the outputs, not the level, that keep this line back.
    QLOG(2) << "formatted but not written anywhere";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A line is written when its level is not above the threshold: 4 at threshold 4 is, 5 is not. A
// threshold of -1 silences even level 0.
TEST_F(LogTest, LevelsUpToTheThresholdAreWritten)
{
    struct Case
    {
        int threshold;
        int level;
        bool written;
    } cases[] = {{4, 5, false}, {4, 4, true},  {4, 2, true},   {5, 5, true}, {5, 6, false},
                 {0, 0, true},  {0, 1, false}, {-1, 0, false}, {2, 2, true}};
    for (const Case& c : cases)
    {
        Clear();
        LogSetLevel(c.threshold);
        EXPECT_EQ(LogIsEnabled(c.level), c.written);
        QLOG(c.level) << "line";
        EXPECT_EQ(Logged(), c.written ? "line\n" : "") << c.threshold << "/" << c.level;
    }
}

// QLOG must skip the whole expression to its right, not just the output. Callers may therefore put
// costly calls there, but nothing the program depends on.
TEST_F(LogTest, DisabledStatementFormatsNothing)
{
    LogSetLevel(4);
    int evaluated = 0;
    auto sideEffect = [&evaluated] { return ++evaluated; };
    QLOG(5) << sideEffect();
    EXPECT_EQ(evaluated, 0);
    QLOG(4) << sideEffect();
    EXPECT_EQ(evaluated, 1);
}

// Whatever the combination, the order is time, level, then source with its line in brackets, each
// followed by one space.
TEST_F(LogTest, PrefixesFollowTheFlags)
{
    const std::string time = "\\d{2}:\\d{2}:\\d{2}:\\d{3} ";
    struct Case
    {
        int flags;
        std::string pattern;
    } cases[] = {
        {LOG_TO_FILE, "message\n"},
        {LOG_TO_FILE | LOG_TIME, time + "message\n"},
        {LOG_TO_FILE | LOG_LEVEL, "3 message\n"},
        {LOG_TO_FILE | LOG_SOURCE, "LogTest\\(\\d+\\) message\n"},
        {0x1F & ~LOG_TO_CONSOLE, time + "3 LogTest\\(\\d+\\) message\n"},
    };
    for (const Case& c : cases)
    {
        Clear();
        LogSetFlags(c.flags);
        QLOG(3) << "message";
        EXPECT_TRUE(std::regex_match(Logged(), std::regex(c.pattern))) << c.flags << ": " << Logged();
    }

    // Hours, minutes, seconds and milliseconds of the local time, then the source and line.
    Clear();
    LogSetFlags(LOG_TO_FILE | LOG_TIME | LOG_LEVEL | LOG_SOURCE);
    // LogEnd adds no newline, so the text brings its own; QLOG adds one by itself.
    LogRecord& record = LogBegin(2, "QuillonApp", 65);
    record << "CQuillonApp start" << '\n';
    LogEnd(record);
    std::smatch parts;
    // The match results point into this string, so it must be a named variable that outlives them.
    const std::string line = Logged();
    ASSERT_TRUE(std::regex_match(line, parts,
                                 std::regex("(\\d{2}):(\\d{2}):(\\d{2}):(\\d{3}) 2 QuillonApp\\(65\\) "
                                            "CQuillonApp start\n")));
    // The pattern alone would accept 99 in each place. The seconds may reach 60 for a leap second.
    EXPECT_LT(std::stoi(parts[1]), 24);
    EXPECT_LT(std::stoi(parts[2]), 60);
    EXPECT_LT(std::stoi(parts[3]), 61);

    Clear();
    LogSetFlags(LOG_TO_FILE | LOG_SOURCE);
    // A null source name is written as NULL and does not crash.
    LogEnd(LogBegin(2, nullptr, 7) << "x");
    EXPECT_EQ(Logged(), "NULL(7) x");
}

TEST_F(LogTest, ConsoleAndFileOutputs)
{
    struct Case
    {
        int flags;
        bool console;
        bool file;
    } cases[] = {{LOG_TO_FILE, false, true},
                 {LOG_TO_CONSOLE, true, false},
                 {LOG_TO_FILE | LOG_TO_CONSOLE, true, true},
                 {0, false, false}};
    for (const Case& c : cases)
    {
        Clear();
        LogSetFlags(c.flags);
        // Reading the captured text ends the capture, so each case starts its own.
        testing::internal::CaptureStdout();
        QLOG(2) << "both";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console ? "both\n" : "") << c.flags;
        EXPECT_EQ(Logged(), c.file ? "both\n" : "") << c.flags;
    }
}

TEST_F(LogTest, ValuesAppendInTheirFormats)
{
    // A null pointer of the text type, so that it reaches the overload for C strings, which has to
    // print NULL.
    const char* nullText = nullptr;
    struct Case
    {
        // Each case is a function because the values differ in type; it runs only after the file
        // has been cleared. The casts in the short row pick the overloads for those types, and the
        // long row expects a 64-bit long.
        std::function<void()> statement;
        const char* expected;
    } cases[] = {
        {[] { QLOG(2) << 'c'; }, "c\n"},
        {[] { QLOG(2) << true << ' ' << false; }, "true false\n"},
        {[] { QLOG(2) << static_cast<short>(-32768) << ' ' << static_cast<unsigned short>(65535); },
         "-32768 65535\n"},
        {[] { QLOG(2) << INT_MIN << ' ' << UINT_MAX; }, "-2147483648 4294967295\n"},
        {[] { QLOG(2) << LONG_MIN << ' ' << ULONG_MAX; }, "-9223372036854775808 18446744073709551615\n"},
        {[] { QLOG(2) << LLONG_MIN << ' ' << ULLONG_MAX; }, "-9223372036854775808 18446744073709551615\n"},
        {[] { QLOG(2) << 1.5f << ' ' << -0.25; }, "1.500000 -0.250000\n"},
        {[nullText] { QLOG(2) << "text " << nullText; }, "text NULL\n"},
        {[] {
             QLOG(2) << QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87") << QByteArray("|bytes|")
                     << std::string("std");
         },
         "\xE4\xB8\xAD\xE6\x96\x87|bytes|std\n"},
        {[]
         {
             QLOG(2) << "CQuillonMainWindow::ShowLoading: "
                     << "\nText" << QString("Loading");
         },
         "CQuillonMainWindow::ShowLoading: \nTextLoading\n"},
    };
    for (const Case& c : cases)
    {
        Clear();
        c.statement();
        EXPECT_EQ(Logged(), c.expected);
    }

    // The widest "%f" there is arrives whole.
    Clear();
    QLOG(2) << 1e308;
    // 1e308 takes 309 digits, a point and 6 decimals, 316 characters in all, so 400 leaves room
    // for the newline and the zero.
    char widest[400];
    snprintf(widest, sizeof(widest), "%f\n", 1e308);
    EXPECT_EQ(Logged(), widest);
}

TEST_F(LogTest, FilePathsThatAreNotUsed)
{
    // One character is "no file"; a null path keeps the previous file; an over-long path is
    // refused rather than cut to some other file.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    // The working directory is now the test's own folder, so a file wrongly made from this name
    // would show up there.
    LogSetFile("x");
    QLOG(2) << "nowhere";
    EXPECT_NE(access((m_dir + "/x").c_str(), F_OK), 0);

    // A usable path is set again first, because "x" had switched the file off and null keeps
    // whatever was set before.
    LogSetFile(m_file.c_str());
    LogSetFile(nullptr);
    QLOG(2) << "kept";
    const std::string tooLong = m_dir + "/" + std::string(600, 'a');
    LogSetFile(tooLong.c_str());
    QLOG(2) << "still kept";
    EXPECT_EQ(Logged(), "kept\nstill kept\n");

    // A file that cannot be opened drops the line silently.
    LogSetFile((m_dir + "/missing/folder/log.txt").c_str());
    QLOG(2) << "dropped";
    LogSetFile(m_file.c_str());
    // Shows that a failed opening does not disable the log: the next usable path works again.
    QLOG(2) << "after";
    EXPECT_EQ(Logged(), "kept\nstill kept\nafter\n");
    // TearDown deletes the folder, and later tests should not run inside a deleted directory.
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(LogTest, OverLongLineIsCutAndEnded)
{
    LogSetFlags(LOG_TO_FILE | LOG_LEVEL);
    const std::string huge(50000, 'x');
    QLOG(2) << huge.c_str() << "tail";
    QLOG(2) << "next";
    const std::string logged = Logged();
    const size_t end = logged.find('\n');
    ASSERT_NE(end, std::string::npos);
    // The prefix "2 " takes 2 bytes, the x's fill 40956 and the newline takes the last, which
    // makes 40959. The newline keeps its place even when the text is cut, so the next line starts
    // cleanly.
    EXPECT_EQ(end + 1, 40959u); // the whole buffer but its terminating zero
    EXPECT_EQ(logged.compare(0, 2, "2 "), 0);
    EXPECT_EQ(logged.substr(end + 1), "2 next\n");

    // The cut never splits a UTF-8 character.
    Clear();
    LogSetFlags(LOG_TO_FILE);
    // Of the 40958 bytes before the newline, this leaves one free. The three-byte character does
    // not fit and is dropped whole. "more" is dropped too, although its first letter would fit:
    // after a cut nothing further is added.
    const std::string almost(40957, 'a');
    QLOG(2) << almost.c_str() << "\xE4\xB8\xAD"
            << "more";
    const std::string cut = Logged();
    EXPECT_EQ(cut, almost + "\n");
}

TEST_F(LogTest, LinesOfTwoThreadsNeverInterleave)
{
    LogSetFlags(LOG_TO_FILE | LOG_TIME | LOG_LEVEL | LOG_SOURCE);
    const int kLines = 1500;
    auto writer = [](char fill)
    {
        // Long runs of one letter make a mix of the two threads visible.
        const std::string text(300, fill);
        for (int i = 0; i < kLines; ++i)
        {
            QLOG(2) << text.c_str() << " " << i;
        }
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();

    std::istringstream lines(Logged());
    // Demands 300 of the same letter, so a line with parts from both threads does not match.
    const std::regex whole("\\d{2}:\\d{2}:\\d{2}:\\d{3} 2 LogTest\\(\\d+\\) (a{300}|b{300}) \\d+");
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
        ++count;
    }
    // With 1500 lines from each thread, 3000 must arrive: none may be lost either.
    EXPECT_EQ(count, 2 * kLines);
}

TEST_F(LogTest, LockIsReentrantForItsOwner)
{
    // Setting the file takes the lock too; the owner of the line may do it without a deadlock.
    LogRecord& record = LogBegin(2, "LogTest", 1);
    // With a lock that its owner cannot take twice, the test would hang here and not fail. The
    // line already begun must survive the call.
    LogSetFile(m_file.c_str());
    record << "same thread\n";
    LogEnd(record);
    EXPECT_EQ(Logged(), "same thread\n");
}
