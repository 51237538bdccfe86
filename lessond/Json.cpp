/*
 * Turns JSON values into text and back with jsoncpp; each function keeps one static settings
 * object, built on its first call and only read afterwards.
 */
#include "Json.h"

#include <memory>

namespace lessond
{
std::string WriteJson(const Json::Value& value)
{
    static const Json::StreamWriterBuilder builder = []
    {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return b;
    }();
    return Json::writeString(builder, value);
}

bool ParseJson(const std::string& text, Json::Value& out)
{
    static const Json::CharReaderBuilder builder = []
    {
        Json::CharReaderBuilder b;
        // Comes first because strictMode sets stackLimit itself and would overwrite the 64.
        Json::CharReaderBuilder::strictMode(&b.settings_);
        b["allowSpecialFloats"] = false;
        b["stackLimit"] = 64;
        return b;
    }();
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &out, nullptr);
}
} // namespace lessond
