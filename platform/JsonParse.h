#pragma once

// JSON text to a value, for everything that reads service replies, page arguments and stored
// files with jsoncpp (the users link it; this folder does not).

#include <json/reader.h>

#include <exception>
#include <memory>
#include <string>

namespace CommonJson
{
// Parses UTF-8 JSON text; false (and value untouched) when it does not parse.
inline bool Parse(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    // Comments are allowed in the text but never carried into the value.
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    try
    {
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
        {
            return false;
        }
    }
    catch (const std::exception&)
    {
        // The reader throws instead of failing on nesting deeper than its limit.
        return false;
    }
    value.swap(parsed);
    return true;
}
} // namespace CommonJson
