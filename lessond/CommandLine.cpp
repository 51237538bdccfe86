/*
 * Turns the program's arguments into SOptions and produces the help text, both from one table, so
 * a new option is normally just a new row. ParseCommandLine builds getopt_long's list from the
 * rows, and for each option it meets it checks the whole name, runs the row's check on the value
 * and lets the row store it. Rules that involve several options are tested after the loop, so
 * their order on the command line does not matter. The options are filled in as parsing goes, so
 * they are complete only when the result is kRun.
 */
#include "CommandLine.h"

#include "AccountStore.h"

#include <getopt.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace lessond
{
namespace
{
// The version is part of the installer's address, so it keeps to characters that need no escaping.
bool IsVersionText(const std::string& value)
{
    return !value.empty() && value.size() <= 32 &&
           value.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._-") ==
               std::string::npos;
}

// A whole decimal number, not negative.
bool IsCount(const std::string& value)
{
    char* end = nullptr;
    const long long n = std::strtoll(value.c_str(), &end, 10);
    // The empty test is needed because strtoll stops at once on an empty text, where *end is
    // already the terminator. "12x" fails because end points at the x. A number too large for the
    // type comes back as the largest value, so an option with an upper limit still refuses it.
    return !value.empty() && *end == '\0' && n >= 0;
}

// Checks nothing itself and gives 0 for text that is no number, so IsCount has to pass first, as
// in the rows below.
int64_t Count(const std::string& value)
{
    return std::strtoll(value.c_str(), nullptr, 10);
}

// scheme:host[:port][?query], without a credential in it (those come from the secret).
bool IsServerAddress(const std::string& value, const char* scheme)
{
    // The colon belongs to the prefix, and something must follow it: "stun:" alone is refused.
    // Beyond the prefix only forbidden characters are looked for; host and port are not examined.
    const std::string prefix = std::string(scheme) + ":";
    return value.rfind(prefix, 0) == 0 && value.size() > prefix.size() &&
           value.find('@') == std::string::npos && value.find_first_of(" ,\t") == std::string::npos;
}

bool IsStunAddress(const std::string& value)
{
    return IsServerAddress(value, "stun");
}

// "turns:host" does not begin with "turn:", so each scheme needs its own test.
bool IsTurnAddress(const std::string& value)
{
    return IsServerAddress(value, "turn") || IsServerAddress(value, "turns");
}

// One option. The row's position in the table is the number getopt_long answers with. The two
// functions are plain pointers, so the lambdas in the table cannot capture anything.
struct SOptionRow
{
    // Without the leading dashes, as getopt_long wants it; Spelling adds them for the help.
    const char* name;
    // What the value is, for the help; null for an option without one.
    const char* valueName;
    const char* meaning;
    // Null: any value will do.
    bool (*valid)(const std::string& value);
    // Called only once valid has accepted the value; the value is empty for an option that takes
    // none.
    void (*apply)(const std::string& value, SOptions& o);
};

// An option's value.
using Arg = const std::string&;

// The rows are also the help's lines, in this order. Defaults appear here only as text and no row
// sets one. A repeated option overwrites its earlier value, except media-turn, which adds to a
// list. The installer and secret file paths are made absolute, so they still hold if the working
// directory changes.
const SOptionRow kOptions[] = {
    {"db", "FILE", "database file (default DATA/lessond.db)", nullptr, [](Arg v, SOptions& o) { o.sDb = v; }},
    {"data", "DIR", "packages and log folder, DATA (default ./lessond-data)", nullptr,
     [](Arg v, SOptions& o) { o.sData = v; }},
    {"bind", "ADDR", "address to listen on (default 127.0.0.1)", nullptr,
     [](Arg v, SOptions& o) { o.service.sBind = v; }},
    {"port", "N", "port, 0 takes any free port (default 0)",
     [](Arg v) { return IsCount(v) && Count(v) <= 65535; },
     [](Arg v, SOptions& o) { o.service.nPort = static_cast<int>(Count(v)); }},
    {"cert", "FILE", "PEM certificate: serve HTTPS (with --key)", nullptr,
     [](Arg v, SOptions& o) { o.service.sCertFile = v; }},
    {"key", "FILE", "PEM private key of the --cert certificate", nullptr,
     [](Arg v, SOptions& o) { o.service.sKeyFile = v; }},
    {"public-url", "URL", "address handed to clients (default scheme://bind:port)", nullptr,
     [](Arg v, SOptions& o) { o.service.sPublicUrl = v; }},
    {"courseware", "DIR", "folder holding mainCourse/ (default: beside the program)", nullptr,
     [](Arg v, SOptions& o) { o.sCourseware = v; }},
    {"seed", "demo", "create the demo student and teacher, schedule the course from now",
     [](Arg v) { return v == "demo"; }, [](Arg v, SOptions& o) { o.sSeed = v; }},
    {"demo-phone", "P", "demo student's phone, 11 digits from 1 (default 13800138000)", IsValidPhone,
     [](Arg v, SOptions& o) { o.sDemoPhone = v; }},
    {"demo-password", "W", "demo student's password, 6 to 32 characters (default demo1234)", IsValidPassword,
     [](Arg v, SOptions& o) { o.sDemoPassword = v; }},
    {"teacher-account", "A", "demo teacher's account (default teacher)", [](Arg v) { return !v.empty(); },
     [](Arg v, SOptions& o) { o.sTeacherAccount = v; }},
    {"teacher-password", "W", "demo teacher's password, 6 to 32 characters (default teach1234)",
     IsValidPassword, [](Arg v, SOptions& o) { o.sTeacherPassword = v; }},
    {"teacher-secret", "S", "teacher console secret, 8 characters or more (default: random, printed)",
     [](Arg v) { return v.size() >= 8; }, [](Arg v, SOptions& o) { o.service.sTeacherSecret = v; }},
    {"client-version", "V", "version the update check reports (default 2.1.3.2)", IsVersionText,
     [](Arg v, SOptions& o) { o.service.sClientVersion = v; }},
    {"installer", "FILE", "file served at the update check's download address",
     [](Arg v) { return fs::is_regular_file(v); },
     [](Arg v, SOptions& o) { o.service.sInstallerFile = fs::absolute(v).string(); }},
    {"code-interval-ms", "N", "minimum time between codes for one phone (default 30000)", IsCount,
     [](Arg v, SOptions& o) { o.nCodeIntervalMs = Count(v); }},
    {"code-lifetime-ms", "N", "how long a code stays valid (default 300000)", IsCount,
     [](Arg v, SOptions& o) { o.nCodeLifetimeMs = Count(v); }},
    {"disconnect-ms", "N", "a student unheard this long shows offline (default 60000)",
     [](Arg v) { return IsCount(v) && Count(v) > 0; },
     [](Arg v, SOptions& o) { o.nDisconnectMs = Count(v); }},
    {"threads", "N", "request threads, 2 to 512 (default 32)",
     [](Arg v) { return IsCount(v) && Count(v) >= 2 && Count(v) <= 512; },
     [](Arg v, SOptions& o) { o.service.nThreads = static_cast<int>(Count(v)); }},
    {"log-max-bytes", "N", "log file size before it rotates, 4096 or more (3 kept; default 8 MiB)",
     [](Arg v) { return IsCount(v) && Count(v) >= 4096; },
     [](Arg v, SOptions& o) { o.nLogMaxBytes = Count(v); }},
    {"media-server", nullptr, "run the lessons' media server (in a private network namespace; see README.md)",
     nullptr, [](Arg, SOptions& o) { o.bMediaServer = true; }},
    {"media-stun", "ADDR", "STUN server handed to clients, stun:host:port", IsStunAddress,
     [](Arg v, SOptions& o) { o.sMediaStun = v; }},
    {"media-turn", "ADDR",
     "TURN server handed to clients (repeatable): turn:host:port?transport=udp|tcp or turns:host:port",
     IsTurnAddress, [](Arg v, SOptions& o) { o.mediaTurn.push_back(v); }},
    {"media-turn-secret-file", "FILE",
     "the TURN servers' shared secret: clients get credentials made with it",
     [](Arg v) { return fs::is_regular_file(v); },
     [](Arg v, SOptions& o) { o.sMediaTurnSecretFile = fs::absolute(v).string(); }},
    {"media-relay-only", nullptr, "clients send media only through a TURN server", nullptr,
     [](Arg, SOptions& o) { o.bMediaRelayOnly = true; }},
};
// Indexes share one number range with getopt_long's own answers: ':' is 58, '?' is 63 and 'h' is
// 104. The table must therefore stay at 58 rows or fewer, or an option's index would be taken for
// a missing value.
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];
// getopt_long's answer for --help; the table's options answer their index.
constexpr int kHelp = 'h';

std::string Spelling(const SOptionRow& row)
{
    return std::string("--") + row.name + (row.valueName ? std::string(" ") + row.valueName : "");
}
} // namespace

