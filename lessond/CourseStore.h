#pragma once

// The course: its lessons in four phases, each student's schedule of them (relative to
// the time it is made), the teacher's lessons, and the lessons' courseware packages.

#include "Identity.h"
#include "StoreDatabase.h"

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lessond
{
struct SLessonTopic
{
    int nLevel;
    int nUnit;
    int nLesson;
    std::string sTopic;
};

struct SPackageRecord
{
    int nLevel = 0;
    int nUnit = 0;
    int nLesson = 0;
    std::string sFile;
    std::string sMd5;
    int64_t nSize = 0;
};

class CCourseStore
{
public:
    explicit CCourseStore(CStoreDatabase& database);

    // The lessons of the course, in phase order (four phases).
    static const std::vector<std::vector<SLessonTopic>>& Course();

    // Replaces the student's phases and lessons with the course scheduled from nBaseMs,
    // every lesson taught by nTeacherId.
    void ScheduleCourse(int64_t nStudentId, int64_t nTeacherId, int64_t nBaseMs);
    int CourseList(int64_t nStudentId, Json::Value* pOut);
    int TeacherCourseList(int64_t nTeacherId, int64_t nFrom, int64_t nTo, Json::Value* pOut);
    void SavePackage(const SPackageRecord& record);
    bool FindPackage(int nLevel, int nUnit, int nLesson, SPackageRecord* pOut);
    bool HasLesson(const SIdentity& who, int nLevel, int nUnit, int nLesson);

private:
    std::mutex& m_mutex;
    CDatabase& m_db;
};
} // namespace lessond
