#include "ClassPopupView.h"

#include "BaseWindow.h"
#include "LogQt.h"
#include "QuillonClassWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QSysInfo>

#include <algorithm>

namespace
{
// A drawing of the window may take this share (one in kSpriteDrawShare) of the animation's steps.
const int kSpriteDrawShare = 3;
} // namespace

CClassPopupView::CClassPopupView(QWidget* parent) : CQmlLayer(parent) {}

// The animation's layer shares this layer's engine, so it goes first.
CClassPopupView::~CClassPopupView()
{
    delete m_pSprite;
}

void CClassPopupView::init(CQuillonClassWindow* pClassWindow)
{
    m_pClassWindow = pClassWindow;
    Load(QStringLiteral("ClassPopupView"), QStringLiteral("ClassPopupView"),
         QStringLiteral("ClassPopupView/ClassPopupView.qml"), pClassWindow->FrameMap());
    QQuickItem* root = rootObject();
    m_pLoading = root != nullptr ? root->findChild<QQuickItem*>(QStringLiteral("classLoading")) : nullptr;
    m_pSpritePlace =
        m_pLoading ? m_pLoading->findChild<QQuickItem*>(QStringLiteral("loadingSprite")) : nullptr;
    if (m_pLoading && m_pSpritePlace)
    {
        m_pSprite = new QQuickWidget(engine(), parentWidget());
        m_pSprite->setAttribute(Qt::WA_AlwaysStackOnTop);
        m_pSprite->setAttribute(Qt::WA_TranslucentBackground);
        // Clicks reach the loading screen below, which takes them all.
        m_pSprite->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pSprite->setFocusPolicy(Qt::NoFocus);
        m_pSprite->setClearColor(Qt::transparent);
        new CHiddenSceneRelease(m_pSprite);
        m_pSprite->hide();
        m_pSprite->setSource(CBaseWindow::SceneUrl(QStringLiteral("Loading/Loading.qml")));
        if (QQuickItem* sprite = m_pSprite->rootObject())
        {
            sprite->setProperty("running", false);
            m_nSpriteStep = sprite->property("step").toInt();
            // As the loading screen draws it: at the layer's opacity and the window's shrink.
            sprite->setOpacity(root->opacity());
            m_pSprite->quickWindow()->contentItem()->setTransformOrigin(QQuickItem::TopLeft);
            m_pSprite->quickWindow()->contentItem()->setScale(pClassWindow->FrameMap().Shrink());
        }
        const auto sync = [this]() { SyncSprite(); };
        connect(m_pLoading, &QQuickItem::visibleChanged, this, sync);
        for (QQuickItem* item = m_pSpritePlace; item != nullptr && item != root; item = item->parentItem())
        {
            connect(item, &QQuickItem::xChanged, this, sync);
            connect(item, &QQuickItem::yChanged, this, sync);
        }
    }
    if (m_pSprite != nullptr)
    {
        pClassWindow->installEventFilter(this);
    }
    QLOG(5) << "CClassPopupView::8-10 init"
            << "\nversion " << QSysInfo::productVersion();
}

bool CClassPopupView::eventFilter(QObject* watched, QEvent* e)
{
    // Each frame of the animation makes the lesson window draw itself anew; timed here, so the
    // animation never takes the window's thread from the page and the join.
    if (watched == m_pClassWindow && e->type() == QEvent::UpdateRequest && !m_bTimingDraw &&
        m_pSprite != nullptr && m_pSprite->isVisible())
    {
        m_bTimingDraw = true;
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(watched, e);
        m_bTimingDraw = false;
        PaceSprite(static_cast<int>(timer.elapsed()));
        return true;
    }
    return CQmlLayer::eventFilter(watched, e);
}

