#pragma once

// What the lesson page hands the client, read without a window: the arguments of the bridge
// methods, the class information and class state the service returns, and the tile messages.
// Nothing here keeps state or touches a widget.

#include "JanusSettings.h"

#include <QRect>
#include <QString>
#include <QVariantList>

#include <optional>
#include <string>
#include <vector>

namespace ClassMessages
{

// "Close": the model of a single integer argument; any other list leaves quietly (model 0).
struct CloseArgument
{
    int nModel = 0;
    bool bValid = false;
};
CloseArgument ReadCloseArgument(const QVariantList& arguments);

// "SetAllAudioEnable": the single boolean (true mutes the students).
std::optional<bool> ReadMuteArgument(const QVariantList& arguments);

// "SetAllVideoHotArea": {"1v1": boolean, "hotarea": [{"x", "y", "width", "height"}, ...]}.
struct HotAreas
{
    std::vector<QRect> areas;
    bool b1v1 = false;
};
std::optional<HotAreas> ReadHotAreaArgument(const QVariantList& arguments);

// A tile message: {"type": ..., "target": id, ...}; the members of the other types read as 0 or
// false where absent.
struct TileMessage
{
    std::string sType;
    // A target that is not a whole number in range names nobody (a tile may have the id 0).
    std::optional<int> target;
    QRect pos;
    bool bEnable = false;
};
std::optional<TileMessage> ReadTileMessage(const QString& text);

// "ReceiveSingleMsg": the single text argument and the message it holds.
struct SingleMessage
{
    QString sText;
    TileMessage message;
};
std::optional<SingleMessage> ReadSingleMsgArgument(const QVariantList& arguments);

// "GetClientInfo": the answer's styled text from the account's user information, or nothing when
// that does not parse.
std::optional<std::string> ClientInfoText(const QString& sAccountInfo, qint64 nDifftime,
                                          const std::string& sDomain);

// The class information "GetClassInfo" stores.
struct ClassInfo
{
    int nLocalId = 0;
    QString sClassroom;
    // The media server the information names, when it names one with a room.
    std::optional<vtVideoAudio::MediaServerSettings> mediaServer;
};
std::optional<ClassInfo> ReadClassInfo(const QString& text);

// One participant of the class state.
struct Participant
{
    int nId = 0;
    QString sName;
    int nIndex = 0;
    bool bOnline = false;
    bool bAudio = false;
    bool bVideo = false;
    bool bPen = false;
    int nTrophy = 0;
    QRect pos;
};

// The class state the two state methods store.
struct ClassState
{
    // 0 when the state names no teacher.
    int nTeacherId = 0;
    std::optional<Participant> teacher;
    std::vector<Participant> students;
};
std::optional<ClassState> ReadClassState(const QString& text);

} // namespace ClassMessages
