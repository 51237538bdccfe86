/*
 * Plays the award scene with its sound and works out which pixels of the lesson window the scene's
 * parts take up. init comes first: it stores the window whose frame map does the conversion, loads
 * the scene and follows its coverAreas property. After that, a change of the property, a show or a
 * hide leads to UpdateCoverArea, which rebuilds the region and announces it if it differs.
 * setTrophyData brings the layer up and hands the award to the scene.
 */
#include "TrophyWidget.h"

#include "LogQt.h"
#include "QuillonClassWindow.h"

#include <QBitmap>
#include <QImage>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSoundEffect>
#include <QSysInfo>
#include <QTransform>
#include <QUrl>
#include <QVariantList>

namespace
{

// A QML function takes its arguments as QVariant; as a list the four values reach the script as an
// array.
QVariantList ListOf(const int values[4])
{
    return QVariantList{values[0], values[1], values[2], values[3]};
}

// The cup picture's outline at its size in the scene (175 x 192): its pixels that are more opaque
// than not.
QRegion CupOutline()
{
    const QImage cup = QImage(QStringLiteral(":/Res/winCup.png"))
                           .scaled(175, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // If the picture cannot be loaded, the whole 175 x 192 rectangle stands in, so the cup still
    // gets room.
    return cup.isNull() ? QRegion(0, 0, 175, 192) : QRegion(QBitmap::fromImage(cup.createAlphaMask()));
}

// A part of the scene as the window's pixels: its frame rectangle, in its outline.
QRegion PartArea(const QRectF& frameRect, const QString& sShape, const CFrameMap& map, const QRegion& cup)
{
    // toAlignedRect rounds outwards, so no edge is lost: x 10.4 with width 20.2 becomes x 10 with
    // width 21.
    const QRect rect = map.ToWindow(frameRect.toAlignedRect());
    if (sShape == QLatin1String("round"))
    {
        return QRegion(rect, QRegion::Ellipse);
    }
    if (sShape == QLatin1String("cup"))
    {
        // QTransform applies the later call first: the outline is scaled, then moved. For a part
        // of 350 x 384 pixels at (100, 50) the factor is 2, and outline point (10, 10) lands on
        // (120, 70).
        QTransform toWindow;
        toWindow.translate(rect.x(), rect.y());
        toWindow.scale(rect.width() / 175.0, rect.height() / 192.0);
        return toWindow.map(cup) & rect;
    }
    return QRegion(rect);
}

QString TextOf(const int values[4])
{
    return QStringLiteral("%1,%2,%3,%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
}

} // namespace

CTrophyWidget::CTrophyWidget(QWidget* parent) : CQmlLayer(parent) {}

CTrophyWidget::~CTrophyWidget() = default;

void CTrophyWidget::init(CQuillonClassWindow* pClassWindow)
{
    m_pClassWindow = pClassWindow;
    m_cupOutline = CupOutline();
    Load(QStringLiteral("TrophyWindow"), QStringLiteral("TrophyWindow"), QStringLiteral("Trophy.qml"),
         pClassWindow->FrameMap());
    QLOG(5) << "CTrophyWidget::8-10 init"
            << "\nversion " << QSysInfo::productVersion();
    m_pSound = new QSoundEffect(this);
    m_pSound->setSource(QUrl(QStringLiteral("qrc:/Res/audio/perfect.wav")));
    if (QQuickItem* root = rootObject())
    {
        // The connection goes by the slot's name, so UpdateCoverArea has to stay a slot without
        // arguments.
        QQmlProperty(root, QStringLiteral("coverAreas")).connectNotifySignal(this, SLOT(UpdateCoverArea()));
    }
    emit initQml();
}

void CTrophyWidget::setTrophyData(const int sitPos[4], const int trophyCounts[4], const int trophyTargets[4])
{
    if (m_pSound != nullptr)
    {
        // An award that arrives while the sound still plays starts it again from the beginning.
        m_pSound->stop();
        m_pSound->play();
    }
    QLOG(5) << "CTrophyWidget::8-10 setTrophyData";
    // Shown before the scene gets its data: m_bShown is then already set when the new data changes
    // coverAreas.
    show();
    raise();
    QLOG(2) << "CTrophyWidget:: setTrophyData:"
            << "\nSitPos:[" << TextOf(sitPos) << "]"
            << "\nTrophyCounts:[" << TextOf(trophyCounts) << "]"
            << "\nTrophyTargets:[" << TextOf(trophyTargets) << "]";
    if (QQuickItem* root = rootObject())
    {
        QMetaObject::invokeMethod(root, "setTrophyData", Q_ARG(QVariant, ListOf(sitPos)),
                                  Q_ARG(QVariant, ListOf(trophyCounts)),
                                  Q_ARG(QVariant, ListOf(trophyTargets)));
    }
}

void CTrophyWidget::showEvent(QShowEvent* e)
{
    CQmlLayer::showEvent(e);
    m_bShown = true;
    UpdateCoverArea();
}

void CTrophyWidget::hideEvent(QHideEvent* e)
{
    CQmlLayer::hideEvent(e);
    // With the flag cleared the update yields an empty region, which gives the tiles their covered
    // parts back.
    m_bShown = false;
    UpdateCoverArea();
}

void CTrophyWidget::UpdateCoverArea()
{
    QRegion area;
    QQuickItem* root = rootObject();
    if (m_bShown && root != nullptr && m_pClassWindow != nullptr)
    {
        const CFrameMap& map = m_pClassWindow->FrameMap();
        for (const QVariant& value : root->property("coverAreas").toList())
        {
            const QVariantMap part = value.toMap();
            const QRectF frameRect(
                part.value(QStringLiteral("x")).toReal(), part.value(QStringLiteral("y")).toReal(),
                part.value(QStringLiteral("width")).toReal(), part.value(QStringLiteral("height")).toReal());
            area += PartArea(frameRect, part.value(QStringLiteral("shape")).toString(), map, m_cupOutline);
        }
    }
    // Property changes that end up on the same pixels stay silent, which spares the listeners
    // needless work.
    if (area != m_coverArea)
    {
        m_coverArea = area;
        emit signalCoverChanged(m_coverArea);
    }
}

void CTrophyWidget::Exit()
{
    close();
}

void CTrophyWidget::hideTrophy()
{
    hide();
}
