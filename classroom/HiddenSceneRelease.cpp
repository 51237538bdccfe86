#include "HiddenSceneRelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWidget>
#include <QQuickWindow>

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
