#pragma once

// Styled JSON as the store file and the screens read it: three blanks of indentation,
// " : " between name and value, members in ascending name order; characters outside ASCII as \u escapes.

#include <json/value.h>

#include <string>

namespace AccountJson
{
// The styled text of the value followed by a line feed.
std::string StyledText(const Json::Value& value);
} // namespace AccountJson
