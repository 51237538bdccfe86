#pragma once

// A classroom's class state (the teacher, the students with their flags, trophies and tile
// places, the hot areas) and what the teacher's commands do to it: plain values in and
// out, no database and no lock, so the rules can be checked on their own.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace lessond
{
struct SClassState
{
    // "teacher", "students", "hotArea"
    Json::Value state;
    // "running" or "ended"
    std::string sStatus;
};

// A new classroom: the teacher, the lesson's student in seat 1 (not in yet) and two
// classmates, Lily (in) and Tom (not come).
Json::Value NewClassState(int64_t nTeacherId, const std::string& teacherName, int64_t nStudentId,
                          const std::string& studentName);

struct SCommandResult
{
    // kOk, or kBadParameter / kClassEnded with sError saying why; then the rest is empty and
    // the classroom stays as it was.
    int nCode = 0;
    std::string sError;
    SClassState next;
    // What the courseware page is sent.
    std::string sMethod;
    Json::Value args{Json::arrayValue};
};

// Why the value is no command at all (no "method" text), whatever the classroom; null
// when it is one.
const char* CommandShapeError(const Json::Value& command);

SCommandResult ApplyClassCommand(const SClassState& current, const Json::Value& command);
} // namespace lessond
