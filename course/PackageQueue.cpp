/*
 * Decides which courseware package is fetched first and how long a failed one waits. PackageOrder
 * first collects the start times of unfinished lessons from the course list, then gives each table
 * entry a sort key built from them. Only the table decides which keys come out; a scheduled lesson
 * without an entry is ignored.
 */
#include "PackageQueue.h"

#include "CourseReaders.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

namespace
{
struct SQueued
{
    QString key;
    bool bUpcoming = false;
    qint64 nStartMs = 0;
    std::tuple<int, int, int> course;
};
} // namespace

QStringList PackageOrder(const Json::Value& table, const Json::Value& phases, qint64 nServerNowMs)
{
    using CourseReaders::Int64Member;
    using CourseReaders::IntMember;
    // The earliest start of a lesson that has not ended, by key; a lesson may stand in several phases.
    std::map<QString, qint64> upcoming;
    const Json::Value& phaseList = phases.isObject() ? phases["course_list"] : Json::Value::nullSingleton();
    for (const Json::Value& phase : phaseList)
    {
        const Json::Value& lessons = phase.isObject() ? phase["course_list"] : Json::Value::nullSingleton();
        for (const Json::Value& lesson : lessons)
        {
            const qint64 start = Int64Member(lesson, "class_start_time");
            const qint64 end = Int64Member(lesson, "class_end_time");
            // 0 is what the readers return for a missing time, so a lesson without both times is
            // not scheduled. One that ends exactly now still counts.
            if (start == 0 || end == 0 || end < nServerNowMs)
            {
                continue;
            }
            // Must have the same form as the names in the table, or the lookup below finds
            // nothing.
            const QString key = QStringLiteral("%1_%2_%3")
                                    .arg(IntMember(lesson, "level"))
                                    .arg(IntMember(lesson, "unit"))
                                    .arg(IntMember(lesson, "lesson"));
            const auto found = upcoming.find(key);
            if (found == upcoming.end() || start < found->second)
            {
                upcoming[key] = start;
            }
        }
    }
    std::vector<SQueued> queue;
    for (const std::string& name : table.isObject() ? table.getMemberNames() : std::vector<std::string>())
    {
        const Json::Value& entry = table[name];
        SQueued item;
        item.key = QString::fromStdString(name);
        item.course = std::make_tuple(IntMember(entry, "nLevel"), IntMember(entry, "nUnit"),
                                      IntMember(entry, "nLesson"));
        const auto found = upcoming.find(item.key);
        item.bUpcoming = found != upcoming.end();
        // Unscheduled entries all share this value, so the course numbers alone order them.
        item.nStartMs = item.bUpcoming ? found->second : std::numeric_limits<qint64>::max();
        queue.push_back(item);
    }
    std::stable_sort(queue.begin(), queue.end(),
                     [](const SQueued& a, const SQueued& b)
                     {
                         // false sorts before true, hence the negation: upcoming lessons lead,
                         // then the earlier start, then the course numbers.
                         return std::make_tuple(!a.bUpcoming, a.nStartMs, a.course) <
                                std::make_tuple(!b.bUpcoming, b.nStartMs, b.course);
                     });
    QStringList keys;
    for (const SQueued& item : queue)
    {
        keys << item.key;
    }
    return keys;
}

int RetryPauseMs(int nRound, int firstMs, int maxMs)
{
    // 64 bits, because the last doubling may pass maxMs before it is cut back.
    qint64 pause = firstMs;
    // With 5000 and 300000, round 1 gives 5000 and round 3 gives 20000; round 7 reaches 320000 and
    // is cut to 300000. Stopping at maxMs also keeps a high round number from overflowing.
    for (int round = 1; round < nRound && pause < maxMs; ++round)
    {
        pause *= 2;
    }
    return static_cast<int>(std::min<qint64>(pause, maxMs));
}
