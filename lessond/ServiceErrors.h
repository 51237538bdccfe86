#pragma once

// The service's own error codes, answered in the envelope's "code" with a
// "tips_message" of the form "Chinese text|English text".

namespace lessond
{
enum EServiceError : int
{
    kOk = 0,
    kBadParameter = 400010001,
    kNotSignedIn = 400010002,
    kWrongPassword = 400010003,
    kPhoneRegistered = 400010004,
    kPhoneNotRegistered = 400010005,
    kBadCode = 400010006,
    kCodeTooOften = 400010007,
    kBadPassword = 400010008,
    kLessonNotFound = 400020001,
    kClassroomNotFound = 400020002,
    kNotInClassroom = 400020003,
    kClassEnded = 400020004,
    kNotFound = 400040004,
    kServerError = 500000000,
};

// "用户可见的文字|english text" for a code of the table above.
const char* TipsMessage(int code);
} // namespace lessond
