#pragma once

// Reading the class information, class state and tile messages: a member that is missing, of
// another type or out of range reads as 0, false or empty text.

#include "JsonParse.h"
#include "JsonRead.h"

#include <QRect>
#include <QString>

#include <json/value.h>

#include <memory>
#include <string>

namespace ClassJson
{

// True when text is a JSON object.
inline bool ParseJson(const QString& text, Json::Value& out)
{
    return CommonJson::Parse(text.toStdString(), out) && out.isObject();
}

using JsonRead::Member;

inline int IntOf(const Json::Value& object, const char* key)
{
    return JsonRead::IntMember(object, key);
}

inline bool BoolOf(const Json::Value& object, const char* key)
{
    return JsonRead::FlagMember(object, key);
}

// Ids may be texts or whole numbers of up to 64 bits.
inline QString TextOf(const Json::Value& object, const char* key)
{
    const Json::Value& v = Member(object, key);
    if (v.isString())
    {
        return QString::fromStdString(v.asString());
    }
    if (const auto n = JsonRead::WholeNumber<Json::Int64>(v))
    {
        return QString::number(*n);
    }
    if (const auto n = JsonRead::WholeNumber<Json::UInt64>(v))
    {
        return QString::number(*n);
    }
    if (!v.isNull())
    {
        JsonRead::LogUnusable(key, "a text or a whole number");
    }
    return QString();
}

// "value" of a flag member such as "audioEnable": {"value": true}.
inline bool FlagOf(const Json::Value& object, const char* key)
{
    return BoolOf(Member(object, key), "value");
}

inline QRect RectOf(const Json::Value& rect)
{
    return QRect(IntOf(rect, "x"), IntOf(rect, "y"), IntOf(rect, "width"), IntOf(rect, "height"));
}

} // namespace ClassJson
