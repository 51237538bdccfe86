/*
 * Shows one participant's tile in the lesson window and handles its buttons and dragging. The tile
 * stacks two native child windows, the video surface and an overlay with name tag and buttons, and
 * masks cut both so that the picture and the trophy layer show through. State comes in through the
 * constructor, the setters and ReceiveSingleMsg, is kept in fields, and Refresh derives icons,
 * muting and visibility from them. A button click changes no field but sends a JSON request
 * through the lesson window; a finished drag places the tile first and then sends its position.
 */
#include "VideoView.h"

#include "DrawingScale.h"
#include "LogQt.h"
#include "QuillonClassWindow.h"
#include "VideoAudio.h"
#include "internal/ClassMessages.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QRegion>
#include <QResizeEvent>

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>

namespace
{

const QString kResourceRoot = QStringLiteral(":/Res/ClassViedoView/");
// Size of the frame in which tiles are placed and dragged. These are frame units; CFrameMap turns
// them into window pixels.
constexpr int kWindowWidth = 1440;
constexpr int kWindowHeight = 810;

QString Picture(const QString& sName)
{
    return kResourceRoot + sName;
}

QString Styled(const Json::Value& value)
{
    Json::StyledWriter writer;
    return QString::fromStdString(writer.write(value));
}

// Stretches the picture to the widget's present size and sets it as the palette's window brush. It
// has to run again after each resize, since a brush repeats its picture rather than stretching it,
// and it shows only on widgets with autoFillBackground. An unreadable picture leaves the palette
// as it was.
void PaintBackground(QWidget* pWidget, const QString& sPicture)
{
    QPalette palette = pWidget->palette();
    const QPixmap pixmap =
        DrawingScale::StretchedPixmap(sPicture, pWidget->size(), pWidget->devicePixelRatioF());
    if (!pixmap.isNull())
    {
        palette.setBrush(QPalette::Window, QBrush(pixmap));
        pWidget->setPalette(palette);
    }
}

} // namespace

