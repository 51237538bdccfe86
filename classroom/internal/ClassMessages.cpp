/*
 * Turns the page's call arguments and the service's JSON texts into plain structures, and builds
 * the client information text. The readers check the outer form first and return an empty result
 * if it is wrong. Past that check they are lenient: unusable members become 0, false or empty text
 * through the ClassJson helpers, and the rest is still returned. Nothing is kept between calls.
 */
#include "ClassMessages.h"

#include "ClassJson.h"

#include <json/value.h>
#include <json/writer.h>

namespace ClassMessages
{

using ClassJson::BoolOf;
using ClassJson::FlagOf;
using ClassJson::IntOf;
using ClassJson::Member;
using ClassJson::ParseJson;
using ClassJson::RectOf;
using ClassJson::TextOf;

namespace
{

// Compares the stored type instead of asking whether it converts, so a text "1", a bool or a
// double 1.0 is refused although QVariant could turn each into an int.
bool IsIntegerArgument(const QVariant& v)
{
    const int type = v.userType();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong;
}

bool IsSingleText(const QVariantList& arguments)
{
    return arguments.size() == 1 && arguments.front().userType() == QMetaType::QString;
}

// The rectangle sits two levels down, as in {"videoPos": {"value": {"x": 10, "y": 20, "width":
// 160, "height": 120}}}. If either level is missing, all four numbers are 0.
QRect PosOf(const Json::Value& participant)
{
    return RectOf(Member(Member(participant, "videoPos"), "value"));
}

} // namespace

CloseArgument ReadCloseArgument(const QVariantList& arguments)
{
    if (arguments.size() == 1 && IsIntegerArgument(arguments.front()))
    {
        return {arguments.front().toInt(), true};
    }
    return {};
}

// The empty result keeps "not a single bool" apart from a real false.
std::optional<bool> ReadMuteArgument(const QVariantList& arguments)
{
    if (arguments.size() != 1 || arguments.front().userType() != QMetaType::Bool)
    {
        return std::nullopt;
    }
    return arguments.front().toBool();
}

std::optional<HotAreas> ReadHotAreaArgument(const QVariantList& arguments)
{
    Json::Value message;
    // The count is checked first, because front() must not be called on an empty list.
    if (!IsSingleText(arguments) || !ParseJson(arguments.front().toString(), message))
    {
        return std::nullopt;
    }
    HotAreas result;
    const Json::Value& list = Member(message, "hotarea");
    // A missing list still gives a valid result with no areas. An unusable entry becomes a zero
    // rectangle and is not dropped, so positions match the page's list.
    if (list.isArray())
    {
        for (const Json::Value& rect : list)
        {
            result.areas.push_back(RectOf(rect));
        }
    }
    result.b1v1 = BoolOf(message, "1v1");
    return result;
}

std::optional<TileMessage> ReadTileMessage(const QString& text)
{
    Json::Value message;
    if (!ParseJson(text, message))
    {
        return std::nullopt;
    }
    TileMessage result;
    result.sType = JsonRead::TextMember(message, "type");
    // Kept in the form WholeNumber returns, so a message without a usable target differs from one
    // with target 0.
    result.target = JsonRead::WholeNumber<int>(Member(message, "target"));
    // Each type reads only the members it has.
    if (result.sType == "SetVideoPos")
    {
        result.pos = QRect(IntOf(message, "x"), IntOf(message, "y"), IntOf(message, "width"),
                           IntOf(message, "height"));
    }
    else if (result.sType == "SetAudioEnable" || result.sType == "SetPenEnable" ||
             result.sType == "SetVideoEnable")
    {
        result.bEnable = BoolOf(message, "enable");
    }
    // An unknown type is not refused: it comes back with its name and target, and the caller
    // decides what to do with it.
    return result;
}

std::optional<SingleMessage> ReadSingleMsgArgument(const QVariantList& arguments)
{
    if (!IsSingleText(arguments))
    {
        return std::nullopt;
    }
    SingleMessage result;
    // The page's text is kept unchanged beside its parsed form, so a caller can use either without
    // writing the JSON again.
    result.sText = arguments.front().toString();
    std::optional<TileMessage> message = ReadTileMessage(result.sText);
    if (!message)
    {
        return std::nullopt;
    }
    result.message = std::move(*message);
    return result;
}

std::optional<std::string> ClientInfoText(const QString& sAccountInfo, qint64 nDifftime,
                                          const std::string& sDomain)
{
    Json::Value userInfo;
    if (!ParseJson(sAccountInfo, userInfo))
    {
        return std::nullopt;
    }
    Json::Value info(Json::objectValue);
    // The cast names jsoncpp's own 64-bit type. Where that is a different type from qint64, the
    // plain value would make the choice of constructor ambiguous.
    info["difftime"] = Json::Int64(nDifftime);
    info["domain"] = sDomain;
    // Only these two members are taken from the account information, with whatever JSON type they
    // have; one that is absent is left out of the text.
    for (const char* key : {"passToken", "serviceToken"})
    {
        if (userInfo.isMember(key))
        {
            info[key] = userInfo[key];
        }
    }
    Json::StyledWriter writer;
    return writer.write(info);
}

std::optional<ClassInfo> ReadClassInfo(const QString& text)
{
    Json::Value info;
    if (!ParseJson(text, info))
    {
        return std::nullopt;
    }
    ClassInfo result;
    result.nLocalId = IntOf(info, "id");
    result.sClassroom = TextOf(info, "classroomId");
    const Json::Value& media = Member(info, "mediaServer");
    const Json::Value& room = Member(media, "room");
    // The room must be a non-negative whole number, so a text "12" is not accepted here, although
    // TextOf takes both forms for classroomId. Without it mediaServer is not filled, while the id
    // and classroom are still returned.
    if (media.isObject() && room.isUInt64())
    {
        vtVideoAudio::MediaServerSettings settings;
        settings.url = TextOf(media, "url").toStdString();
        settings.room = room.asUInt64();
        settings.pin = TextOf(media, "pin").toStdString();
        settings.token = TextOf(media, "token").toStdString();
        settings.iceAddress = TextOf(media, "iceAddress").toStdString();
        settings.stunServer = TextOf(media, "stun").toStdString();
        const Json::Value& turn = Member(media, "turn");
        // The array test belongs to the loop condition because size() also counts an object's
        // members, which cannot be indexed by number. Entries that are not texts are skipped:
        // ["a", 5, "b"] gives "a" and "b".
        for (Json::ArrayIndex i = 0; turn.isArray() && i < turn.size(); ++i)
        {
            if (turn[i].isString())
            {
                settings.turnServers.push_back(turn[i].asString());
            }
        }
        settings.turnUser = TextOf(media, "turnUser").toStdString();
        settings.turnPassword = TextOf(media, "turnPassword").toStdString();
        settings.relayOnly = BoolOf(media, "relayOnly");
        result.mediaServer = settings;
    }
    return result;
}

std::optional<ClassState> ReadClassState(const QString& text)
{
    Json::Value state;
    if (!ParseJson(text, state))
    {
        return std::nullopt;
    }
    ClassState result;
    const Json::Value& teacher = Member(state, "teacher");
    // Read before the object test, so the id is 0 when there is no teacher, and the teacher entry
    // itself stays unset.
    result.nTeacherId = IntOf(teacher, "teacherId");
    if (teacher.isObject())
    {
        // The teacher's tile always shows sound, picture and pen allowed, and no trophies.
        Participant p;
        p.nId = result.nTeacherId;
        p.sName = TextOf(teacher, "teacherName");
        p.nIndex = IntOf(teacher, "index");
        p.bOnline = BoolOf(teacher, "online");
        p.bAudio = true;
        p.bVideo = true;
        p.bPen = true;
        p.pos = PosOf(teacher);
        result.teacher = p;
    }
    const Json::Value& students = Member(state, "students");
    // A state without a student list is still valid and carries the teacher alone.
    if (!students.isArray())
    {
        return result;
    }
    // Entries keep the order of the list and are not checked for repeated ids, so two with the
    // same studentId give two participants.
    for (const Json::Value& student : students)
    {
        Participant p;
        p.nId = IntOf(student, "studentId");
        p.sName = TextOf(student, "studentName");
        p.nIndex = IntOf(student, "index");
        p.bOnline = BoolOf(student, "online");
        // These flags and the trophy count are wrapped in an object, while "online" is a plain
        // member: {"online": true, "trophy": {"value": 3}} gives bOnline true and nTrophy 3.
        p.bAudio = FlagOf(student, "audioEnable");
        p.bVideo = FlagOf(student, "videoEnable");
        p.bPen = FlagOf(student, "penEnable");
        p.nTrophy = IntOf(Member(student, "trophy"), "value");
        p.pos = PosOf(student);
        result.students.push_back(p);
    }
    return result;
}

} // namespace ClassMessages
