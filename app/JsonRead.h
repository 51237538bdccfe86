#pragma once

// Reading members of page and service JSON with jsoncpp without ever throwing: jsoncpp's as...()
// throw on a value out of range and operator[] on a value that is not an object. A member of
// another type, out of range, or with a fraction where a whole number belongs reads as absent
// (the fallback), and a present but unusable member is logged by name (never its value: it may be
// a token).

#include "LogQt.h"

#include <json/value.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace JsonRead
{

// The member of an object; null for a missing member or when value is not an object.
inline const Json::Value& Member(const Json::Value& object, const char* key)
{
    if (!object.isObject())
    {
        return Json::Value::nullSingleton();
    }
    const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

// A whole number in the range of T; a real counts when it has no fraction (2.0 is 2, 1.5 is none).
template <typename T> std::optional<T> WholeNumber(const Json::Value& value)
{
    // isInt64 / isUInt64 hold for integral reals in range too, so as...() below cannot throw.
    if (value.isInt64())
    {
        const Json::Int64 n = value.asInt64();
        if constexpr (std::is_signed_v<T>)
        {
            if (n >= static_cast<Json::Int64>(std::numeric_limits<T>::min()) &&
                n <= static_cast<Json::Int64>(std::numeric_limits<T>::max()))
            {
                return static_cast<T>(n);
            }
        }
        else if (n >= 0 && static_cast<Json::UInt64>(n) <= std::numeric_limits<T>::max())
        {
            return static_cast<T>(n);
        }
        return std::nullopt;
    }
    if (value.isUInt64())
    {
        const Json::UInt64 n = value.asUInt64();
        if (n <= static_cast<Json::UInt64>(std::numeric_limits<T>::max()))
        {
            return static_cast<T>(n);
        }
    }
    return std::nullopt;
}

// true/false, or a number (not 0 is true).
inline std::optional<bool> Flag(const Json::Value& value)
{
    if (value.isBool())
    {
        return value.asBool();
    }
    if (value.isNumeric())
    {
        return value.asDouble() != 0.0;
    }
    return std::nullopt;
}

inline std::optional<std::string> Text(const Json::Value& value)
{
    return value.isString() ? std::optional<std::string>(value.asString()) : std::nullopt;
}

inline void LogUnusable(const char* key, const char* kind)
{
    QLOG(2) << "JsonRead: "
            << "\nmember " << key << " ignored: not " << kind;
}

// Member key of object read with reader; fallback when missing, null or unusable (then logged).
template <typename T, typename Reader>
T MemberOr(const Json::Value& object, const char* key, Reader reader, const char* kind, T fallback)
{
    const Json::Value& member = Member(object, key);
    if (member.isNull())
    {
        return fallback;
    }
    if (const std::optional<T> value = reader(member))
    {
        return *value;
    }
    LogUnusable(key, kind);
    return fallback;
}

inline int IntMember(const Json::Value& object, const char* key, int fallback = 0)
{
    return MemberOr<int>(object, key, WholeNumber<int>, "a 32-bit whole number", fallback);
}

inline std::int64_t Int64Member(const Json::Value& object, const char* key, std::int64_t fallback = 0)
{
    return MemberOr<std::int64_t>(object, key, WholeNumber<std::int64_t>, "a 64-bit whole number", fallback);
}

inline std::uint64_t UInt64Member(const Json::Value& object, const char* key, std::uint64_t fallback = 0)
{
    return MemberOr<std::uint64_t>(object, key, WholeNumber<std::uint64_t>, "an unsigned 64-bit whole number",
                                   fallback);
}

inline bool FlagMember(const Json::Value& object, const char* key, bool fallback = false)
{
    return MemberOr<bool>(object, key, Flag, "a boolean", fallback);
}

inline std::string TextMember(const Json::Value& object, const char* key, const std::string& fallback = {})
{
    return MemberOr<std::string>(object, key, Text, "a text", fallback);
}

} // namespace JsonRead
