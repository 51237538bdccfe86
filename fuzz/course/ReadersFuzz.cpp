// Feeds arbitrary service answers to the class manager's readers of the course configuration, the
// course list and a lesson's package information, and checks what the readers promise. The first
// byte picks the answer's code and develop mode, the rest is the answer's text.
#include "CourseReaders.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace CourseReaders;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const bool bAnswered = (data[0] & 1) != 0;
    const bool bDevelop = (data[0] & 2) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    Json::Value config;
    if (ReadCourseConfig(text, 1700000000000, config))
    {
        FuzzCheck(config.isObject() && config["difftime"].isInt64());
    }

    Json::Value list;
    std::vector<LessonId> lessons;
    if (ReadCourseList(text, list, lessons))
    {
        // Each lesson's package information is asked for with the key the list gives.
        for (const LessonId& lesson : lessons)
        {
            const Json::Value entry = ReadPackageInfo(text, bAnswered, bDevelop, lesson);
            FuzzCheck(IntMember(entry, "nLevel") == lesson.nLevel || lesson.nLevel < 0);
        }
    }
    else
    {
        FuzzCheck(lessons.empty());
    }

    const Json::Value entry = ReadPackageInfo(text, bAnswered, bDevelop, {1, 2, 3});
    FuzzCheck(entry.isObject() && entry["bDownloadInfo"].isBool());
    FuzzCheck(!bDevelop || entry["bDownloadInfo"].asBool());
    StringMember(entry, "download_url");
    StringMember(entry, "md5");
    Int64Member(entry, "current_timestamp");
    return 0;
}