// nRoleType says whose tile it is (1 a student's, 0 the teacher's) and nClientType who is watching
// (0 the teacher). Tiles with nViewType 0 are the ones tied to the media channel. GetVideoObject
// may give null; the tile then works without any channel calls.
CVideoView::CVideoView(CQuillonClassWindow* pClassWindow, int nClientType, int nRoleType, int nViewType,
                       int nId, const QString& sName, bool bSelf, const QString& sClassroom, int nIndex,
                       bool bOnline, bool bAudioEnable, bool bVideoEnable, bool bPenEnable, int nTrophy)
    : QWidget(pClassWindow), m_pClassWindow(pClassWindow), m_pCommunicate(pClassWindow->GetVideoObject()),
      m_nClientType(nClientType), m_nRoleType(nRoleType), m_nViewType(nViewType), m_sName(sName), m_nId(nId),
      m_bSelf(bSelf), m_sClassroom(sClassroom), m_nIndex(nIndex), m_bOnline(bOnline), m_nTrophy(nTrophy),
      m_bAudioEnable(bAudioEnable), m_bVideoEnable(bVideoEnable), m_bPenEnable(bPenEnable)
{
    setAutoFillBackground(true);
    QLOG(2) << "CVideoView:: CVideoView:"
            << "\nClientType:" << nClientType << "\nRoleType:" << nRoleType << "\nViewType:" << nViewType
            << "\nid:" << nId << "\nname:" << sName << "\nbSelf:" << bSelf << "\nclassroom:" << sClassroom
            << "\nindex:" << nIndex << "\nonline:" << bOnline << "\nAudioEnable:" << bAudioEnable
            << "\nVideoEnable:" << bVideoEnable << "\nPenEnable:" << bPenEnable << "\nTrophy:" << nTrophy;

    // The engine draws into the surface's own window; the overlay needs one as well to stay above
    // it, and its mask keeps all but the tag and the buttons see-through.
    m_pVideoWidget = new QWidget(this);
    // Without this attribute the surface's native window would make the tile and the widgets above
    // it native too.
    m_pVideoWidget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_pVideoWidget->setAttribute(Qt::WA_NativeWindow);
    // Presses on the picture fall through to the tile, where mousePressEvent starts the drag.
    m_pVideoWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the surface, and so stacked above it among the tile's children.
    m_pOverlay = new QWidget(this);
    m_pOverlay->setAutoFillBackground(true);
    m_pOverlay->setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_pOverlay->setAttribute(Qt::WA_NativeWindow);

    const CFrameMap& map = pClassWindow->FrameMap();
    m_pNameBg = new QLabel(m_pOverlay);
    m_pNameBg->setPixmap(DrawingScale::Pixmap(Picture(QStringLiteral("nameBg.png")), devicePixelRatioF()));
    m_pNameBg->setScaledContents(true);
    m_pNameBg->setGeometry(map.ToWindow(QRect(6, 6, 72, 26)));
    m_pNameBg->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pNameLabel = new QLabel(m_pOverlay);
    m_pNameLabel->setGeometry(map.ToWindow(QRect(6, 6, 72, 26)));
    m_pNameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont nameFont = m_pNameLabel->font();
    nameFont.setPointSizeF(16 * map.Shrink());
    m_pNameLabel->setFont(nameFont);
    m_pNameLabel->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    // The name is cut to the tag's width in window pixels, measured with the same scaled font the
    // label uses; a long name ends in an ellipsis.
    m_pNameLabel->setText(QFontMetrics(nameFont).elidedText(sName, Qt::ElideRight, map.ToWindow(72)));
    m_pNameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto makeButton = [this, &map]()
    {
        auto* pButton = new QPushButton(m_pOverlay);
        pButton->setFlat(true);
        pButton->setIconSize(map.ToWindow(QSize(42, 42)));
        // A click on a button leaves the keyboard focus where it was.
        pButton->setFocusPolicy(Qt::NoFocus);
        pButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        return pButton;
    };
    m_pBtnTrophy = makeButton();
    SetButtonIcon(m_pBtnTrophy, QStringLiteral("trophy.png"));
    m_pTrophyLabel = new QLabel(m_pOverlay);
    QFont countFont = m_pTrophyLabel->font();
    countFont.setPointSizeF(12 * map.Shrink());
    m_pTrophyLabel->setFont(countFont);
    m_pTrophyLabel->setStyleSheet(QStringLiteral("color: #fdc324; background: transparent;"));
    // The count lies over the trophy button, so clicks have to pass through it.
    m_pTrophyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pBtnAudio = makeButton();
    m_pBtnPen = makeButton();
    m_pBtnVideo = makeButton();
    connect(m_pBtnTrophy, &QPushButton::clicked, this, &CVideoView::onBtnAddTrophy);
    connect(m_pBtnAudio, &QPushButton::clicked, this, &CVideoView::onBtnSetAudioEnable);
    connect(m_pBtnPen, &QPushButton::clicked, this, &CVideoView::onBtnSetPenEnable);
    connect(m_pBtnVideo, &QPushButton::clicked, this, &CVideoView::onBtnSetVideoEnable);

    // The teacher's tile has neither trophy nor pen button. The video button is missing here
    // because Refresh decides its visibility anew each time.
    const bool bStudent = nRoleType == 1;
    m_pBtnTrophy->setVisible(bStudent);
    m_pTrophyLabel->setVisible(bStudent);
    m_pBtnAudio->setVisible(true);
    m_pBtnPen->setVisible(bStudent && nClientType == 0);

    if (nViewType == 0 && m_pCommunicate != nullptr)
    {
        // winId() creates the native handle if there is none yet, and the engine needs it at once.
        // Building one's own tile is what joins the channel, with the classroom as its name; other
        // tiles only tie their surface to the participant's id.
        const auto surface = static_cast<vtVideoAudio::WindowHandle>(m_pVideoWidget->winId());
        if (bSelf)
        {
            vtVideoAudio::ChannelJoinInfo info;
            info.videoWindow = surface;
            info.channelName = sClassroom.toStdWString();
            info.uid = static_cast<std::uint32_t>(nId);
            m_pCommunicate->JoinChannel(info);
        }
        else
        {
            m_pCommunicate->SetupRemoteVideo(surface, static_cast<unsigned int>(nId));
        }
    }
    // Comes last because it uses the labels, the buttons and the channel set up above.
    Refresh();
}

