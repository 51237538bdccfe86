#pragma once

#include <json/json.h>

#include <string>

namespace lessond
{
// Compact JSON (no blanks, members in ascending name order, UTF-8 written as is).
std::string WriteJson(const Json::Value& value);
// Strict parse of a whole text; false when it is not JSON.
bool ParseJson(const std::string& text, Json::Value& out);
} // namespace lessond
