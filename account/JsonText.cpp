#include "JsonText.h"

#include <json/writer.h>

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
} // namespace AccountJson