CVideoView::~CVideoView() = default;

void CVideoView::SetButtonIcon(QPushButton* pButton, const QString& sName)
{
    pButton->setIcon(QIcon(Picture(sName)));
    // A QIcon cannot tell which file it came from, so the name is kept as a property to be read
    // back.
    pButton->setProperty("iconName", sName);
}

void CVideoView::SetAudioIcon(const QString& sName)
{
    // Remembered because SetAudioLevel reads the name to recognise the muted look.
    m_sAudioIcon = sName;
    SetButtonIcon(m_pBtnAudio, sName);
}

// Brings icons, channel muting and visibility in line with the fields, so the setters change a
// field and then call it. It also puts the volume icon back to audio0.png until the next
// SetAudioLevel.
void CVideoView::Refresh()
{
    m_pTrophyLabel->setText(QString::number(m_nTrophy));
    // The teacher sees every muted student; a student sees only her own mute.
    const bool bDisabledLook = m_nRoleType == 1 && !m_bAudioEnable && (m_nClientType == 0 || m_bSelf);
    SetAudioIcon(bDisabledLook ? QStringLiteral("audioDisable.png") : QStringLiteral("audio0.png"));
    if (m_nViewType == 0 && m_pCommunicate != nullptr)
    {
        if (m_bSelf)
        {
            m_pCommunicate->MuteLocalAudio(!m_bAudioEnable);
            m_pCommunicate->MuteLocalVideo(!m_bVideoEnable);
        }
        else
        {
            // For other participants only the sound is muted in the channel; their video switch
            // works through UpdateSurface, which hides the surface.
            m_pCommunicate->MuteRemoteAudio(static_cast<unsigned int>(m_nId), !m_bAudioEnable);
        }
    }
    m_sPenIcon = m_bPenEnable ? QStringLiteral("pen.png") : QStringLiteral("penDisable.png");
    m_sVideoIcon = m_bVideoEnable ? QStringLiteral("video.png") : QStringLiteral("videoDisable.png");
    SetButtonIcon(m_pBtnPen, m_sPenIcon);
    SetButtonIcon(m_pBtnVideo, m_sVideoIcon);
    // A student sees the teacher's switch of her own video as she sees her mute.
    m_pBtnVideo->setVisible(m_nRoleType == 1 && (m_nClientType == 0 || (m_bSelf && !m_bVideoEnable)));

    UpdateSurface();

    // Index -1 means the tile has no seat. Being offline hides only tiles of view type 0; the
    // other types stay up with their background.
    if (m_nIndex == -1 || (m_nViewType == 0 && !m_bOnline))
    {
        hide();
    }
    else
    {
        hide();
        show();
    }
}

// An online tile with video enabled shows its surface if it is one's own or of view type 0. In all
// other cases the surface is hidden and the tile's background picture is seen.
void CVideoView::UpdateSurface()
{
    // Her own picture goes with what the teacher allows, as everyone else's.
    bool bSurface = m_bOnline && m_bSelf && m_bVideoEnable;
    if (m_bVideoEnable && !m_bOnline)
    {
        bSurface = false;
    }
    else if (m_bVideoEnable && m_nViewType == 0)
    {
        bSurface = true;
    }
    // An empty mask would show the whole window: one wholly under the trophy's area is hidden.
    const bool bUnderTrophy = !m_trophyCut.isEmpty() && (QRegion(rect()) - m_trophyCut).isEmpty();
    m_pVideoWidget->setVisible(bSurface && !bUnderTrophy);
}

