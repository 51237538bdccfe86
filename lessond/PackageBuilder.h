#pragma once

// Builds the courseware package of a lesson: a ZIP of the courseware folder's
// "mainCourse" tree plus a small "mainCourse/lesson.json" naming the lesson.

#include <string>

namespace lessond
{
// Writes the package to outPath (through a temporary file); false with *pError on failure.
bool BuildPackage(const std::string& coursewareDir, const std::string& lessonJson, const std::string& outPath,
                  std::string* pError);
} // namespace lessond
