#include "QmlLayer.h"

#include "BaseWindow.h"
#include "DrawingScale.h"
#include "LogQt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QSysInfo>

namespace
{
// Long enough that the page shown in the layer's place draws first and that a layer shown again
// soon (the next award, the next notice) keeps its scene.
const int kReleaseDelayMs = 3000;
} // namespace

CHiddenSceneRelease::CHiddenSceneRelease(QQuickWidget* pWidget) : QObject(pWidget), m_pWidget(pWidget)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kReleaseDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &CHiddenSceneRelease::Release);
    pWidget->installEventFilter(this);
}

void CHiddenSceneRelease::Release()
{
    QQuickWindow* window = m_pWidget->quickWindow();
    if (m_pWidget->isVisible() || window->openglContext() == nullptr)
    {
        return;
    }
    // As when the widget moves into another window: without a persistent scene graph it frees the
    // scene graph and its GL context there (on hide it would keep the context, and with it the
    // memory of the textures and the framebuffer).
    const bool bPersistent = window->isPersistentSceneGraph();
    window->setPersistentSceneGraph(false);
    QEvent change(QEvent::WindowChangeInternal);
    QCoreApplication::sendEvent(m_pWidget, &change);
    window->setPersistentSceneGraph(bPersistent);
}

bool CHiddenSceneRelease::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_pWidget)
    {
        if (e->type() == QEvent::Hide)
        {
            m_timer.start();
        }
        else if (e->type() == QEvent::Show)
        {
            m_timer.stop();
        }
    }
    return QObject::eventFilter(watched, e);
}

CQmlLayer::CQmlLayer(QWidget* parent) : QQuickWidget(parent), m_pRelease(new CHiddenSceneRelease(this))
{
    setAttribute(Qt::WA_AlwaysStackOnTop);
    setAttribute(Qt::WA_TranslucentBackground);
    setClearColor(Qt::transparent);
    m_services.Install(engine(), rootContext());
    hide();
}

CQmlLayer::~CQmlLayer() = default;

void CQmlLayer::Load(const QString& sTitle, const QString& sPropertyName, const QString& sScene,
                     const CFrameMap& frameMap)
{
    m_dShrink = frameMap.Shrink();
    if (m_dShrink < 1.0)
    {
        quickWindow()->contentItem()->setTransformOrigin(QQuickItem::TopLeft);
        quickWindow()->contentItem()->setScale(m_dShrink);
    }
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setWindowTitle(sTitle);
    rootContext()->setContextProperty(sPropertyName, this);
    setSource(CBaseWindow::SceneUrl(sScene));
    if (status() == QQuickWidget::Error)
    {
        for (const QQmlError& error : errors())
        {
            QLOG(2) << "CQmlLayer::Load " << sScene << "\nerror " << error.toString();
        }
    }
    setGeometry(frameMap.WindowRect());
    FitSceneToFrame();
    // The layers were drawn at this opacity over the page.
    if (QQuickItem* root = rootObject())
    {
        root->setOpacity(0.85);
        root->setProperty("hostLayer", QVariant::fromValue<QObject*>(this));
    }
}

void CQmlLayer::resizeEvent(QResizeEvent* e)
{
    QQuickWidget::resizeEvent(e);
    FitSceneToFrame();
}

void CQmlLayer::FitSceneToFrame()
{
    QQuickItem* pRoot = rootObject();
    if (m_dShrink < 1.0 && pRoot != nullptr)
    {
        pRoot->setSize(QSizeF(DrawingScale::kFrameWidth, DrawingScale::kFrameHeight));
    }
}

bool CQmlLayer::focusNextPrevChild(bool next)
{
    // A layer hidden with the focus hands it on among the widgets: its scene's tab chain, started
    // from an item going away with it, is walked by Qt for ever.
    if (!isVisible())
    {
        return QWidget::focusNextPrevChild(next);
    }
    return QQuickWidget::focusNextPrevChild(next);
}
