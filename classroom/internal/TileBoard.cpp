/*
 * Turns the page's messages, the stored class texts and the engine's reports into calls on a set
 * of video tiles and one notice label. ApplyClassState creates the tiles, and the other methods
 * act on whatever tiles exist by then. Each student has two: a movable one in list A and a seat
 * one in list B. The own-tile pointers only alias tiles held elsewhere. Awards reach the trophy
 * widget as four-seat arrays, and the area it covers comes back through a signal to the tiles. The
 * notice depends on two stored values, the lost flag and the last quality, and
 * ShowConnectionNotice must run after either changes.
 */
#include "TileBoard.h"

#include "ClassMessages.h"
#include "EngineEvent.h"
#include "JanusSettings.h"
#include "LogQt.h"
#include "QuillonClassWindow.h"
#include "TrophyWidget.h"
#include "VideoView.h"

#include <QFont>
#include <QLabel>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QWindow>

#include <algorithm>

namespace
{

// Top centre of the lesson window, clear of the teacher's corner and the seat row.
constexpr QRect kConnectionNoticeRect(470, 16, 500, 52);

// Builds the notice as a plain holder widget with the label filling it. ShowConnectionNotice
// relies on this pairing: it reaches the holder through the label's parentWidget() to show, hide
// and raise both.
QLabel* MakeConnectionNotice(CQuillonClassWindow* pWindow)
{
    const CFrameMap& map = pWindow->FrameMap();
    auto* pHolder = new QWidget(pWindow);
    pHolder->setGeometry(map.ToWindow(kConnectionNoticeRect));
    auto* pNotice = new QLabel(pHolder);
    // A native window of its own, as the tiles' surfaces have, so that it can be stacked above them.
    pNotice->setAttribute(Qt::WA_DontCreateNativeAncestors);
    // Set after WA_DontCreateNativeAncestors, because making a widget native otherwise forces
    // native windows on its ancestors too.
    pNotice->setAttribute(Qt::WA_NativeWindow);
    pNotice->setGeometry(QRect(QPoint(0, 0), pHolder->size()));
    pNotice->setAlignment(Qt::AlignCenter);
    QFont font = pNotice->font();
    font.setPointSizeF(16 * map.Shrink());
    pNotice->setFont(font);
    const int radius = map.ToWindow(26);
    // The border is at least 1 pixel wide, so it does not vanish when a small window scales 3 down
    // to 0.
    pNotice->setStyleSheet(
        QStringLiteral(
            "color: #7e4825; background: #fdc715; border: %1px solid #7e4825; border-radius: %2px;")
            .arg(std::max(1, map.ToWindow(3)))
            .arg(radius));
    // The style sheet only paints round corners, while the native window stays a rectangle. The
    // mask cuts the window to the same radius, so nothing shows outside the curve.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(pNotice->rect()), radius, radius);
    pNotice->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    return pNotice;
}

} // namespace

CTileBoard::CTileBoard(CQuillonClassWindow* pWindow, CTrophyWidget* pTrophy)
    : m_pWindow(pWindow), m_pTrophyWidget(pTrophy)
{
    QObject::connect(pTrophy, &CTrophyWidget::signalCoverChanged, pWindow,
                     [this](const QRegion& area) { SetTrophyArea(area); });
}

// Clear() deletes the tiles and touches the notice, which are children of the window, so the board
// has to go while those children still exist.
CTileBoard::~CTileBoard()
{
    Clear();
}

void CTileBoard::Clear()
{
    // These point at tiles owned through the teacher pointer or the student lists, so they are
    // reset, not deleted; deleting them as well would free a tile twice.
    m_pSelfViewA = nullptr;
    m_pSelfViewB = nullptr;
    if (m_pTeacherView != nullptr)
    {
        m_pTeacherView->hide();
        delete m_pTeacherView;
        m_pTeacherView = nullptr;
    }
    for (CVideoView* pView : m_listStudentA)
    {
        pView->hide();
        delete pView;
    }
    for (CVideoView* pView : m_listStudentB)
    {
        pView->hide();
        delete pView;
    }
    m_listStudentA.clear();
    m_listStudentB.clear();
    m_bConnectionLost = false;
    m_nLastmileQuality = vtVideoAudio::QUALITY_UNKNOWN;
    // With both causes reset, this hides a notice that was already made. The label itself is kept
    // for the next lesson.
    ShowConnectionNotice();
}

void CTileBoard::SetTrophyArea(const QRegion& area)
{
    // Kept as well as passed on, because ApplyClassState hands it to tiles that are made later.
    m_trophyArea = area;
    if (m_pTeacherView != nullptr)
    {
        m_pTeacherView->SetTrophyArea(area);
    }
    for (const auto* list : {&m_listStudentA, &m_listStudentB})
    {
        for (CVideoView* pView : *list)
        {
            pView->SetTrophyArea(area);
        }
    }
}

