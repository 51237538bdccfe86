#include "JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace AccountJson
{
std::string StyledText(const Json::Value& value)
{
    // The classic styled writer is the one that keeps "name" : { on one line; its text ends in "\n".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    return writer.write(value);
}

bool Parse(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
    {
        return false;
    }
    value.swap(parsed);
    return true;
}
} // namespace AccountJson
