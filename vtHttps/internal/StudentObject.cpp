/*
 * Builds the student's account and course requests as a query, a form or a JSON body and hands
 * them to request helpers inherited from the base class. Registration, password reset and the
 * token check go through AnonymousFormStatus, while signed-in calls pass the caller's userInfo to
 * the Authorised helpers. Login and the phone check send the request themselves and then parse the
 * inherited m_sResponse, so no other request may run on the object between those two steps.
 */
#include "StudentObject.h"

namespace vtHttp
{

CVTStudentObject::CVTStudentObject(const std::string& userAgent, const std::string& mainAddress)
    : CVTServiceObject(kStudentFlavour, userAgent, mainAddress)
{
}

CVTStudentObject::~CVTStudentObject() = default;

int CVTStudentObject::LoginByPassword(const std::string& phone, const std::string& password,
                                      std::string& userInfo)
{
    CQuery body;
    body.Add("sid", m_flavour.sid).Add("callback", "").Add("externalId", phone).Add("password", password);
    body.Add("keepLogin", "true").Add("device", "windows");
    // Phone and password travel in the form body and the URL gets an empty query, which keeps the
    // credentials out of the address.
    const int rc = HttpPostForm(Url("/id/login/pwd", CQuery()), body.Text(), Json::Value());
    // A non-zero transfer result is returned before any parsing, so userInfo stays untouched and
    // m_sResponse is read only after a 0.
    return rc != 0 ? rc : Reader().ParseLogin(m_sResponse, userInfo);
}

int CVTStudentObject::SendCode(const char* path, const std::string& phone, const std::string& icode)
{
    CQuery body;
    body.Add("phone", phone).Add("device", "windows");
    // An empty icode leaves the field out of the form altogether instead of sending it blank.
    if (!icode.empty())
    {
        body.Add("icode", icode);
    }
    return AnonymousFormStatus(path, body.Text());
}

int CVTStudentObject::GetRegisterCode(const std::string& phone, const std::string& icode)
{
    return SendCode("/id/register/code", phone, icode);
}

int CVTStudentObject::RegisterByPhone(const std::string& phone, const std::string& password,
                                      const std::string& code, const std::string& name)
{
    CQuery body;
    body.Add("phone", phone).Add("password", password).Add("device", "windows").Add("code", code);
    // The name is optional at registration: when empty, the form ends with the code field.
    if (!name.empty())
    {
        body.Add("name", name);
    }
    return AnonymousFormStatus("/id/register/phone", body.Text());
}

int CVTStudentObject::GetResetPwdCode(const std::string& phone, const std::string& icode)
{
    return SendCode("/id/resetpwd/code", phone, icode);
}

int CVTStudentObject::ResetPassword(const std::string& phone, const std::string& password,
                                    const std::string& code)
{
    CQuery body;
    body.Add("phone", phone).Add("password", password).Add("device", "windows").Add("code", code);
    return AnonymousFormStatus("/id/resetpwd", body.Text());
}

int CVTStudentObject::GetStudentInfo(const std::string& userInfo, std::string& info)
{
    return AuthorisedStrict(userInfo, Url("/quillon/student_info", CQuery().Add("device", "windows")), info,
                            true, true);
}

int CVTStudentObject::UpdateStudentInfo(const std::string& userInfo, const std::string& name,
                                        int64_t birthday)
{
    Json::Value body(Json::objectValue);
    // The cast picks JsonCpp's 64-bit integer type, so the birthday is stored as a whole JSON
    // number without narrowing.
    body["birthday"] = static_cast<Json::Int64>(birthday);
    body["name"] = name;
    return AuthorisedStatus(userInfo, EMethod::PostJson,
                            Url("/quillon/student_info/update", CQuery().Add("device", "windows")),
                            CompactJson(body));
}

// The student form carries passToken and no sid, whereas the teacher's check posts serviceToken
// together with a sid to the same path.
int CVTStudentObject::CheckLoginToken(int userId, const std::string& passToken)
{
    CQuery body;
    body.Add("userId", userId).Add("passToken", passToken).Add("device", "windows");
    return AnonymousFormStatus("/id/login/check", body.Text());
}

int CVTStudentObject::CheckPhoneNumber(const std::string& phone)
{
    const std::string url = Url(
        "/id/phone/check", CQuery().Add("sid", m_flavour.sid).Add("phone", phone).Add("device", "windows"));
    const int rc = HttpGet(url, Json::Value());
    return rc != 0 ? rc : Reader().ParseStatus(m_sResponse);
}

int CVTStudentObject::GetUserCourseInfoList(const std::string& userInfo, std::string& info)
{
    return AuthorisedStrict(userInfo, Url("/api/course/info/list", CQuery().Add("device", "windows")), info);
}

} // namespace vtHttp