EParse ParseCommandLine(int argc, char** argv, SOptions* pOptions, std::string* pError)
{
    std::vector<option> longOptions;
    for (int i = 0; i < kOptionCount; ++i)
    {
        // With a null flag getopt_long returns the last field, here the row's index.
        longOptions.push_back(
            {kOptions[i].name, kOptions[i].valueName ? required_argument : no_argument, nullptr, i});
    }
    longOptions.push_back({"help", no_argument, nullptr, kHelp});
    // getopt_long finds the end of the list by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // "+": stop at the first word that is no option (it is refused below); ":": tell a
    // missing value from an unknown option.
    opterr = 0;
    for (;;)
    {
        // Taken before the call, which moves optind past the option and its value; argv[at] is
        // then still the word as typed.
        const int at = optind;
        const int c = getopt_long(argc, argv, "+:h", longOptions.data(), nullptr);
        if (c == -1)
        {
            break;
        }
        // Ends the parse at once, so whatever follows the help option is not checked.
        if (c == kHelp)
        {
            return EParse::kHelp;
        }
        // The option getopt_long matched, also for a missing or unwanted value. It takes a unique
        // beginning of a name too; only whole names count, so that a script's short form does not
        // change meaning when an option is added.
        const int matched = c == ':' || c == '?' ? optopt : c;
        const std::string word = at < argc ? argv[at] : "";
        // Cuts off an attached value: "--port=80" becomes "--port". Without an equals sign find
        // gives npos and the whole word is kept.
        const std::string typed = word.substr(0, word.find('='));
        // The name must be compared as well as the range. For an unknown long option glibc sets
        // optopt to 0, which is also the index of --db, so "--bogus" is told apart only by its
        // spelling.
        if (matched < 0 || matched >= kOptionCount || typed != std::string("--") + kOptions[matched].name)
        {
            *pError = "unknown option " + typed;
            return EParse::kError;
        }
        const SOptionRow& row = kOptions[matched];
        // The name is known to be right by now, so ':' means its value is missing and '?' that one
        // was attached to an option without any, as in "--media-server=1".
        if (c == ':' || c == '?')
        {
            *pError = typed + (c == ':' ? " needs a value" : " takes no value");
            return EParse::kError;
        }
        // optarg is null for an option without a value.
        const std::string value = optarg ? optarg : "";
        if (row.valid && !row.valid(value))
        {
            *pError = "bad value for " + typed + ": " + value;
            return EParse::kError;
        }
        row.apply(value, *pOptions);
    }
    // Parsing stops at the first word that is no option, so "--port 80 extra" ends up here with
    // "extra".
    if (optind < argc)
    {
        *pError = "unexpected argument " + std::string(argv[optind]);
        return EParse::kError;
    }
    // Comparing the two empty() results is true when exactly one of the options was given.
    if (pOptions->service.sCertFile.empty() != pOptions->service.sKeyFile.empty())
    {
        *pError = "--cert and --key go together";
        return EParse::kError;
    }
    const SOptions& o = *pOptions;
    // The secret file is not in this test, but given alone it fails the next one, which wants a
    // TURN server with it.
    if (!o.bMediaServer && (!o.sMediaStun.empty() || !o.mediaTurn.empty() || o.bMediaRelayOnly))
    {
        *pError = "--media-stun, --media-turn and --media-relay-only need --media-server";
        return EParse::kError;
    }
    if (o.mediaTurn.empty() != o.sMediaTurnSecretFile.empty())
    {
        *pError = "--media-turn and --media-turn-secret-file go together";
        return EParse::kError;
    }
    // Clients told to use only a relay would have no way to send media without one.
    if (o.bMediaRelayOnly && o.mediaTurn.empty())
    {
        *pError = "--media-relay-only needs a --media-turn server";
        return EParse::kError;
    }
    return EParse::kRun;
}

std::string HelpText()
{
    // The widest spelling has to be known before any line is written, hence two passes over the
    // table. The longest is "--media-turn-secret-file FILE" with 29 characters.
    size_t width = 0;
    for (const SOptionRow& row : kOptions)
    {
        width = std::max(width, Spelling(row).size());
    }
    std::string text = "usage: lessond [options]\n"
                       "The local lesson service: accounts, the course and its packages, classrooms and\n"
                       "the teacher console, on loopback unless told otherwise. See README.md beside it.\n\n";
    // Pads each spelling to the width plus a gap of two: "--db FILE" has 9 characters and gets 22
    // spaces. The subtraction is unsigned, so a spelling longer than width + 2 would wrap to a
    // huge count.
    auto line = [&text, width](const std::string& spelling, const std::string& meaning)
    { text += "  " + spelling + std::string(width + 2 - spelling.size(), ' ') + meaning + "\n"; };
    for (const SOptionRow& row : kOptions)
    {
        line(Spelling(row), row.meaning);
    }
    // Help has no row in the table, so the width was not measured for it; its 10 characters fit
    // well within the 29.
    line("-h, --help", "this text");
    return text;
}
} // namespace lessond