void CClassPopupView::PaceSprite(int nDrawMs)
{
    QQuickItem* sprite = m_pSprite->rootObject();
    if (sprite == nullptr || m_nSpriteStep <= 0)
    {
        return;
    }
    // The animation keeps its own timing; where a drawing of the window is slow it only draws
    // fewer of its steps, so that drawing takes at most a third of the thread.
    const int step = std::max(m_nSpriteStep, kSpriteDrawShare * nDrawMs);
    if (sprite->property("step").toInt() != step)
    {
        sprite->setProperty("step", step);
    }
}

void CClassPopupView::showView(bool bVisible)
{
    if (!bVisible)
    {
        hide();
        return;
    }
    show();
    raise();
    // Its keys confirm the notice (keyPressEvent).
    setFocus(Qt::OtherFocusReason);
    SyncSprite();
}

void CClassPopupView::showEvent(QShowEvent* e)
{
    CQmlLayer::showEvent(e);
    SyncSprite();
}

void CClassPopupView::hideEvent(QHideEvent* e)
{
    CQmlLayer::hideEvent(e);
    SyncSprite();
}

void CClassPopupView::SyncSprite()
{
    if (m_pSprite == nullptr)
    {
        return;
    }
    QQuickItem* sprite = m_pSprite->rootObject();
    const bool bShown = !isHidden() && m_pLoading && m_pSpritePlace && m_pLoading->isVisible();
    if (sprite != nullptr && sprite->property("running").toBool() != bShown)
    {
        sprite->setProperty("running", bShown);
    }
    if (!bShown)
    {
        m_pSprite->hide();
        return;
    }
    PlaceSprite();
    m_pSprite->show();
    m_pSprite->raise();
}

void CClassPopupView::PlaceSprite()
{
    QQuickItem* sprite = m_pSprite->rootObject();
    // The place in this layer's scene, which is drawn at the window's shrink from this layer's corner.
    const QRectF place =
        m_pSpritePlace->mapRectToScene(QRectF(0, 0, m_pSpritePlace->width(), m_pSpritePlace->height()));
    const QRect pixels = place.toAlignedRect();
    // A place between pixels is drawn there, as the loading screen would draw it.
    const double shrink = m_pSprite->quickWindow()->contentItem()->scale();
    if (sprite != nullptr)
    {
        sprite->setPosition((place.topLeft() - QPointF(pixels.topLeft())) / shrink);
    }
    m_pSprite->setGeometry(pixels.translated(pos()));
}

void CClassPopupView::DrawLoadingUnseen()
{
    if (isVisible())
    {
        return;
    }
    // The scene as a join shows it first; the layer stays hidden until then.
    emit showLoading();
    if (m_pSprite != nullptr && m_pSpritePlace)
    {
        PlaceSprite();
    }
    // A layer draws itself into its buffer at a resize whether or not it is on screen; it is
    // sent here as the first showing would send it.
    for (QQuickWidget* layer : {static_cast<QQuickWidget*>(this), m_pSprite})
    {
        if (layer != nullptr)
        {
            QResizeEvent resize(layer->size(), layer->size());
            QCoreApplication::sendEvent(layer, &resize);
        }
    }
}

void CClassPopupView::ShowLoading()
{
    emit showLoading();
    showView(true);
}

void CClassPopupView::ShowShotout()
{
    emit showShotout();
    showView(true);
}

void CClassPopupView::ShowInitFail()
{
    emit showInitFail();
    showView(true);
}

void CClassPopupView::ShowWsError()
{
    emit showWsError();
    showView(true);
}

void CClassPopupView::keyPressEvent(QKeyEvent* e)
{
    QVariant answered(false);
    if (QQuickItem* root = rootObject())
    {
        QMetaObject::invokeMethod(root, "answerKey", Q_RETURN_ARG(QVariant, answered),
                                  Q_ARG(QVariant, e->key()));
    }
    if (answered.toBool())
    {
        e->accept();
        return;
    }
    CQmlLayer::keyPressEvent(e);
}

void CClassPopupView::Close()
{
    if (m_pClassWindow != nullptr)
    {
        m_pClassWindow->OfflineClass(0);
    }
}
