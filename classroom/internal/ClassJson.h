#pragma once

// Reading the class information, class state and tile messages: a member that is missing or of
// another type reads as 0, false or empty text.

#include "JsonParse.h"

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

inline const Json::Value& Member(const Json::Value& object, const char* key)
{
    return object.isObject() ? object[key] : Json::Value::nullSingleton();
}

inline int IntOf(const Json::Value& object, const char* key)
{
    const Json::Value& v = Member(object, key);
    return v.isNumeric() ? v.asInt() : 0;
}

inline bool BoolOf(const Json::Value& object, const char* key)
{
    const Json::Value& v = Member(object, key);
    return v.isBool() ? v.asBool() : (v.isNumeric() ? v.asInt() != 0 : false);
}

inline QString TextOf(const Json::Value& object, const char* key)
{
    const Json::Value& v = Member(object, key);
    if (v.isString())
    {
        return QString::fromStdString(v.asString());
    }
    if (v.isIntegral())
    {
        return QString::number(v.asLargestInt());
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
