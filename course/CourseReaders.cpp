/*
 * Reads the service's JSON texts into the values the class manager stores. The two list and
 * configuration readers parse into a local value and touch the caller's output only once parsing
 * has succeeded, so after a false return the old data still stands. The package reader has no
 * failure result: it hands back an entry in any case and records in it whether the information was
 * read.
 */
#include "CourseReaders.h"

#include "JsonParse.h"
#include "JsonRead.h"
#include "LogQt.h"

namespace CourseReaders
{

int IntMember(const Json::Value& object, const char* name)
{
    return JsonRead::IntMember(object, name);
}

qint64 Int64Member(const Json::Value& object, const char* name)
{
    return JsonRead::Int64Member(object, name);
}

std::string StringMember(const Json::Value& object, const char* name)
{
    return JsonRead::TextMember(object, name);
}

namespace
{
// Local clock minus the server's; a server time so far off that the difference does not fit
// counts as missing.
qint64 Difftime(qint64 nNowMs, qint64 serverNow)
{
    qint64 difftime = 0;
    if (__builtin_sub_overflow(nNowMs, serverNow, &difftime))
    {
        QLOG(2) << "CourseReaders::ReadCourseConfig current_timestamp out of range";
        // The same result as subtracting a missing time, which reads as 0.
        return nNowMs;
    }
    return difftime;
}
} // namespace

bool ReadCourseConfig(const std::string& text, qint64 nNowMs, Json::Value& config)
{
    Json::Value parsed;
    if (!CommonJson::Parse(text, parsed))
    {
        return false;
    }
    const qint64 serverNow = Int64Member(parsed, "current_timestamp");
    // Text such as [] parses but takes no named members, so an empty object replaces it and the
    // configuration then holds only "difftime".
    if (!parsed.isObject())
    {
        parsed = Json::Value(Json::objectValue);
    }
    parsed["difftime"] = Json::Int64(Difftime(nNowMs, serverNow));
    config.swap(parsed);
    return true;
}

bool ReadCourseList(const std::string& text, Json::Value& list, std::vector<LessonId>& lessons)
{
    Json::Value parsed;
    if (!CommonJson::Parse(text, parsed))
    {
        return false;
    }
    lessons.clear();
    // parsed is not const, so an object without "course_list" gains a null one here; looping over
    // null yields no lessons.
    const Json::Value& phases = parsed.isObject() ? parsed["course_list"] : Json::Value::nullSingleton();
    for (const Json::Value& phase : phases)
    {
        const Json::Value& phaseLessons =
            phase.isObject() ? phase["course_list"] : Json::Value::nullSingleton();
        for (const Json::Value& lesson : phaseLessons)
        {
            lessons.push_back(
                {IntMember(lesson, "level"), IntMember(lesson, "unit"), IntMember(lesson, "lesson")});
        }
    }
    // Swapped only after the loops, which hold references into parsed.
    list.swap(parsed);
    return true;
}

Json::Value ReadPackageInfo(const std::string& info, bool bAnswered, bool bDevelop, const LessonId& lesson)
{
    Json::Value entry(Json::objectValue);
    bool parsed = false;
    if (bAnswered)
    {
        Json::Value value;
        parsed = CommonJson::Parse(info, value) && value.isObject();
        if (parsed)
        {
            entry = value;
        }
    }
    // Set after the service's members are copied in, so these win over members of the same name: a
    // "percent" of 50 in the answer becomes 0.
    entry["bDownloadInfo"] = parsed || bDevelop;
    entry["nLevel"] = Json::UInt(lesson.nLevel);
    entry["nUnit"] = Json::UInt(lesson.nUnit);
    entry["nLesson"] = Json::UInt(lesson.nLesson);
    entry["speed"] = 0;
    entry["time"] = 0;
    entry["percent"] = 0;
    entry["succ"] = false;
    return entry;
}

} // namespace CourseReaders
