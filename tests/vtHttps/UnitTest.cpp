// The library's logic without a network: readings, error texts, credentials, settings file,
// download paths and progress texts.
#include "Download.h"
#include "Envelope.h"
#include "Redirect.h"
#include "Text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>

using namespace vtHttp;

namespace
{

// Put into output texts before a call; finding it afterwards proves that the reader did not
// assign.
const char kUnchanged[] = "<caller's text>";

// Creates the folder and returns its path, or an empty text on failure. mkdtemp fills in the X's
// in place, so the pattern has to be a writable array. The caller removes the folder.
std::string TempFolder()
{
    char pattern[] = "/tmp/vthttps-unit.XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? std::string(made) : std::string();
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Encoding works on the bytes of the UTF-8 text, so one Chinese character becomes three escapes.
// Hex digits are upper case, and a blank becomes %20, not "+".
TEST(Text, PercentEncodingKeepsUnreservedCharacters)
{
    const struct
    {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"13800138000", "13800138000"},
        {"abcXYZ-._~", "abcXYZ-._~"},
        {"a&b=c+d%e f", "a%26b%3Dc%2Bd%25e%20f"},
        {"中", "%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PercentEncode(c.value), c.encoded) << c.value;
    }
}

// Converts to UTF-8 and back, and measures length in UTF-16 units, the unit in which the download
// paths are limited.
TEST(Text, WideAndUtf8RoundTrip)
{
    const std::wstring wide = L"课件/2_5_13.zip \U0001F600";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
    // The text has 15 wide characters here, where wchar_t holds a whole code point, and therefore
    // 16 units.
    EXPECT_EQ(Utf16Length(wide), wide.size() + 1); // the emoji takes two UTF-16 units
    // A byte that cannot occur in UTF-8 becomes the replacement character instead of failing the
    // conversion or being dropped.
    EXPECT_EQ(Utf8ToWide("a\xFF"), std::wstring(L"a\xFFFD"));
}

// One object's table, last tips text and reader.
struct SReaderState
{
    // The reader works on the tips and the table of this struct, which are therefore declared
    // before it and exist when it is constructed. Filling the table afterwards is enough, since
    // nothing is read before the body has run.
    explicit SReaderState(const SFlavour& flavourOfObject)
        : flavour(flavourOfObject), reader(flavourOfObject, tips, table)
    {
        InitErrorTable(flavour, table);
    }
    // Looks a code up as the object's error message would: the table's row, or the general text of
    // the flavour.
    std::string Text(int code) const { return ErrorText(flavour, table, code); }

    // Only a reference, so the flavour has to outlive the state; the tests pass the library's
    // constants.
    const SFlavour& flavour;
    std::string tips;
    ErrorTextMap table;
    CVTEnvelopeReader reader;
};

// Selects the reader method for a row. The four differ in what they demand of the payload once the
// code is 0.
enum class EReading
{
    // Looks at the code alone and hands out no text.
    Status,
    // Tolerates a payload that is absent or not an object: the result is 0 and the caller's text
    // stays.
    Result,
    // Answers the same situation with -5003.
    Strict,
    // Asks in addition for a userId that is a 32-bit integer and for the flavour's token as a
    // string.
    Login,
};

// An absent code counts as 0, while one that is no number or does not fit, such as 4294967296 (2
// to the power of 32), makes the whole body unreadable. A code other than 0 wins over any payload.
// Payloads are handed out with sorted member names and a line feed, and Chinese characters stay
// unescaped.
TEST(Envelope, ReadingsOfStudentBodies)
{
    // The 2000 open brackets have to end in -5001 like any other damaged body, without an
    // exception or a crash. The userId 2147483648 is one more than a signed 32-bit integer can
    // hold.
    const struct
    {
        const char* situation;
        EReading reading;
        std::string body;
        int result;
        std::string out;
    } cases[] = {
        {"success", EReading::Status, R"({"code":0})", 0, kUnchanged},
        {"body without code", EReading::Status, R"({"result":{}})", 0, kUnchanged},
        {"comments are allowed", EReading::Status, "/* ok */ {\"code\":0}", 0, kUnchanged},
        {"service error", EReading::Status, R"({"code":400010003})", 400010003, kUnchanged},
        {"html page", EReading::Status, "<html>502</html>", -5001, kUnchanged},
        {"code not a number", EReading::Status, R"({"code":"12"})", -5001, kUnchanged},
        {"code out of range", EReading::Status, R"({"code":4294967296})", -5001, kUnchanged},
        {"empty body", EReading::Status, "", -5001, kUnchanged},
        {"nesting beyond the reader's limit", EReading::Strict, "{\"result\":" + std::string(2000, '['),
         -5001, kUnchanged},
        {"profile", EReading::Result, R"({"code":0,"result":{"studentInfo":{"nickName":"Amy","age":7}}})", 0,
         "{\"studentInfo\":{\"age\":7,\"nickName\":\"Amy\"}}\n"},
        {"profile without result", EReading::Result, R"({"code":0})", 0, kUnchanged},
        {"profile with array result", EReading::Result, R"({"code":0,"result":[1]})", 0, kUnchanged},
        {"profile failure", EReading::Result, R"({"code":5,"result":{"a":1}})", 5, kUnchanged},
        {"course list", EReading::Strict, R"({"result":{"b":1,"a":"小明"},"code":0})", 0,
         "{\"a\":\"小明\",\"b\":1}\n"},
        {"course list without result", EReading::Strict, R"({"code":0})", -5003, kUnchanged},
        {"course list with string result", EReading::Strict, R"({"code":0,"result":"x"})", -5003, kUnchanged},
        {"course list failure", EReading::Strict, R"({"code":9})", 9, kUnchanged},
        {"login", EReading::Login,
         R"({"code":0,"result":{"userId":12,"passToken":"t0k","zeta":[1,2],"age":3}})", 0,
         "{\"age\":3,\"passToken\":\"t0k\",\"userId\":12,\"zeta\":[1,2]}\n"},
        {"login userId as string", EReading::Login, R"({"code":0,"result":{"userId":"12","passToken":"t"}})",
         -5003, kUnchanged},
        {"login userId beyond 32 bits", EReading::Login,
         R"({"code":0,"result":{"userId":2147483648,"passToken":"t"}})", -5003, kUnchanged},
        {"login token not a string", EReading::Login, R"({"code":0,"result":{"userId":1,"passToken":5}})",
         -5003, kUnchanged},
        {"login without result", EReading::Login, R"({"code":0})", -5003, kUnchanged},
        {"login failure", EReading::Login, R"({"code":401,"result":{"tips_message":"bad|x"}})", 401,
         kUnchanged},
    };
    for (const auto& c : cases)
    {
        // A new state for every row, so that messages learned from one body cannot influence the
        // next.
        SReaderState state(kStudentFlavour);
        CVTEnvelopeReader& reader = state.reader;
        std::string out = kUnchanged;
        int result = 0;
        switch (c.reading)
        {
        case EReading::Status:
            result = reader.ParseStatus(c.body);
            break;
        case EReading::Result:
            result = reader.ParseResult(c.body, out);
            break;
        case EReading::Strict:
            result = reader.ParseResultStrict(c.body, out);
            break;
        case EReading::Login:
            result = reader.ParseLogin(c.body, out);
            break;
        }
        // Checked together with the text: a failing reading must leave the caller's text
        // untouched.
        EXPECT_EQ(result, c.result) << c.situation;
        EXPECT_EQ(out, c.out) << c.situation;
    }
}

// Codes with a row give the fixed text of the flavour, others the general text with the number,
// sign included. The wording is compared byte for byte, including its spelling and the full-width
// punctuation.
TEST(Envelope, InitialTextsAndFallback)
{
    const struct
    {
        const SFlavour* flavour;
        int code;
        const char* text;
    } cases[] = {
        {&kStudentFlavour, 0, "成功"},
        {&kStudentFlavour, -5001, "http返回信息内容解析失败，response不是json"},
        {&kStudentFlavour, -5002, "用户未登录"},
        {&kStudentFlavour, -5003, "未知错误：登录接口返回信息不完整"},
        {&kStudentFlavour, 7, "未知错误, code:[7]"},
        {&kStudentFlavour, -7, "未知错误, code:[-7]"},
        {&kTeacherFlavour, 0, "success"},
        {&kTeacherFlavour, -5001, "http error，response is not a json"},
        {&kTeacherFlavour, -5002, "invalid login info"},
        {&kTeacherFlavour, -5003, "unknow error：invalid json key"},
        {&kTeacherFlavour, 28, "Unknow error code:[28]"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(SReaderState(*c.flavour).Text(c.code), c.text) << c.code;
    }
}

// One state lives through the whole test, because the order matters: each step relies on the rows
// and the tips text left by the steps before.
TEST(Envelope, StudentMessagesGrowTheTable)
{
    SReaderState state(kStudentFlavour);
    CVTEnvelopeReader& reader = state.reader;

    EXPECT_EQ(reader.ParseStatus(R"({"code":400010003,"result":{"tips_message":"验证码错误|code wrong"}})"),
              400010003);
    EXPECT_EQ(state.Text(400010003), "验证码错误");
    // The whole message is kept as the tips text; only the table gets the part chosen for the
    // flavour.
    EXPECT_EQ(state.tips, "验证码错误|code wrong");

    // A later message for the same code replaces the row; one without "|" is kept whole.
    std::string out;
    // The reading with a payload learns messages in the same way as the plain status reading.
    EXPECT_EQ(reader.ParseResultStrict(R"({"code":400010003,"result":{"tips_message":"C"}})", out),
              400010003);
    EXPECT_EQ(state.Text(400010003), "C");

    // An error without a message adds no row; a tips_message that is not a string is ignored.
    EXPECT_EQ(reader.ParseStatus(R"({"code":12})"), 12);
    // Here the message is an object, which has to be passed over without disturbing the returned
    // code.
    EXPECT_EQ(reader.ParseStatus(R"({"code":13,"result":{"tips_message":{"a":1}}})"), 13);
    EXPECT_EQ(state.Text(12), "未知错误, code:[12]");
    EXPECT_EQ(state.Text(13), "未知错误, code:[13]");

    // A successful payload reading empties the last tips text; the table keeps its rows.
    EXPECT_EQ(reader.ParseResultStrict(R"({"code":0,"result":{}})", out), 0);
    EXPECT_EQ(state.tips, "");
    EXPECT_EQ(state.Text(400010003), "C");
}

// The cut is made at the first bar only, so "A|B|C" yields "B|C". Without a bar the whole message
// is used, as on the student's side.
TEST(Envelope, TeacherKeepsTheTextAfterTheBar)
{
    SReaderState state(kTeacherFlavour);
    CVTEnvelopeReader& reader = state.reader;

    EXPECT_EQ(reader.ParseStatus(R"({"code":400,"result":{"tips_message":"A|B|C"}})"), 400);
    EXPECT_EQ(state.Text(400), "B|C");
    EXPECT_EQ(state.tips, "A|B|C");
    EXPECT_EQ(reader.ParseStatus(R"({"code":400,"result":{"tips_message":"whole"}})"), 400);
    EXPECT_EQ(state.Text(400), "whole");

    std::string out = kUnchanged;
    // The payload has the student's token name, which does not count for a teacher.
    EXPECT_EQ(reader.ParseLogin(R"({"code":0,"result":{"userId":3,"passToken":"t"}})", out), -5003);
    EXPECT_EQ(reader.ParseLogin(R"({"code":0,"result":{"userId":3,"serviceToken":"s"}})", out), 0);
    EXPECT_EQ(out, "{\"serviceToken\":\"s\",\"userId\":3}\n");
}

// Text that is not JSON gives -5001 with or without the member test. JSON of the wrong shape, such
// as "[1,2]", gives -5002 when the members are tested. The token's name depends on the flavour, so
// a passToken does not sign in a teacher.
TEST(Envelope, CredentialsAndCookies)
{
    const struct
    {
        const char* userInfo;
        const SFlavour* flavour;
        // True for ordinary calls, which need a userId and a token; false for sign-out, which
        // makes do with what it finds.
        bool testMembers;
        int result;
        const char* cookies;
    } cases[] = {
        {R"({"userId":12,"passToken":"t0k","name":"x"})", &kStudentFlavour, true, 0,
         "userId=12; passToken=t0k"},
        {"{}", &kStudentFlavour, true, -5002, ""},
        {R"({"userId":12})", &kStudentFlavour, true, -5002, ""},
        {"not json", &kStudentFlavour, true, -5001, ""},
        {"not json", &kStudentFlavour, false, -5001, ""},
        {"[1,2]", &kStudentFlavour, true, -5002, ""},
        // Sign-out sends whatever is there, missing members as empty values.
        {"{}", &kStudentFlavour, false, 0, "userId=; passToken="},
        {R"({"userId":"7","passToken":null})", &kStudentFlavour, false, 0, "userId=7; passToken="},
        {R"({"userId":5,"serviceToken":"s"})", &kTeacherFlavour, true, 0, "userId=5; serviceToken=s"},
        {R"({"userId":5,"passToken":"p"})", &kTeacherFlavour, true, -5002, ""},
    };
    for (const auto& c : cases)
    {
        Json::Value credentials;
        EXPECT_EQ(MakeCredentials(*c.flavour, c.userInfo, c.testMembers, credentials), c.result)
            << c.userInfo;
        // Refused user information yields no credentials, so there is no cookie line to compare.
        if (c.result == 0)
        {
            EXPECT_EQ(CookieHeader(*c.flavour, credentials), c.cookies) << c.userInfo;
        }
    }
}

// The name comes from the caller or else from the URL, after its last slash or backslash. Without
// a folder, the program's download folder is used, with a subfolder called after the URL's name.
// Names that are empty, "..", or contain a separator are refused.
TEST(DownloadPaths, TargetAndTemporaryFile)
{
    // Ends with a slash, because the download folder's name is appended directly.
    const std::string program = "/opt/quillon/";
    const struct
    {
        const char* situation;
        std::string url;
        std::wstring folder;
        std::wstring fileName;
        // Doubles as the expected verdict: a row with an empty target has to be refused.
        std::string target; // empty: refused
    } cases[] = {
        {"folder and name", "https://cdn.example/pkg/abc.zip", L"/data/courses", L"2_5_13.zip",
         "/data/courses/2_5_13.zip"},
        {"trailing separator", "https://cdn.example/pkg/abc.zip", L"/data/courses/", L"2_5_13.zip",
         "/data/courses/2_5_13.zip"},
        {"name from the URL", "https://cdn.example/pkg/p.zip", L"/data/courses", L"", "/data/courses/p.zip"},
        {"backslash splits the URL", "https://cdn.example/pkg\\q.zip", L"/d", L"", "/d/q.zip"},
        {"query stays in the name", "https://cdn.example/p.zip?v=2", L"/d", L"", "/d/p.zip?v=2"},
        {"program's download folder", "https://cdn.example/pkg/p.zip", L"", L"",
         "/opt/quillon/download/p.zip/p.zip"},
        {"download folder, own name", "https://cdn.example/pkg/p.zip", L"", L"x.zip",
         "/opt/quillon/download/p.zip/x.zip"},
        {"wide characters", "https://cdn.example/a.zip", L"/数据/课程", L"课.zip", "/数据/课程/课.zip"},
        {"URL without a name", "https://cdn.example/pkg/", L"/d", L"", ""},
        {"name climbing out", "https://cdn.example/a.zip", L"/d", L"..", ""},
        {"name with a separator", "https://cdn.example/a.zip", L"/d", L"../x.zip", ""},
        {"URL name climbing out", "https://cdn.example/..", L"", L"", ""},
        {"folder over the limit", "https://cdn.example/a.zip", L"/" + std::wstring(259, L'f'), L"a.zip", ""},
        // 1 + 250 + 1 + 3 + 4 = 259 units fits, one more does not.
        {"temporary path at the limit", "https://cdn.example/a.zip", L"/" + std::wstring(250, L'f'), L"a.b",
         "/" + std::string(250, 'f') + "/a.b"},
        {"temporary path over the limit", "https://cdn.example/a.zip", L"/" + std::wstring(250, L'f'),
         L"a.bc", ""},
    };
    for (const auto& c : cases)
    {
        SDownloadPaths paths;
        const bool made = MakeDownloadPaths(c.url, c.folder, c.fileName, program, paths);
        EXPECT_EQ(made, !c.target.empty()) << c.situation;
        if (made)
        {
            EXPECT_EQ(paths.target, c.target) << c.situation;
            EXPECT_EQ(paths.temporary, c.target + ".tmp") << c.situation;
            // This longer name does not count towards the limit: the row at the limit has a target
            // of 255 units, so this path has 266 and is still accepted.
            EXPECT_EQ(paths.resumeInfo, c.target + ".tmp.resume") << c.situation;
        }
    }
}

// Everything up to the last separator is created, over several levels; the last part is taken for
// a file name and left alone.
TEST(DownloadPaths, MissingFoldersAreCreated)
{
    const std::string root = TempFolder();
    CreateFoldersOf(root + "/data/courses/2_5_13.zip.tmp");
    EXPECT_TRUE(IsFolder(root + "/data"));
    EXPECT_TRUE(IsFolder(root + "/data/courses"));
    EXPECT_FALSE(IsFolder(root + "/data/courses/2_5_13.zip.tmp"));
    // From the inside out, since each folder has to be empty before it can be removed.
    rmdir((root + "/data/courses").c_str());
    rmdir((root + "/data").c_str());
    rmdir(root.c_str());
}

// A partial file can be continued only against a strong ETag or, failing that, a date, and only
// with a known length above 0. Otherwise nothing is kept and a later download has nothing to build
// on.
TEST(Resume, ValidatorKeptBesideThePartialFile)
{
    const char date[] = "Wed, 21 Oct 2026 07:28:00 GMT";
    const struct
    {
        const char* situation;
        std::string etag;
        std::string lastModified;
        int64_t length;
        // Two lines: the length, then the validator with its kind in front. A line break inside a
        // validator would add lines to this text, so such values are refused, and so is one of
        // about 300 characters.
        std::string kept; // the text beside the partial file; empty: nothing to continue against
    } cases[] = {
        {"strong ETag first", "\"v1\"", date, 300000, "length 300000\netag \"v1\"\n"},
        {"weak ETag: the date", "W/\"v1\"", date, 300000,
         std::string("length 300000\nlast-modified ") + date + "\n"},
        {"weak ETag alone", "W/\"v1\"", "", 300000, ""},
        {"no validator", "", "", 300000, ""},
        {"unknown length", "\"v1\"", "", -1, ""},
        {"empty file", "\"v1\"", "", 0, ""},
        {"line break in the ETag", "\"v1\r\nX-Evil: 1\"", "", 300000, ""},
        {"line break in the date", "", "Wed\r\nX-Evil: 1", 300000, ""},
        {"overlong ETag", "\"" + std::string(300, 'e') + "\"", "", 300000, ""},
    };
    for (const auto& c : cases)
    {
        SResumeInfo info;
        const bool made = MakeResumeInfo(c.etag, c.lastModified, c.length, info);
        EXPECT_EQ(made, !c.kept.empty()) << c.situation;
        if (made)
        {
            EXPECT_EQ(FormatResumeInfo(info), c.kept) << c.situation;
            SResumeInfo read;
            // Reading the text back has to give the same validator, kind and length, or a
            // continued download would be compared with the wrong file.
            ASSERT_TRUE(ParseResumeInfo(c.kept, read)) << c.situation;
            EXPECT_EQ(read.validator, info.validator) << c.situation;
            EXPECT_EQ(read.bEtag, info.bEtag) << c.situation;
            EXPECT_EQ(read.length, c.length) << c.situation;
        }
    }
    // A damaged or altered file continues nothing.
    for (const char* text : {"", "length 300000\n", "length x\netag \"v1\"\n", "length -5\netag \"v1\"\n",
                             "length 300000\netag W/\"v1\"\n", "length 300000\netag \"v1\"\nmore\n",
                             "length 300000\nsize \"v1\"\n", "length 300000\netag \"v\x01\"\n"})
    {
        SResumeInfo info;
        // The texts stand for a missing line, a bad or negative length, a weak ETag, an extra
        // line, an unknown kind and a control character.
        EXPECT_FALSE(ParseResumeInfo(text, info)) << text;
    }
}

// Positions count from 0 and the last one is included, so it has to stay below the total: "0-0/1"
// is a whole file of one byte, while "0-10/10" is impossible. An unknown total or trailing text is
// refused as well.
TEST(Resume, ContentRange)
{
    const struct
    {
        const char* value;
        bool read;
        int64_t first;
        int64_t last;
        int64_t total;
    } cases[] = {
        {"bytes 100000-299999/300000", true, 100000, 299999, 300000},
        {"bytes 0-0/1", true, 0, 0, 1},
        {"bytes 100000-299999/*", false, 0, 0, 0},
        {"bytes */300000", false, 0, 0, 0},
        {"bytes 5-4/10", false, 0, 0, 0},
        {"bytes 0-10/10", false, 0, 0, 0},
        {"bytes 1-2/3 trailing", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        int64_t first = 0;
        int64_t last = 0;
        int64_t total = 0;
        EXPECT_EQ(ParseContentRange(c.value, first, last, total), c.read) << c.value;
        // The numbers mean something only when the text was accepted.
        if (c.read)
        {
            EXPECT_EQ(first, c.first) << c.value;
            EXPECT_EQ(last, c.last) << c.value;
            EXPECT_EQ(total, c.total) << c.value;
        }
    }
}

// A unit is left only when the speed exceeds 1024 of it: 1024 is still "1024.00 B/s", and 1025
// becomes "1.00 KB/s". The remaining time is the missing bytes divided by the speed: 3725 * 1024
// bytes at 1024 per second give 01:02:05. Fractions are cut off, so 3.99 seconds show as 3.
TEST(Progress, Texts)
{
    const double mega = 1048576.0;
    const struct
    {
        double speed;
        double total;
        double now;
        const char* speedText;
        const char* remain;
        // Empty, like the remaining time, while the speed is 0, since there is nothing to divide
        // by.
        const char* percent;
    } cases[] = {
        {mega, 10 * mega, 5 * mega, "1024.00 KB/s", "00:00:05", "50"},
        {1.5 * mega, 10 * mega, 1 * mega, "1.50 MB/s", "00:00:06", "10"},
        {1024, 1024 * 3726.0, 1024, "1024.00 B/s", "01:02:05", "0"},
        {1025, 2050, 2050, "1.00 KB/s", "00:00:00", "100"},
        {mega, 2 * mega, mega, "1024.00 KB/s", "00:00:01", "50"},
        {1073741825.0, 4294967296.0, 0, "1.00 G/s", "00:00:03", "0"},
        {0, 1000, 10, "0.00 B/s", "", ""},
    };
    for (const auto& c : cases)
    {
        const SProgressTexts texts = FormatProgress(c.speed, c.total, c.now);
        EXPECT_EQ(texts.speed, c.speedText) << c.speed;
        EXPECT_EQ(texts.remainTime, c.remain) << c.speed;
        EXPECT_EQ(texts.percent, c.percent) << c.speed;
    }
}

// The scheme is judged first, so a step down to http is reported as such even when credentials
// make the origin matter too. Hosts are compared without regard to case, and port 443 equals no
// port for https.
TEST(Redirects, CredentialsStayAtTheOrigin)
{
    const char kOrigin[] = "https://api.example.com/quillon/x";
    const struct
    {
        // The leg that sent the redirect. It decides whether the scheme steps down, while the
        // origin is taken from the first request.
        const char* from;
        const char* to;
        // Whether the next leg would carry cookies or a form; only then does the origin count.
        bool credentials;
        ERedirect verdict;
    } cases[] = {
        {kOrigin, "https://api.example.com/other?a=1", true, ERedirect::Follow},
        {kOrigin, "https://API.Example.com:443/other", true, ERedirect::Follow},
        {kOrigin, "https://cdn.example.com/other", true, ERedirect::RefuseOrigin},
        {kOrigin, "https://api.example.com:8443/other", true, ERedirect::RefuseOrigin},
        {kOrigin, "https://cdn.example.com/other", false, ERedirect::Follow},
        {kOrigin, "http://api.example.com/other", true, ERedirect::RefuseScheme},
        {kOrigin, "http://api.example.com/other", false, ERedirect::RefuseScheme},
        {kOrigin, "ftp://api.example.com/other", false, ERedirect::RefuseScheme},
        {kOrigin, "not a url", false, ERedirect::RefuseScheme},
        // Once at https, a chain that began at http does not go back either.
        {"https://api.example.com/b", "http://api.example.com/c", false, ERedirect::RefuseScheme},
        // The origin is the request's, not the previous leg's.
        {"https://api.example.com/a", "https://api.example.com/b", true, ERedirect::Follow},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.verdict, JudgeRedirect(kOrigin, c.from, c.to, c.credentials)) << c.from << " -> " << c.to;
    }
    // Going up to https is another origin too: only a request without credentials follows it.
    EXPECT_EQ(ERedirect::RefuseOrigin, JudgeRedirect("http://a.example.com/", "http://a.example.com/",
                                                     "https://a.example.com/", true));
    EXPECT_EQ(ERedirect::Follow, JudgeRedirect("http://a.example.com/", "http://a.example.com/",
                                               "https://a.example.com/", false));
    // The schemes allowed along the way follow from the first URL: a start at https rules out
    // http, while a start at http may go up.
    EXPECT_STREQ("https", RedirectProtocolsFor("https://api.example.com/p.zip"));
    EXPECT_STREQ("http,https", RedirectProtocolsFor("http://127.0.0.1:8080/p.zip"));
}
