// The shared JSON readers at the edges of each range and with every other kind of value.

#include "JsonRead.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <optional>
#include <string>

namespace
{

// The reader's default settings accept a bare value such as 5 as a whole document, which the cases
// below need.
Json::Value Value(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed parse is
    // reported and the test goes on.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// Other kinds than numbers: never a whole number, never text unless a string.
const char* const kNotNumbers[] = {"\"3\"", "true", "false", "null", "[]", "[1]", "{}", "{\"value\":1}"};

TEST(JsonReadTest, WholeNumbersWithinEachRangeOnly)
{
    // An empty optional means that the value must be refused for that type: -1 suits both signed
    // types but not the unsigned one.
    struct SCase
    {
        const char* json;
        std::optional<int> asInt;
        std::optional<Json::Int64> asInt64;
        std::optional<Json::UInt64> asUInt64;
    };
    // Values sit on both sides of each limit. 2.0 is whole although written as a real.
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so it shows
    // that integers are not read through a double. 1e19 lies between 2^63 and 2^64 and so fits
    // only the unsigned type. The lowest 64-bit value is written as a subtraction because
    // 9223372036854775808 fits no signed literal.
    const SCase cases[] = {
        {"0", 0, 0, 0u},
        {"-0.0", 0, 0, 0u},
        {"2.0", 2, 2, 2u},
        {"1.5", {}, {}, {}},
        {"-1", -1, -1, {}},
        {"2147483647", 2147483647, 2147483647, 2147483647u},
        {"2147483648", {}, 2147483648LL, 2147483648u},
        {"-2147483648", -2147483647 - 1, -2147483648LL, {}},
        {"-2147483649", {}, -2147483649LL, {}},
        {"1e10", {}, 10000000000LL, 10000000000u},
        {"9007199254740993", {}, 9007199254740993LL, 9007199254740993u},
        {"9223372036854775807", {}, 9223372036854775807LL, 9223372036854775807u},
        {"9223372036854775808", {}, {}, 9223372036854775808u},
        {"-9223372036854775808", {}, -9223372036854775807LL - 1, {}},
        {"18446744073709551615", {}, {}, 18446744073709551615u},
        {"1e19", {}, {}, 10000000000000000000u},
        {"-1e19", {}, {}, {}},
        {"1e300", {}, {}, {}},
    };
    for (const SCase& c : cases)
    {
        const Json::Value v = Value(c.json);
        EXPECT_EQ(c.asInt, JsonRead::WholeNumber<int>(v)) << c.json;
        EXPECT_EQ(c.asInt64, JsonRead::WholeNumber<Json::Int64>(v)) << c.json;
        EXPECT_EQ(c.asUInt64, JsonRead::WholeNumber<Json::UInt64>(v)) << c.json;
    }
    for (const char* json : kNotNumbers)
    {
        // Even true and the text "3", which a looser conversion could turn into 1 and 3, give
        // nothing.
        EXPECT_EQ(std::nullopt, JsonRead::WholeNumber<int>(Value(json))) << json;
        EXPECT_EQ(std::nullopt, JsonRead::WholeNumber<Json::UInt64>(Value(json))) << json;
    }
}

// JsonCpp's own operator[] with a member name raises an error on an array, a text or a number, so
// the readers have to check the kind before they look up.
TEST(JsonReadTest, MembersOfAnythingButAnObjectAreMissing)
{
    for (const char* json : {"[1,2]", "\"text\"", "5", "null", "true"})
    {
        const Json::Value v = Value(json);
        EXPECT_TRUE(JsonRead::Member(v, "a").isNull()) << json;
        EXPECT_EQ(7, JsonRead::IntMember(v, "a", 7)) << json;
        EXPECT_EQ("x", JsonRead::TextMember(v, "a", "x")) << json;
    }
    const Json::Value object = Value(R"({"n":5,"big":1e10,"t":"5","f":0.0,"g":-2,"s":"true","null":null})");
    EXPECT_EQ(5, JsonRead::IntMember(object, "n"));
    // Out of range or of another kind: the fallback.
    EXPECT_EQ(-1, JsonRead::IntMember(object, "big", -1));
    // The same member fails as an int and succeeds here: 1e10 is above 2147483647 but well within
    // 64 bits.
    EXPECT_EQ(10000000000LL, JsonRead::Int64Member(object, "big"));
    EXPECT_EQ(-1, JsonRead::IntMember(object, "t", -1));
    EXPECT_EQ("5", JsonRead::TextMember(object, "t"));
    // A number is not turned into text; without a given fallback the result is empty.
    EXPECT_EQ("", JsonRead::TextMember(object, "n"));
    // -2 has no unsigned form, so the fallback comes back and not a wrapped huge number.
    EXPECT_EQ(9u, JsonRead::UInt64Member(object, "g", 9u));
    // Flags: booleans, or numbers (not 0 is true); a text is not a flag.
    EXPECT_FALSE(JsonRead::FlagMember(object, "f", true));
    // No fallback is given here, so the true comes from -2 itself.
    EXPECT_TRUE(JsonRead::FlagMember(object, "g"));
    // The two checks on "s" differ only in the fallback, and the result follows it: the text
    // "true" is not read.
    EXPECT_TRUE(JsonRead::FlagMember(object, "s", true));
    EXPECT_FALSE(JsonRead::FlagMember(object, "s"));
    // A member that is present but null counts as missing.
    EXPECT_EQ(3, JsonRead::IntMember(object, "null", 3));
    EXPECT_EQ(3, JsonRead::IntMember(object, "missing", 3));
}

} // namespace
