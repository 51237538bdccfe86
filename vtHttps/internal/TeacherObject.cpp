/*
 * Builds the teacher's login, token check, profile and course list requests and leaves sending and
 * status handling to inherited helpers. Login posts a form and then parses the inherited
 * m_sResponse, so the two steps must stay together; the profile and course list go through
 * AuthorisedStrict with the caller's userInfo.
 */
#include "TeacherObject.h"

namespace vtHttp
{

CVTTeacherObject::CVTTeacherObject(const std::string& userAgent, const std::string& mainAddress)
    : CVTServiceObject(kTeacherFlavour, userAgent, mainAddress)
{
}

CVTTeacherObject::~CVTTeacherObject() = default;

int CVTTeacherObject::LoginByPassword(const std::string& account, const std::string& password,
                                      std::string& userInfo)
{
    CQuery body;
    body.Add("sid", m_flavour.sid).Add("externalId", account).Add("password", password);
    body.Add("keepLogin", "true").Add("device", "windows");
    const int rc = HttpPostForm(Url("/id/login/pwd", CQuery()), body.Text(), Json::Value());
    // Parsing starts only after a transfer result of 0; otherwise that result is returned and
    // userInfo keeps its value.
    return rc != 0 ? rc : Reader().ParseLogin(m_sResponse, userInfo);
}

int CVTTeacherObject::CheckLoginToken(int userId, const std::string& serviceToken)
{
    CQuery body;
    body.Add("sid", m_flavour.sid)
        .Add("userId", userId)
        .Add("serviceToken", serviceToken)
        .Add("device", "windows");
    return AnonymousFormStatus("/id/login/check", body.Text());
}

int CVTTeacherObject::GetTeacherInfo(const std::string& userInfo, std::string& info)
{
    // Like sign-out, the teacher profile is asked for even without both members.
    return AuthorisedStrict(userInfo, Url("/api/teacher/teacher_info", CQuery().Add("device", "windows")),
                            info, false, true);
}

int CVTTeacherObject::GetUserCourseInfoList(const std::string& userInfo, int64_t startTime, int64_t endTime,
                                            std::string& info)
{
    CQuery query;
    // Both bounds go out as the caller gave them, without conversion, so their unit is the
    // caller's responsibility.
    query.Add("start_time", startTime).Add("end_time", endTime).Add("device", "windows");
    return AuthorisedStrict(userInfo, Url("/api/course/info/list", query), info);
}

} // namespace vtHttp
