// Feeds arbitrary service bodies to the four readings of both flavours and arbitrary user
// information to the credentials, and checks what the readings promise.
#include "Envelope.h"
#include "JsonParse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vtHttp;

namespace
{

void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const SFlavour& flavour = (data[0] & 1) != 0 ? kTeacherFlavour : kStudentFlavour;
    const int reading = (data[0] >> 1) & 3;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string tips;
    ErrorTextMap table;
    InitErrorTable(flavour, table);
    CVTEnvelopeReader reader(flavour, tips, table);
    const std::string unchanged = "\x01unchanged";
    std::string out = unchanged;
    int result = 0;
    switch (reading)
    {
    case 0:
        result = reader.ParseStatus(body);
        break;
    case 1:
        result = reader.ParseResult(body, out);
        break;
    case 2:
        result = reader.ParseResultStrict(body, out);
        break;
    default:
        result = reader.ParseLogin(body, out);
        break;
    }

    // Output is assigned only on success, and then it is compact JSON ending with a line feed
    // that reads back as an object.
    if (result != 0)
    {
        Check(out == unchanged);
    }
    if (out != unchanged)
    {
        Check(!out.empty() && out.back() == '\n');
        Json::Value again;
        Check(CommonJson::Parse(out, again) && again.isObject());
        Check(CompactJson(again) == out);
    }
    // Every code has a text (a message may record an empty one), and a failure message only
    // ever adds the row of its own code.
    Check(table.count(result) == 1 || !ErrorText(flavour, table, result).empty());
    Check(table.size() <= 5);
    Check(table.size() == 4 || table.count(result) == 1);

    // The same bytes as user information.
    Json::Value credentials;
    const int made = MakeCredentials(flavour, body, true, credentials);
    Check(made == 0 || made == kResultNotJson || made == kResultNotSignedIn);
    if (made == 0)
    {
        const std::string cookies = CookieHeader(flavour, credentials);
        Check(cookies.compare(0, 7, "userId=") == 0);
    }
    Json::Value signOut;
    Check(MakeCredentials(flavour, body, false, signOut) != kResultNotSignedIn);
    return 0;
}
