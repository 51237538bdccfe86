// Cost of log statements against the obvious peer: stdio opening, appending and closing the
// same line. Prints the time per statement and the ratios.
//
//     bench_log [lines]

#include "Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

// Reads the clock itself, so the call must directly follow the measured loop; work placed between
// them would be charged to the statements.
double nanosecondsPer(Clock::time_point start, long count)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
           static_cast<double>(count);
}

// The log statements stream these three pieces one by one and the peer joins them with %s%s%s, so
// both sides write the same text. The newline that begins kLabel makes each statement two lines of
// output.
const char kText[] = "CQuillonMainWindow::ShowLoading: ";
const char kLabel[] = "\nText";
const char kValue[] = "Loading the lesson map";

// The line a statement writes, formatted once for the stdio peer.
std::string sampleLine(int i)
{
    // The longest result is about 100 characters, so nothing is cut at 256. Time and source are
    // fixed text, so the peer reads no clock for them.
    char line[256];
    snprintf(line, sizeof(line), "09:05:03:042 2 LogBench(42) %s%s%s %d\n", kText, kLabel, kValue, i);
    return line;
}
} // namespace

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 20000;
    // Far more rounds than for the enabled statements, because one comparison is too short to time
    // over a small count.
    const long disabledCount = 20000000;
    // A writable array, since mkdtemp puts the chosen name in place of the X characters.
    char folder[] = "/tmp/quillon-bench-XXXXXX";
    if (!mkdtemp(folder))
    {
        return 1;
    }
    const std::string logPath = std::string(folder) + "/log.txt";
    const std::string peerPath = std::string(folder) + "/peer.txt";

    // Disabled statement: one comparison, nothing formatted, no lock.
    LogSetLevel(4);
    auto start = Clock::now();
    for (long i = 0; i < disabledCount; ++i)
    {
        QLOG(5) << kText << kLabel << kValue << static_cast<int>(i);
    }
    const double disabledNs = nanosecondsPer(start, disabledCount);

    // Enabled, to the file.
    LogSetLevel(5);
    // The file is named before the flags below send output to it.
    LogSetFile(logPath.c_str());
    LogSetFlags(LOG_TIME | LOG_LEVEL | LOG_SOURCE | LOG_TO_FILE);
    start = Clock::now();
    for (long i = 0; i < lines; ++i)
    {
        QLOG(2) << kText << kLabel << kValue << " " << static_cast<int>(i);
    }
    const double fileNs = nanosecondsPer(start, lines);

    start = Clock::now();
    for (long i = 0; i < lines; ++i)
    {
        // Formatted inside the timed loop, because the log statement has to format its line as
        // well.
        const std::string line = sampleLine(static_cast<int>(i));
        if (FILE* file = fopen(peerPath.c_str(), "a"))
        {
            fputs(line.c_str(), file);
            fclose(file);
        }
    }
    const double peerFileNs = nanosecondsPer(start, lines);

    // Enabled, to the console (standard output sent to /dev/null for both).
    fflush(stdout);
    // Keeps the real standard output for the dup2 that restores it below. The flush above comes
    // first, or text still buffered would end up in /dev/null.
    const int savedStdout = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    LogSetFlags(LOG_TIME | LOG_LEVEL | LOG_SOURCE | LOG_TO_CONSOLE);
    start = Clock::now();
    for (long i = 0; i < lines; ++i)
    {
        QLOG(2) << kText << kLabel << kValue << " " << static_cast<int>(i);
    }
    const double consoleNs = nanosecondsPer(start, lines);

    start = Clock::now();
    for (long i = 0; i < lines; ++i)
    {
        const std::string line = sampleLine(static_cast<int>(i));
        fputs(line.c_str(), stdout);
        fflush(stdout);
    }
    const double peerConsoleNs = nanosecondsPer(start, lines);
    // Must run before the restore, so that anything left in the buffer still goes to /dev/null and
    // not among the results.
    fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(devNull);
    close(savedStdout);

    printf("disabled statement:            %8.2f ns\n", disabledNs);
    // A ratio below 1 means the log is cheaper: 2000 ns against 4000 ns prints 0.50.
    printf("enabled, file:                 %8.0f ns   stdio open-append-close: %8.0f ns   ratio %.2f\n",
           fileNs, peerFileNs, fileNs / peerFileNs);
    printf("enabled, console:              %8.0f ns   stdio fputs+fflush:      %8.0f ns   ratio %.2f\n",
           consoleNs, peerConsoleNs, consoleNs / peerConsoleNs);
    printf("disabled statement vs stdio line: ratio %.6f\n", disabledNs / peerFileNs);

    unlink(logPath.c_str());
    unlink(peerPath.c_str());
    // rmdir removes only an empty folder, so both files are unlinked first.
    rmdir(folder);
    return 0;
}
