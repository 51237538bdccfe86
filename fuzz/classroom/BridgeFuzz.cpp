// Feeds arbitrary page arguments to every bridge method's argument reader, and arbitrary text to
// the readers of the class information, the class state, the tile messages and the account's user
// information; checks what the readers promise. The first byte picks the shape of the argument
// list the page passes, the rest is its text.
#include "ClassMessages.h"
#include "FuzzCheck.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace ClassMessages;

namespace
{

// The lists a page can pass: the browser hands integral numbers over as int or long long, other
// numbers as double.
QVariantList ArgumentsOf(uint8_t shape, const QString& text)
{
    const qlonglong number = text.toLongLong();
    switch (shape % 8)
    {
    case 0:
        return {text};
    case 1:
        return {};
    case 2:
        return {text, text};
    case 3:
        return {static_cast<int>(number)};
    case 4:
        return {!text.isEmpty()};
    case 5:
        return {number};
    case 6:
        return {text.toDouble()};
    default:
        return {QVariant(), text};
    }
}

void ReadArguments(const QVariantList& arguments)
{
    const CloseArgument close = ReadCloseArgument(arguments);
    FuzzCheck(close.bValid || close.nModel == 0);
    FuzzCheck(!close.bValid || arguments.size() == 1);
    FuzzCheck(!ReadMuteArgument(arguments) || arguments.size() == 1);
    ReadHotAreaArgument(arguments);
    if (const std::optional<SingleMessage> single = ReadSingleMsgArgument(arguments))
    {
        FuzzCheck(arguments.size() == 1 && single->sText == arguments.front().toString());
    }
}

void ReadTexts(const QString& text)
{
    ReadTileMessage(text);
    ReadClassInfo(text);
    if (const std::optional<ClassState> state = ReadClassState(text))
    {
        FuzzCheck(!state->teacher || state->teacher->nId == state->nTeacherId);
    }
    if (const std::optional<std::string> info = ClientInfoText(text, -7, "host"))
    {
        // The answer is an object the page can read back.
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value value;
        FuzzCheck(reader->parse(info->data(), info->data() + info->size(), &value, nullptr) &&
                  value.isObject() && value["difftime"].asInt64() == -7 &&
                  value["domain"].asString() == "host");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    ReadArguments(ArgumentsOf(data[0], text));
    ReadTexts(text);
    return 0;
}