// Existing tiles are updated in place and missing ones are created. Nothing here removes a tile: a
// student absent from the new state keeps the earlier pair until Clear().
void CTileBoard::ApplyClassState(const QString& sClassInfo, const QString& sClassState)
{
    const std::optional<ClassMessages::ClassInfo> info = ClassMessages::ReadClassInfo(sClassInfo);
    const std::optional<ClassMessages::ClassState> state = ClassMessages::ReadClassState(sClassState);
    if (!info || !state)
    {
        return;
    }
    // Before any own tile joins the channel; without one the channel keeps what the settings give.
    if (info->mediaServer)
    {
        vtVideoAudio::SetMediaServerSettings(*info->mediaServer);
    }
    const int localId = info->nLocalId;
    const QString& classroom = info->sClassroom;
    const bool bLocalTeacher = localId == state->nTeacherId;
    // The client type describes the local user, not the tile's participant. With local id 7 and
    // teacher id 7 every tile gets 0; with local id 8 every tile gets 1.
    const int clientType = bLocalTeacher ? 0 : 1;

    if (const auto& teacher = state->teacher)
    {
        if (m_pTeacherView != nullptr)
        {
            m_pTeacherView->UpdateVideoInfo(teacher->nIndex, teacher->bOnline, teacher->bAudio,
                                            teacher->bVideo, teacher->bPen, teacher->nTrophy);
        }
        else
        {
            m_pTeacherView =
                new CVideoView(m_pWindow, clientType, 0, 0, teacher->nId, teacher->sName, bLocalTeacher,
                               classroom, teacher->nIndex, teacher->bOnline, teacher->bAudio, teacher->bVideo,
                               teacher->bPen, teacher->nTrophy);
            if (bLocalTeacher)
            {
                m_pSelfViewA = m_pTeacherView;
            }
            m_pTeacherView->SetTrophyArea(m_trophyArea);
        }
        m_pTeacherView->PlaceAt(teacher->pos);
        // Raised before the students are handled, so a student's tile that overlaps the teacher's
        // ends up on top.
        m_pTeacherView->raise();
    }

    for (const ClassMessages::Participant& student : state->students)
    {
        CVideoView* pMovable = FindStudentTile(m_listStudentA, student.nId);
        CVideoView* pSeat = FindStudentTile(m_listStudentB, student.nId);
        if (pMovable != nullptr && pSeat != nullptr)
        {
            for (CVideoView* pView : {pMovable, pSeat})
            {
                pView->UpdateVideoInfo(student.nIndex, student.bOnline, student.bAudio, student.bVideo,
                                       student.bPen, student.nTrophy);
            }
        }
        else
        {
            const bool bSelf = student.nId == localId;
            pSeat = new CVideoView(m_pWindow, clientType, 1, 1, student.nId, student.sName, bSelf, classroom,
                                   student.nIndex, student.bOnline, student.bAudio, student.bVideo,
                                   student.bPen, student.nTrophy);
            // The two tiles differ in the fourth argument: 1 for the seat, 0 for the movable one.
            // Both are appended in the same pass, so an index means the same student in both
            // lists; AddAllTrophy and SetAllAudioEnable depend on that.
            pMovable = new CVideoView(m_pWindow, clientType, 1, 0, student.nId, student.sName, bSelf,
                                      classroom, student.nIndex, student.bOnline, student.bAudio,
                                      student.bVideo, student.bPen, student.nTrophy);
            pSeat->SetTrophyArea(m_trophyArea);
            pMovable->SetTrophyArea(m_trophyArea);
            m_listStudentB.push_back(pSeat);
            m_listStudentA.push_back(pMovable);
            if (bSelf)
            {
                m_pSelfViewB = pSeat;
                m_pSelfViewA = pMovable;
            }
        }
        // Only the movable tile takes the position from the state; the seat tile goes back to its
        // own place. The movable one is raised last so that it covers its seat when they overlap.
        pMovable->PlaceAt(student.pos);
        pSeat->ResetVideoPos();
        pSeat->raise();
        pMovable->raise();
    }
    // Tiles made now lie above the notice.
    ShowConnectionNotice();
}

CVideoView* CTileBoard::FindStudentTile(const std::vector<CVideoView*>& list, int nId)
{
    for (CVideoView* pView : list)
    {
        if (pView->GetId() == nId)
        {
            return pView;
        }
    }
    return nullptr;
}

