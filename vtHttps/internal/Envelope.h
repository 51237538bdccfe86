// Credentials, cookies, the service's result envelope and the error-text table.
#pragma once

#include <json/value.h>

#include <map>
#include <string>

namespace vtHttp
{

enum EResultCode
{
    kResultOk = 0,
    kResultNotJson = -5001,
    kResultNotSignedIn = -5002,
    kResultPayloadMissing = -5003,
};

using ErrorTextMap = std::map<int, std::string>;

// The names and values in which the student's and the teacher's service objects differ.
struct SFlavour
{
    const char* tokenKey;     // second member of the user information and second cookie
    const char* sid;          // value of "sid=" in requests that carry it
    bool keepTipsAfterBar;    // which side of the first "|" of a service message is shown
    const char* fallbackText; // prefix of the text for a code without a row
    const char* textOk;
    const char* textNotJson;
    const char* textNotSignedIn;
    const char* textPayloadMissing;
    const char* role;        // "role=" of the client version query
    const char* packagePath; // path of the package information query
};

extern const SFlavour kStudentFlavour;
extern const SFlavour kTeacherFlavour;

void InitErrorTable(const SFlavour& flavour, ErrorTextMap& table);
std::string ErrorText(const SFlavour& flavour, const ErrorTextMap& table, int code);

// Compact JSON (no blanks, members in ascending name order, UTF-8 as is) ending with a line feed.
std::string CompactJson(const Json::Value& value);

// Builds the credentials value ("userId" and the token) from the user information text.
// testMembers false (sign-out) copies missing members as null instead of failing with -5002.
int MakeCredentials(const SFlavour& flavour, const std::string& userInfo, bool testMembers,
                    Json::Value& credentials);

// The Cookie header value for the credentials value: "userId=<value>; <token>=<value>".
std::string CookieHeader(const SFlavour& flavour, const Json::Value& credentials);

// The four readings of a response body. Each records a failure message in the table and the last
// tips text; output texts are assigned only on success.
class CVTEnvelopeReader
{
public:
    CVTEnvelopeReader(const SFlavour& flavour, std::string& tipsMessage, ErrorTextMap& table);

    int ParseStatus(const std::string& body);
    int ParseResult(const std::string& body, std::string& out);
    int ParseResultStrict(const std::string& body, std::string& out);
    int ParseLogin(const std::string& body, std::string& out);

private:
    // Parses the body and reads "code"; records the failure message when the code is not 0.
    int ReadCode(const std::string& body, Json::Value& root);
    // ReadCode, then on success empties the last tips text and gives "result" when it is an object.
    const Json::Value* ReadPayload(const std::string& body, Json::Value& root, int& code);

    const SFlavour& m_flavour;
    std::string& m_sTipsMessage;
    ErrorTextMap& m_mapErrorMsg;
};

} // namespace vtHttp
