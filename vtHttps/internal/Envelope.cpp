/*
 * Reads the JSON envelope of service answers into a result code and payload text, and builds the
 * credentials and Cookie header from sign-in data. A flavour supplies the key names and texts that
 * differ between student and teacher. The parsing methods all go through ReadCode, which also
 * stores the server's tip in the error table, where ErrorText finds it before trying the fallback.
 */
#include "Envelope.h"

#include "JsonParse.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>

namespace vtHttp
{

// Values go to members by position, so both tables must follow the member order of SFlavour.
const SFlavour kStudentFlavour = {
    "passToken",  "",
    false,        "未知错误, code:[",
    "成功",       "http返回信息内容解析失败，response不是json",
    "用户未登录", "未知错误：登录接口返回信息不完整",
    "student",    "/quillon/courseware/student_download",
};

const SFlavour kTeacherFlavour = {
    "serviceToken",
    "teacher",
    true,
    "Unknow error code:[",
    "success",
    "http error，response is not a json",
    "invalid login info",
    "unknow error：invalid json key",
    "teacher",
    "/quillon/courseware/teacher_download",
};

namespace
{

const char kUserId[] = "userId";

// The result points into object and is valid only while that lives unchanged. The type test comes
// first because find fails on arrays and scalars.
const Json::Value* ObjectMember(const Json::Value& object, const char* name)
{
    if (!object.isObject())
    {
        return nullptr;
    }
    return object.find(name, name + std::char_traits<char>::length(name));
}

// asString would throw on arrays and objects; they and null become empty text.
std::string CookieValueText(const Json::Value& value)
{
    switch (value.type())
    {
    case Json::stringValue:
        return value.asString();
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
        return value.asString();
    default:
        return std::string();
    }
}

} // namespace

void InitErrorTable(const SFlavour& flavour, ErrorTextMap& table)
{
    table[kResultOk] = flavour.textOk;
    table[kResultNotJson] = flavour.textNotJson;
    table[kResultNotSignedIn] = flavour.textNotSignedIn;
    table[kResultPayloadMissing] = flavour.textPayloadMissing;
}

std::string ErrorText(const SFlavour& flavour, const ErrorTextMap& table, int code)
{
    const auto row = table.find(code);
    if (row != table.end())
    {
        return row->second;
    }
    // For example, code 7 without a row gives "Unknow error code:[7]" for the teacher flavour.
    return flavour.fallbackText + std::to_string(code) + "]";
}

std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

// credentials changes only on success. testMembers checks presence alone: a member that is there
// but null passes.
int MakeCredentials(const SFlavour& flavour, const std::string& userInfo, bool testMembers,
                    Json::Value& credentials)
{
    Json::Value root;
    if (!CommonJson::Parse(userInfo, root))
    {
        return kResultNotJson;
    }
    const Json::Value* userId = ObjectMember(root, kUserId);
    const Json::Value* token = ObjectMember(root, flavour.tokenKey);
    if (testMembers && (userId == nullptr || token == nullptr))
    {
        return kResultNotSignedIn;
    }
    Json::Value built(Json::objectValue);
    // Without testMembers a missing member is stored as null, which CookieHeader writes as the
    // name, "=" and nothing more.
    built[kUserId] = userId != nullptr ? *userId : Json::Value();
    built[flavour.tokenKey] = token != nullptr ? *token : Json::Value();
    credentials.swap(built);
    return kResultOk;
}

// userId 42 and passToken "abc" give "userId=42; passToken=abc"; an absent member is left out.
std::string CookieHeader(const SFlavour& flavour, const Json::Value& credentials)
{
    std::string header;
    for (const char* name : {kUserId, flavour.tokenKey})
    {
        const Json::Value* value = ObjectMember(credentials, name);
        if (value != nullptr)
        {
            header += (header.empty() ? "" : "; ") + std::string(name) + "=" + CookieValueText(*value);
        }
    }
    return header;
}

CVTEnvelopeReader::CVTEnvelopeReader(const SFlavour& flavour, std::string& tipsMessage, ErrorTextMap& table)
    : m_flavour(flavour), m_sTipsMessage(tipsMessage), m_mapErrorMsg(table)
{
}

int CVTEnvelopeReader::ReadCode(const std::string& body, Json::Value& root)
{
    if (!CommonJson::Parse(body, root))
    {
        return kResultNotJson;
    }
    int code = 0;
    // An answer without a code keeps 0 and counts as success.
    if (const Json::Value* member = ObjectMember(root, "code"))
    {
        // The service always sends an integer; anything else is an answer we cannot read.
        if (!member->isInt())
        {
            return kResultNotJson;
        }
        code = member->asInt();
    }
    if (code == 0)
    {
        return kResultOk;
    }
    const Json::Value* result = ObjectMember(root, "result");
    const Json::Value* tips = result != nullptr ? ObjectMember(*result, "tips_message") : nullptr;
    if (tips != nullptr && tips->isString())
    {
        const std::string message = tips->asString();
        m_sTipsMessage = message;
        // With "busy|try later" the student table gets "busy" and the teacher table "try later";
        // without a bar either gets the whole message. m_sTipsMessage keeps the full text in both
        // cases.
        const auto bar = message.find('|');
        if (m_flavour.keepTipsAfterBar)
        {
            m_mapErrorMsg[code] = bar == std::string::npos ? message : message.substr(bar + 1);
        }
        else
        {
            m_mapErrorMsg[code] = message.substr(0, bar);
        }
    }
    return code;
}

int CVTEnvelopeReader::ParseStatus(const std::string& body)
{
    Json::Value root;
    return ReadCode(body, root);
}

// The returned pointer leads into root, so the caller must keep root alive while using it. Null
// with kResultOk means that result was missing or not an object.
const Json::Value* CVTEnvelopeReader::ReadPayload(const std::string& body, Json::Value& root, int& code)
{
    code = ReadCode(body, root);
    if (code != kResultOk)
    {
        return nullptr;
    }
    // Cleared only on success, since a failure must keep the tip ReadCode may just have stored.
    m_sTipsMessage.clear();
    const Json::Value* result = ObjectMember(root, "result");
    return result != nullptr && result->isObject() ? result : nullptr;
}

// A success without a payload still returns kResultOk and leaves out untouched.
int CVTEnvelopeReader::ParseResult(const std::string& body, std::string& out)
{
    Json::Value root;
    int code = 0;
    if (const Json::Value* result = ReadPayload(body, root, code))
    {
        out = CompactJson(*result);
    }
    return code;
}

int CVTEnvelopeReader::ParseResultStrict(const std::string& body, std::string& out)
{
    Json::Value root;
    int code = 0;
    const Json::Value* result = ReadPayload(body, root, code);
    if (code != kResultOk || result == nullptr)
    {
        // A failure code from ReadCode wins; kResultPayloadMissing is for a success that lacks a
        // result object.
        return code != kResultOk ? code : kResultPayloadMissing;
    }
    out = CompactJson(*result);
    return kResultOk;
}

int CVTEnvelopeReader::ParseLogin(const std::string& body, std::string& out)
{
    Json::Value root;
    int code = 0;
    const Json::Value* result = ReadPayload(body, root, code);
    if (code != kResultOk)
    {
        return code;
    }
    const Json::Value* userId = result != nullptr ? ObjectMember(*result, kUserId) : nullptr;
    const Json::Value* token = result != nullptr ? ObjectMember(*result, m_flavour.tokenKey) : nullptr;
    // A userId sent as text, such as "42", is refused, as is a number outside the int range.
    if (userId == nullptr || !userId->isInt() || token == nullptr || !token->isString())
    {
        return kResultPayloadMissing;
    }
    out = CompactJson(*result);
    return kResultOk;
}

} // namespace vtHttp