// Seat numbers run from 1 to 4 and map to array slots 0 to 3: a tile with index 3 and two trophies
// gives sitPos[2] = 1 and trophyCounts[2] = 2. Tiles with an index outside that range are left
// out, and if two share an index the later one's count stands.
void CTileBoard::FillTrophySeats(int sitPos[4], int trophyCounts[4]) const
{
    for (int i = 0; i < 4; ++i)
    {
        sitPos[i] = 0;
        trophyCounts[i] = 0;
    }
    if (m_listStudentA.size() > 4)
    {
        return;
    }
    for (const CVideoView* pView : m_listStudentA)
    {
        const int index = pView->GetIndex();
        if (index >= 1 && index <= 4)
        {
            sitPos[index - 1] = 1;
            trophyCounts[index - 1] = pView->GetTrophy();
        }
    }
}

// Awards one trophy to each student who is online; offline students keep their seat in the arrays
// but get target 0.
void CTileBoard::AddAllTrophy()
{
    QLOG(5) << "onAddAllTrophy";
    int sitPos[4];
    int counts[4];
    int targets[4] = {0, 0, 0, 0};
    FillTrophySeats(sitPos, counts);
    if (m_listStudentA.size() <= 4)
    {
        for (const CVideoView* pView : m_listStudentA)
        {
            const int index = pView->GetIndex();
            if (index >= 1 && index <= 4)
            {
                targets[index - 1] = pView->GetOnline() ? 1 : 0;
            }
        }
    }
    // Called before the tiles are incremented, so the trophy widget receives the counts from
    // before this award. A student going from 2 to 3 is passed as 2.
    m_pTrophyWidget->setTrophyData(sitPos, counts, targets);
    // Not bound by the four-seat limit: with five or more students the arrays are all 0, yet the
    // online tiles still gain their trophy.
    for (size_t i = 0; i < m_listStudentA.size(); ++i)
    {
        if (m_listStudentA[i]->GetOnline())
        {
            m_listStudentA[i]->AddTrophy();
            if (i < m_listStudentB.size())
            {
                m_listStudentB[i]->AddTrophy();
            }
        }
    }
}

// Plays the award for one student. Index 2 gives targets {0, 1, 0, 0}; the range check keeps the
// write inside the array.
void CTileBoard::AwardSeat(CVideoView* pMovable)
{
    const int index = pMovable->GetIndex();
    if (index < 1 || index > 4)
    {
        return;
    }
    int sitPos[4];
    int counts[4];
    int targets[4] = {0, 0, 0, 0};
    FillTrophySeats(sitPos, counts);
    targets[index - 1] = 1;
    m_pTrophyWidget->setTrophyData(sitPos, counts, targets);
}

void CTileBoard::SetAllAudioEnable(const QVariantList& arguments)
{
    const std::optional<bool> bMute = ClassMessages::ReadMuteArgument(arguments);
    if (!bMute)
    {
        return;
    }
    for (size_t i = 0; i < m_listStudentA.size() && i < m_listStudentB.size(); ++i)
    {
        // The argument is true for mute while the tiles take true for enabled, hence the negation.
        m_listStudentA[i]->SetAudioEnable(!*bMute);
        m_listStudentB[i]->SetAudioEnable(!*bMute);
    }
}

void CTileBoard::ResetAllVideoPos()
{
    if (m_pTeacherView != nullptr)
    {
        m_pTeacherView->ResetVideoPos();
    }
    // Seat tiles are left out here; ApplyClassState is what resets them.
    for (CVideoView* pView : m_listStudentA)
    {
        pView->ResetVideoPos();
    }
}

void CTileBoard::SetAllVideoHotArea(const QVariantList& arguments)
{
    const std::optional<ClassMessages::HotAreas> hot = ClassMessages::ReadHotAreaArgument(arguments);
    if (!hot)
    {
        return;
    }
    if (m_pTeacherView != nullptr)
    {
        m_pTeacherView->SetVideoHotArea(hot->areas, hot->b1v1);
    }
    for (CVideoView* pView : m_listStudentA)
    {
        pView->SetVideoHotArea(hot->areas, hot->b1v1);
    }
}