void CVideoView::SetTrophyArea(const QRegion& area)
{
    // Kept in the lesson window's pixels and uncut, because a tile that moves later needs the
    // whole area to work out its new cut.
    m_trophyArea = area;
    ApplyTrophyArea();
}

// Moves the trophy area into the tile's own coordinates and takes it out of both masks. With the
// tile at (100, 500), 260 x 146 in size, and an area of 100 x 60 at (150, 480), the shifted area
// starts at (50, -20) and the cut is 100 x 40 at (50, 0).
void CVideoView::ApplyTrophyArea()
{
    // Masks equal to the ones set are not set again (QWidget::setMask).
    const QRegion cut = m_trophyArea.translated(-pos()) & QRegion(rect());
    m_trophyCut = cut;
    if (cut.isEmpty())
    {
        m_pVideoWidget->clearMask();
    }
    else
    {
        m_pVideoWidget->setMask(QRegion(rect()) - cut);
    }
    const QRegion overlay = m_overlayMask - cut;
    m_pOverlay->setMask(overlay);
    // The overlay mask is empty until the first resize, and may become so under the trophies. As
    // an empty mask would show the whole overlay, it is hidden instead.
    m_pOverlay->setVisible(!overlay.isEmpty());
    // Follows the new m_trophyCut, from which it tells whether anything of the surface is left.
    UpdateSurface();
}

void CVideoView::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // The trophy area stays put in the window, so a moved tile is covered in another place.
    ApplyTrophyArea();
}

void CVideoView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width();
    const int h = height();
    // The frame's lengths as this window draws them; corners stay at the tile's edges.
    const CFrameMap& map = m_pClassWindow->FrameMap();
    // Only the size is converted here; x and y must already be window pixels.
    const auto at = [&map](int x, int y, int size)
    { return QRect(x, y, map.ToWindow(size), map.ToWindow(size)); };
    const int m6 = map.ToWindow(6);
    const int m32 = map.ToWindow(32);
    const int m48 = map.ToWindow(48);
    PaintBackground(this, Picture(QStringLiteral("icon.png")));
    m_pVideoWidget->setGeometry(0, 0, w, h);
    m_pOverlay->setGeometry(0, 0, w, h);
    PaintBackground(m_pOverlay, Picture(QStringLiteral("bg.png")));

    // Two circles and a bar form the name tag. In frame units the circles start at 6 and 52 and
    // are 26 wide, so their centres are 19 and 65, just where the bar begins and ends; together
    // they span 6 to 78, the label's 72.
    QRegion mask(at(m6, m6, 26), QRegion::Ellipse);
    mask += QRegion(at(map.ToWindow(52), m6, 26), QRegion::Ellipse);
    mask += QRegion(map.ToWindow(QRect(19, 6, 46, 26)));
    // The button circles use the same rectangles as the setGeometry calls below, so change both
    // together or a button is clipped. An offset of 32 for a size of 26, or 48 for 42, leaves a
    // margin of 6.
    mask += QRegion(at(w - m32, m6, 26), QRegion::Ellipse);
    if (m_nRoleType == 1)
    {
        mask += QRegion(at(w - m48, h - m48, 42), QRegion::Ellipse);
        if (m_nClientType == 0)
        {
            mask += QRegion(at(w - m32, map.ToWindow(36), 26), QRegion::Ellipse);
            mask += QRegion(at(w - m32, map.ToWindow(66), 26), QRegion::Ellipse);
        }
    }
    // Stored without the trophy cut, so that each new area is taken from the full shape and
    // earlier cuts do not add up.
    m_overlayMask = mask;
    ApplyTrophyArea();

    m_pBtnTrophy->setGeometry(at(w - m48, h - m48, 42));
    m_pTrophyLabel->setGeometry(w - map.ToWindow(24), h - map.ToWindow(28), map.ToWindow(24),
                                map.ToWindow(12));
    m_pBtnAudio->setGeometry(at(w - m32, m6, 26));
    m_pBtnPen->setGeometry(at(w - m32, map.ToWindow(36), 26));
    m_pBtnVideo->setGeometry(at(w - m32, map.ToWindow(66), 26));
}

