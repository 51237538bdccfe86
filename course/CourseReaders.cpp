#include "CourseReaders.h"

#include "JsonParse.h"

namespace CourseReaders
{

int IntMember(const Json::Value& object, const char* name)
{
    if (!object.isObject())
    {
        return 0;
    }
    const Json::Value& member = object[name];
    return member.isConvertibleTo(Json::intValue) ? member.asInt() : 0;
}

qint64 Int64Member(const Json::Value& object, const char* name)
{
    if (!object.isObject())
    {
        return 0;
    }
    const Json::Value& member = object[name];
    if (member.isInt64())
    {
        return member.asInt64();
    }
    return member.isNumeric() ? static_cast<qint64>(member.asDouble()) : 0;
}

std::string StringMember(const Json::Value& object, const char* name)
{
    const Json::Value& member = object[name];
    return member.isString() ? member.asString() : std::string();
}

bool ReadCourseConfig(const std::string& text, qint64 nNowMs, Json::Value& config)
{
    Json::Value parsed;
    if (!CommonJson::Parse(text, parsed))
    {
        return false;
    }
    const qint64 serverNow = Int64Member(parsed, "current_timestamp");
    if (!parsed.isObject())
    {
        parsed = Json::Value(Json::objectValue);
    }
    parsed["difftime"] = Json::Int64(nNowMs - serverNow);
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
    const Json::Value& phases = parsed.isObject() ? parsed["course_list"] : Json::Value::nullSingleton();
    for (const Json::Value& phase : phases)
    {
        const Json::Value& phaseLessons = phase.isObject() ? phase["course_list"] : Json::Value::nullSingleton();
        for (const Json::Value& lesson : phaseLessons)
        {
            lessons.push_back({IntMember(lesson, "level"), IntMember(lesson, "unit"), IntMember(lesson, "lesson")});
        }
    }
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