void CTileBoard::ReceiveSingleMsg(const QVariantList& arguments)
{
    const std::optional<ClassMessages::SingleMessage> single =
        ClassMessages::ReadSingleMsgArgument(arguments);
    if (!single)
    {
        return;
    }
    const ClassMessages::TileMessage& message = single->message;
    // Tests whether a target was read, not whether it is nonzero, since 0 can be a tile's id.
    if (!message.target)
    {
        QLOG(2) << "CTileBoard::ReceiveSingleMsg "
                << "\nno usable target";
        return;
    }
    const int target = *message.target;
    // The teacher's tile accepts only "SetVideoPos". Other types addressed to it end here and are
    // not looked up among the students.
    if (m_pTeacherView != nullptr && target == m_pTeacherView->GetId())
    {
        if (message.sType == "SetVideoPos")
        {
            m_pTeacherView->ReceiveSingleMsg(single->sText);
        }
        return;
    }
    CVideoView* pMovable = FindStudentTile(m_listStudentA, target);
    CVideoView* pSeat = FindStudentTile(m_listStudentB, target);
    if (pMovable == nullptr || pSeat == nullptr)
    {
        return;
    }
    // Runs before the tiles handle the message, so the counts passed to the trophy widget are read
    // before the tiles can change them.
    if (message.sType == "AddTrophy")
    {
        AwardSeat(pMovable);
    }
    pMovable->ReceiveSingleMsg(single->sText);
    pSeat->ReceiveSingleMsg(single->sText);
}

// Uses only the first speaker of the report. Uid 0 goes to the local user's own tiles; other uids
// are matched against the tile ids.
void CTileBoard::ApplyVolume(const void* payload)
{
    const auto* volume = static_cast<const vtVideoAudio::EngineVolumePayload*>(payload);
    if (volume == nullptr || volume->speakerCount == 0 || volume->speakers == nullptr)
    {
        return;
    }
    const unsigned uid = volume->speakers[0].uid;
    const int level = static_cast<int>(volume->speakers[0].volume);
    // Uid 0 also takes the lookup path while there is no own tile, since another participant may
    // have the id 0.
    if (uid != 0 || m_pSelfViewA == nullptr)
    {
        if (m_pTeacherView != nullptr && static_cast<unsigned>(m_pTeacherView->GetId()) == uid)
        {
            m_pTeacherView->SetAudioLevel(level);
            return;
        }
        CVideoView* pMovable = FindStudentTile(m_listStudentA, static_cast<int>(uid));
        CVideoView* pSeat = FindStudentTile(m_listStudentB, static_cast<int>(uid));
        if (pMovable != nullptr && pSeat != nullptr)
        {
            pMovable->SetAudioLevel(level);
            pSeat->SetAudioLevel(level);
        }
        return;
    }
    m_pSelfViewA->SetAudioLevel(level);
    // Null when the local user is the teacher, who has one tile instead of a pair.
    if (m_pSelfViewB != nullptr)
    {
        m_pSelfViewB->SetAudioLevel(level);
    }
}

QString CTileBoard::ConnectionNoticeText()
{
    return QStringLiteral("网络连接中断，正在恢复连接...");
}

QString CTileBoard::PoorNetworkNoticeText()
{
    return QStringLiteral("当前网络较差，画面和声音可能卡顿");
}

void CTileBoard::SetConnectionLost(bool bLost)
{
    m_bConnectionLost = bLost;
    if (!bLost)
    {
        // The old connection's quality says nothing of the new one; its first measurement will.
        m_nLastmileQuality = vtVideoAudio::QUALITY_UNKNOWN;
    }
    ShowConnectionNotice();
}

void CTileBoard::ApplyLastmileQuality(const void* payload)
{
    // A null payload leaves the last measured quality, and so the notice, unchanged.
    if (payload != nullptr)
    {
        m_nLastmileQuality = static_cast<const vtVideoAudio::EngineQualityPayload*>(payload)->quality;
        ShowConnectionNotice();
    }
}

void CTileBoard::ShowConnectionNotice()
{
    // Bad, very bad or down: the picture and the sound stutter; poor still carries a lesson.
    const bool bPoorNetwork = m_nLastmileQuality >= vtVideoAudio::AUDIO_QUALITY_BAD;
    const bool bShown = m_bConnectionLost || bPoorNetwork;
    // Created on first need and reused afterwards, so a lesson without trouble never makes the
    // extra native window.
    if (bShown && m_pConnectionNotice == nullptr)
    {
        m_pConnectionNotice = MakeConnectionNotice(m_pWindow);
    }
    if (m_pConnectionNotice == nullptr)
    {
        return;
    }
    // The lost connection says more than the poor network it brings.
    m_pConnectionNotice->setText(m_bConnectionLost ? ConnectionNoticeText() : PoorNetworkNoticeText());
    // Its place never meets the trophy's cups and badges: it stays during an award.
    QWidget* pHolder = m_pConnectionNotice->parentWidget();
    // The label is never shown or hidden by itself; it follows its holder.
    pHolder->setVisible(bShown);
    if (bShown)
    {
        pHolder->raise();
        // The label is its holder's only child, so its own raise() would not restack its window.
        if (QWindow* pNative = m_pConnectionNotice->windowHandle())
        {
            pNative->raise();
        }
    }
}