void CVideoView::PlaceAt(const QRect& frameRect)
{
    // The frame rectangle is kept as given, since reading it back from window pixels would bring
    // in rounding. Dragging and dropping work from it.
    m_frameRect = frameRect;
    setGeometry(m_pClassWindow->FrameMap().ToWindow(frameRect));
}

QRect CVideoView::DefaultRect(int nRoleType, int nIndex)
{
    if (nRoleType == 0)
    {
        return QRect(1140, 70, 280, 230);
    }
    // Seats count from 1 and are 280 apart: seat 1 starts at x 20, seat 2 at 300, seat 4 at 860.
    // With a width of 260 that leaves gaps of 20, and seat 4 ends at 1120, left of the teacher's
    // tile at 1140.
    return QRect(nIndex * 280 - 260, 644, 260, 146);
}

void CVideoView::ResetVideoPos()
{
    // Uses the current index, so a new seat has to be set through UpdateVideoInfo before this
    // call.
    const QRect rect = DefaultRect(m_nRoleType, m_nIndex);
    if (m_nRoleType == 0)
    {
        QLOG(2) << "CVideoView:: ResetVideoPosImpl teacher: ";
    }
    else
    {
        QLOG(2) << "CVideoView:: ResetVideoPosImpl student: ";
    }
    PlaceAt(rect);
    Refresh();
}

