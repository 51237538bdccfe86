#pragma once

// Builds the courseware package of a lesson: a ZIP of the courseware folder's
// "mainCourse" tree, with some files (named relative to "mainCourse") generated for the
// lesson in place of the folder's own.

#include <map>
#include <string>

namespace lessond
{
// Writes the package to outPath (through a temporary file); false with *pError on failure.
bool BuildPackage(const std::string& coursewareDir, const std::map<std::string, std::string>& generated,
                  const std::string& outPath, std::string* pError);
} // namespace lessond
