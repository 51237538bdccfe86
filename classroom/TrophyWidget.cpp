#include "TrophyWidget.h"

#include "LogQt.h"
#include "QuillonClassWindow.h"

#include <QQuickItem>
#include <QSoundEffect>
#include <QSysInfo>
#include <QUrl>
#include <QVariantList>

namespace
{

QVariantList ListOf(const int values[4])
{
    return QVariantList{values[0], values[1], values[2], values[3]};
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
    Load(QStringLiteral("TrophyWindow"), QStringLiteral("TrophyWindow"), QStringLiteral("Trophy.qml"),
         pClassWindow->FrameMap());
    QLOG(5) << "CTrophyWidget::8-10 init"
            << "\nversion " << QSysInfo::productVersion();
    m_pSound = new QSoundEffect(this);
    m_pSound->setSource(QUrl(QStringLiteral("qrc:/Res/audio/perfect.wav")));
    emit initQml();
}

void CTrophyWidget::setTrophyData(const int sitPos[4], const int trophyCounts[4], const int trophyTargets[4])
{
    if (m_pSound != nullptr)
    {
        m_pSound->stop();
        m_pSound->play();
    }
    QLOG(5) << "CTrophyWidget::8-10 setTrophyData";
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
    emit signalShown(true);
}

void CTrophyWidget::hideEvent(QHideEvent* e)
{
    CQmlLayer::hideEvent(e);
    emit signalShown(false);
}

void CTrophyWidget::Exit()
{
    close();
}

void CTrophyWidget::hideTrophy()
{
    hide();
}
