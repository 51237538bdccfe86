#pragma once

// The service's course texts as the class manager keeps them, read without a manager: the course
// configuration, the course list and one lesson's package information. A member that is missing,
// of another type or out of range reads as 0 or empty text (and is logged when present).

#include <QtGlobal>

#include <json/value.h>

#include <string>
#include <vector>

namespace CourseReaders
{

int IntMember(const Json::Value& object, const char* name);
// Millisecond times exceed 32 bits.
qint64 Int64Member(const Json::Value& object, const char* name);
std::string StringMember(const Json::Value& object, const char* name);

// The configuration with "difftime" (nNowMs minus its "current_timestamp") added; false when the
// text does not parse.
bool ReadCourseConfig(const std::string& text, qint64 nNowMs, Json::Value& config);

struct LessonId
{
    int nLevel = 0;
    int nUnit = 0;
    int nLesson = 0;
};

// The course list as parsed, and the lessons of its phases in order; false when the text does
// not parse.
bool ReadCourseList(const std::string& text, Json::Value& list, std::vector<LessonId>& lessons);

// The package table's entry of a lesson: the service's package information when bAnswered and it
// is an object, with the download fields; its download is wanted when the information was read
// or in develop mode.
Json::Value ReadPackageInfo(const std::string& info, bool bAnswered, bool bDevelop, const LessonId& lesson);

} // namespace CourseReaders
