/*
 * Loads a QML scene into a transparent widget over the lesson window and keeps that scene measured
 * in frame units. A subclass calls Load, which fixes the shrink, publishes the layer to the scene
 * and sizes the widget. After that every resize puts the root item back at 1440 x 810, while the
 * content item's scale draws it smaller.
 */
#include "QmlLayer.h"

#include "BaseWindow.h"
#include "DrawingScale.h"
#include "LogQt.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QSysInfo>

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
        // An item scales around its centre by default, which would move the scene's (0, 0) off the
        // layer's corner.
        quickWindow()->contentItem()->setTransformOrigin(QQuickItem::TopLeft);
        quickWindow()->contentItem()->setScale(m_dShrink);
    }
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setWindowTitle(sTitle);
    // Set before setSource, so that bindings evaluated during loading already find the layer.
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
    // The base class has just sized the root to the view, so this must follow it: at a shrink of
    // 0.5 a 720 x 405 view needs a 1440 x 810 root.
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