void CVideoView::SetVideoHotArea(std::vector<QRect> hotArea, bool b1v1)
{
    QString areas;
    for (const QRect& r : hotArea)
    {
        areas +=
            QStringLiteral("\nx:%1\ny:%2\nw:%3\nh:%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    QLOG(2) << "CVideoView:: SetVideoHotArea:" << areas << "\n1v1:" << b1v1;
    // The areas are in frame units, as mouseReleaseEvent compares them with m_frameRect. Each call
    // replaces the former list, and an empty list leaves no area to snap to.
    m_hotAreas = std::move(hotArea);
    m_b1v1 = b1v1;
}

void CVideoView::SetVideoPos(int x, int y, int width, int height)
{
    QLOG(2) << "CVideoView:: SetVideoPos:"
            << "\nx:" << x << "\ny:" << y << "\nw:" << width << "\nh:" << height;
    PlaceAt(QRect(x, y, width, height));
    Refresh();
}

void CVideoView::AddTrophy()
{
    QLOG(2) << "CVideoView:: AddTrophy:";
    ++m_nTrophy;
    Refresh();
}

void CVideoView::SetAudioEnable(bool bEnable)
{
    QLOG(2) << "CVideoView:: SetAudioEnable:"
            << "\nEnable:" << bEnable;
    m_bAudioEnable = bEnable;
    Refresh();
}

void CVideoView::SetPenEnable(bool bEnable)
{
    QLOG(2) << "CVideoView:: SetPenEnable:"
            << "\nEnable:" << bEnable;
    m_bPenEnable = bEnable;
    Refresh();
}

void CVideoView::SetVideoEnable(bool bEnable)
{
    QLOG(2) << "CVideoView:: SetVideoEnable:"
            << "\nEnable:" << bEnable;
    m_bVideoEnable = bEnable;
    Refresh();
}

// Takes over the whole state and refreshes once. A changed index does not move the tile; that
// takes ResetVideoPos or SetVideoPos.
void CVideoView::UpdateVideoInfo(int nIndex, bool bOnline, bool bAudioEnable, bool bVideoEnable,
                                 bool bPenEnable, int nTrophy)
{
    QLOG(2) << "CVideoView:: UpdateVideoInfo:"
            << "\nindex:" << nIndex << "\nonline:" << bOnline << "\nAudioEnable:" << bAudioEnable
            << "\nVideoEnable:" << bVideoEnable << "\nPenEnable:" << bPenEnable << "\nTrophy:" << nTrophy;
    m_nIndex = nIndex;
    m_bOnline = bOnline;
    m_bAudioEnable = bAudioEnable;
    m_bVideoEnable = bVideoEnable;
    m_bPenEnable = bPenEnable;
    m_nTrophy = nTrophy;
    Refresh();
}

// Picks the icon by loudness: 84 gives audio0.png, 85 audio1.png and 170 audio2.png.
void CVideoView::SetAudioLevel(int nVolume)
{
    // The icon decides, not m_bAudioEnable: a student watching another muted student sees no muted
    // look, so the level icon goes on changing there.
    if (m_sAudioIcon == QLatin1String("audioDisable.png"))
    {
        return;
    }
    if (nVolume >= 170)
    {
        SetAudioIcon(QStringLiteral("audio2.png"));
    }
    else if (nVolume >= 85)
    {
        SetAudioIcon(QStringLiteral("audio1.png"));
    }
    else
    {
        SetAudioIcon(QStringLiteral("audio0.png"));
    }
}

// Applies a message to this tile if it can be read and its target is this participant's id. It
// goes through the plain setters, which send nothing, so a received message is not sent out again.
// Unknown types have no effect.
void CVideoView::ReceiveSingleMsg(QString json)
{
    QLOG(2) << "CVideoView:: ReceiveSingleMsg:"
            << "\nData:" << json;
    const std::optional<ClassMessages::TileMessage> message = ClassMessages::ReadTileMessage(json);
    if (!message || message->target != m_nId)
    {
        return;
    }
    const std::string& type = message->sType;
    if (type == "SetVideoPos")
    {
        // Tiles of view type 1 keep their place whatever position the message carries.
        if (m_nViewType != 1)
        {
            SetVideoPos(message->pos.x(), message->pos.y(), message->pos.width(), message->pos.height());
        }
    }
    else if (type == "AddTrophy")
    {
        AddTrophy();
    }
    else if (type == "SetAudioEnable")
    {
        SetAudioEnable(message->bEnable);
    }
    else if (type == "SetPenEnable")
    {
        SetPenEnable(message->bEnable);
    }
    else if (type == "SetVideoEnable")
    {
        SetVideoEnable(message->bEnable);
    }
}

void CVideoView::mousePressEvent(QMouseEvent* e)
{
    // Only the teacher's client can drag, and only tiles of view type 0. Other presses take
    // QWidget's usual path.
    if (m_nClientType == 0 && m_nViewType == 0 && e->button() == Qt::LeftButton)
    {
        // The grip point inside the tile, in frame units; the move handler subtracts it so that
        // the tile does not jump to the cursor.
        const QPoint press = m_pClassWindow->FrameMap().ToFrame(e->pos());
        m_nPressX = press.x();
        m_nPressY = press.y();
        m_bDragging = true;
        raise();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

// The cursor is taken from its global position and mapped to the lesson window, because positions
// relative to the tile would shift as the tile moves along.
void CVideoView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_bDragging)
    {
        QWidget::mouseMoveEvent(e);
        return;
    }
    // Dragged in the frame, as the page places tiles.
    const QPoint cursor = m_pClassWindow->FrameMap().ToFrame(m_pClassWindow->mapFromGlobal(e->globalPos()));
    // Limits for the top left corner that keep the tile inside the frame: 1180 and 664 for a tile
    // of 260 x 146. The lower bound of 0 matters for a tile larger than the frame, as std::clamp
    // requires that its upper limit is not below its lower one.
    const int maxX = std::max(0, kWindowWidth - m_frameRect.width());
    const int maxY = std::max(0, kWindowHeight - m_frameRect.height());
    PlaceAt(QRect(
        QPoint(std::clamp(cursor.x() - m_nPressX, 0, maxX), std::clamp(cursor.y() - m_nPressY, 0, maxY)),
        m_frameRect.size()));
}

void CVideoView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_bDragging)
    {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    m_bDragging = false;
    // The drop is judged by where the tile was let go, not by the target chosen below. The first
    // hot area it touches, in list order, gives both place and size.
    const QRect r = m_frameRect;
    const auto hot =
        std::find_if(m_hotAreas.begin(), m_hotAreas.end(), [&r](const QRect& a) { return a.intersects(r); });
    QRect target;
    if (hot != m_hotAreas.end())
    {
        target = *hot;
    }
    else if (m_b1v1)
    {
        target = DefaultRect(m_nRoleType, m_nIndex);
    }
    else
    {
        // Dropped in the open, the tile stays where it is but returns to its default size, which
        // undoes the size of an earlier hot area.
        target = QRect(r.topLeft(), DefaultRect(m_nRoleType, m_nIndex).size());
    }
    // The bottom 180 and the right 280 units are the home strips, and they win over a hot area. A
    // tile of 260 x 146 dropped at (500, 500) reaches down to 646, past 630, and so goes back to
    // its seat.
    if (r.intersects(QRect(0, 630, kWindowWidth, 180)) || r.intersects(QRect(1160, 0, 280, kWindowHeight)))
    {
        target = DefaultRect(m_nRoleType, m_nIndex);
    }
    PlaceAt(target);
    onSetVideoPos(target.x(), target.y(), target.width(), target.height());
}

// Sends the position in frame units, which do not depend on the window's size. For an offline
// participant nothing is sent, though the tile has already moved here.
void CVideoView::onSetVideoPos(int x, int y, int width, int height)
{
    QLOG(2) << "CVideoView:: onSetVideoPos: "
            << "\nClientType:" << m_nClientType << "\nOnline:" << m_bOnline << "\nx:" << x << "\ny:" << y
            << "\nw:" << width << "\nh:" << height;
    if (!m_bOnline)
    {
        return;
    }
    Json::Value message(Json::objectValue);
    message["type"] = "SetVideoPos";
    message["target"] = m_nId;
    message["x"] = x;
    message["y"] = y;
    message["width"] = width;
    message["height"] = height;
    SendSingleMsg(Styled(message));
}

// bEnable is the wished state. Nothing is sent unless the teacher's client asks it for an online
// student, so the audio button on the teacher's own tile has no effect.
void CVideoView::SendEnableMessage(const char* type, bool bEnable)
{
    if (m_nClientType != 0 || m_nRoleType != 1 || !m_bOnline)
    {
        return;
    }
    Json::Value message(Json::objectValue);
    message["type"] = type;
    message["target"] = m_nId;
    message["enable"] = bEnable;
    SendSingleMsg(Styled(message));
}

void CVideoView::onBtnAddTrophy()
{
    QLOG(2) << "CVideoView:: onBtnAddTrophy: ";
    if (m_nClientType != 0 || m_nRoleType != 1 || !m_bOnline)
    {
        return;
    }
    // The message carries no count: the receiving tile adds one for each message, and the number
    // shown here stays until one comes in.
    Json::Value message(Json::objectValue);
    message["type"] = "AddTrophy";
    message["target"] = m_nId;
    SendSingleMsg(Styled(message));
}

void CVideoView::onBtnSetAudioEnable()
{
    QLOG(2) << "CVideoView:: onBtnSetAudioEnable: ";
    // The field is not flipped here, so two quick clicks on an audible student both ask for false
    // until an update arrives.
    SendEnableMessage("SetAudioEnable", !m_bAudioEnable);
}

void CVideoView::onBtnSetVideoEnable()
{
    QLOG(2) << "CVideoView:: onBtnSetVideoEnable: ";
    SendEnableMessage("SetVideoEnable", !m_bVideoEnable);
}

void CVideoView::onBtnSetPenEnable()
{
    QLOG(2) << "CVideoView:: onBtnSetPenEnable: ";
    SendEnableMessage("SetPenEnable", !m_bPenEnable);
}

void CVideoView::SendSingleMsg(QString json)
{
    m_pClassWindow->SendSingleMsg(json);
}
