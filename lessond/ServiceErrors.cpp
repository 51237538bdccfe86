/*
 * Turns a service error code into its fixed user text, a Chinese part and an English part joined
 * by "|".
 */
#include "ServiceErrors.h"

namespace lessond
{
// Returns a string literal, never null, so the caller may keep the pointer and must not free it.
const char* TipsMessage(int code)
{
    switch (code)
    {
    case kBadParameter:
        return "参数错误|bad or missing parameter";
    case kNotSignedIn:
        return "登录已失效，请重新登录|not signed in or the login has expired";
    case kWrongPassword:
        return "手机号或密码错误|wrong phone number or password";
    case kPhoneRegistered:
        return "该手机号已注册|this phone number is already registered";
    case kPhoneNotRegistered:
        return "该手机号未注册|this phone number is not registered";
    case kBadCode:
        return "验证码错误或已过期|the verification code is wrong or has expired";
    case kCodeTooOften:
        return "验证码发送太频繁，请稍后再试|verification codes are requested too often, try again later";
    case kBadPassword:
        return "密码需为6到32位|the password must have 6 to 32 characters";
    case kLessonNotFound:
        return "课程不存在|no such lesson";
    case kClassroomNotFound:
        return "教室不存在|no such classroom";
    case kNotInClassroom:
        return "您不在这个教室|you are not in this classroom";
    case kClassEnded:
        return "课程已结束|the lesson has ended";
    case kNotFound:
        return "接口不存在|no such operation";
    // Takes in kServerError, codes outside the table and also kOk, so ask for a text only after a
    // failure.
    default:
        return "服务器错误|server error";
    }
}
} // namespace lessond
