/*
 * Shows tool tips for the items registered with addToolTip, one at a time, in a single window they
 * share. Hovering over an item makes it m_pCurrentItem and starts the show timer; when that runs
 * out, the tip's body is moved into the window, which is then placed and shown. Hiding takes the
 * body out again before the window goes, and the window's own signal then clears m_pCurrentItem.
 * The first addToolTip call makes the window.
 */
#include "QmToolTipManager.h"

#include "DrawingScale.h"
#include "QmApi.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

QmToolTipManager::QmToolTipManager(QObject* parent) : QObject(parent)
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(1000);
    connect(&m_hideTimer, &QTimer::timeout, this, &QmToolTipManager::hideToolTip);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &QmToolTipManager::showToolTip);
}

QmToolTipManager::~QmToolTipManager()
{
    // Bodies still parented to the window belong to their scenes; hand them back first.
    DetachCurrentBody();
    // The keys still point to live items, since onItemDestroyed takes out those that are gone.
    for (QQuickItem* pAttached : m_mapToolTips.keys())
    {
        pAttached->removeEventFilter(this);
    }
    delete m_pTipWindow;
    // Needs a delete of its own: setParentItem made it a visual child of the window's content,
    // which passes no ownership.
    delete m_pHolderItem;
}

void QmToolTipManager::CreateTipWindow()
{
    qDebug() << "QmToolTipManager::createTipWindow()";
    m_pHolderItem = new QQuickItem();
    m_pHolderItem->setVisible(true);
    // Must come before the window is constructed, as the window takes its surface format then.
    // Without an alpha channel the transparent colour could not let the screen show through. The
    // setting is static, so it holds for Quick windows made later too.
    QQuickWindow::setDefaultAlphaBuffer(true);
    m_pTipWindow = new QQuickWindow();
    m_pTipWindow->setColor(Qt::transparent);
    m_pTipWindow->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pTipWindow->create();
    // Drawn at the scale of the scenes it belongs to.
    const double shrink = DrawingScale::SceneShrink();
    if (shrink < 1.0)
    {
        // Items scale about their centre by default, which would move the body away from the
        // window's corner. The scale set here is also where showToolTip and the size slots read
        // the shrink from.
        m_pTipWindow->contentItem()->setTransformOrigin(QQuickItem::TopLeft);
        m_pTipWindow->contentItem()->setScale(shrink);
    }
    m_pHolderItem->setParentItem(m_pTipWindow->contentItem());
    connect(m_pTipWindow, &QWindow::visibleChanged, this, &QmToolTipManager::onTipWindowVisibleChanged);
}

void QmToolTipManager::addToolTip(QQuickItem* attachedItem, QQuickItem* tipItem, QPoint offset,
                                  QString anchor, int interval)
{
    if (!m_pTipWindow)
    {
        CreateTipWindow();
    }
    if (!attachedItem || !tipItem)
    {
        return;
    }
    // Without this the item gets no hover events, and the filter would not see the pointer come or
    // go.
    attachedItem->setAcceptHoverEvents(true);
    attachedItem->installEventFilter(this);
    // UniqueConnection keeps a second call for the same item from connecting the slots twice.
    connect(attachedItem, &QObject::destroyed, this, &QmToolTipManager::onItemDestroyed,
            Qt::UniqueConnection);
    connect(tipItem, &QQuickItem::visibleChanged, this, &QmToolTipManager::onTipItemVisibleChanged,
            Qt::UniqueConnection);
    connect(tipItem, &QQuickItem::widthChanged, this, &QmToolTipManager::onTipItemWidthChanged,
            Qt::UniqueConnection);
    connect(tipItem, &QQuickItem::heightChanged, this, &QmToolTipManager::onTipItemHeightChanged,
            Qt::UniqueConnection);
    // Takes the body out of its scene, so that it is not drawn there; showToolTip gives it a place
    // in the window.
    tipItem->setParentItem(nullptr);

    ToolTipRecord record;
    record.pTipItem = tipItem;
    record.sAnchor = anchor;
    record.ptOffset = offset;
    record.nInterval = interval;
    // A second call for the same item replaces its record.
    m_mapToolTips.insert(attachedItem, record);
}

void QmToolTipManager::onItemDestroyed(QObject* obj)
{
    // Only the address is used: the item is already being destroyed.
    auto* pItem = static_cast<QQuickItem*>(obj);
    if (pItem == m_pCurrentItem)
    {
        // A timer still running would otherwise fire for an item that is gone.
        m_showTimer.stop();
        // Finds the body through m_pCurrentItem and its record, so both may be cleared only after
        // this.
        DetachCurrentBody();
        if (m_pTipWindow)
        {
            m_pTipWindow->hide();
        }
        m_pCurrentItem = nullptr;
    }
    m_mapToolTips.remove(pItem);
}

bool QmToolTipManager::eventFilter(QObject* watched, QEvent* event)
{
    auto* pItem = qobject_cast<QQuickItem*>(watched);
    if (!pItem)
    {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
        hideToolTip();
        break;
    case QEvent::HoverEnter:
        if (m_mapToolTips.contains(pItem))
        {
            // Goes first: hiding a visible window clears m_pCurrentItem by way of
            // onTipWindowVisibleChanged, which would wipe the new item if it were set before.
            hideToolTip();
            m_pCurrentItem = pItem;
            m_showTimer.setInterval(m_mapToolTips.value(pItem).nInterval);
            // Starting a running timer restarts it, so the full delay counts from entering this
            // item.
            m_showTimer.start();
        }
        break;
    case QEvent::HoverLeave:
        if (m_mapToolTips.contains(pItem))
        {
            if (m_pTipWindow && m_pTipWindow->isVisible() && pItem == m_pCurrentItem)
            {
                hideToolTip();
            }
            else
            {
                // The tip is not up yet: stopping the timer keeps it from appearing after the
                // pointer has left.
                m_showTimer.stop();
            }
        }
        break;
    default:
        break;
    }
    // The base class returns false, so the item still gets its clicks and hover events.
    return QObject::eventFilter(watched, event);
}

void QmToolTipManager::showToolTip()
{
    // Time has passed since the hover began, so the item and its record are looked up afresh.
    if (!m_pCurrentItem || !m_mapToolTips.contains(m_pCurrentItem) || !m_pTipWindow)
    {
        return;
    }
    const ToolTipRecord record = m_mapToolTips.value(m_pCurrentItem);
    QQuickItem* pTip = record.pTipItem.data();
    // The body may have been destroyed meanwhile, or QML may have set it invisible to keep its tip
    // from showing.
    if (!pTip || !pTip->isVisible())
    {
        return;
    }
    pTip->setParentItem(m_pTipWindow->contentItem());
    pTip->update();

    // Offsets and sizes are the scene's; on the screen they are as shrunk as the scene.
    const double shrink = m_pTipWindow->contentItem()->scale();
    const QPoint ptOffset(qRound(record.ptOffset.x() * shrink), qRound(record.ptOffset.y() * shrink));
    QPoint ptPosition;
    if (record.sAnchor == QLatin1String("Mouse"))
    {
        ptPosition = QCursor::pos() + ptOffset;
    }
    else
    {
        QmApi api;
        const QPoint ptItem = api.mapToGlobal(m_pCurrentItem);
        // Places the tip below the item. For an item at (100, 200) of height 40, with offset (0,
        // 10) and shrink 0.5, y is 200 + 5 + 20 = 225.
        ptPosition = QPoint(ptItem.x() + ptOffset.x(),
                            ptItem.y() + ptOffset.y() + qRound(m_pCurrentItem->height() * shrink));
    }
    // A body without a size yet still gets a window of one pixel; the size slots enlarge it once
    // the body has its size.
    m_pTipWindow->setGeometry(ptPosition.x(), ptPosition.y(), qMax(1, qRound(pTip->width() * shrink)),
                              qMax(1, qRound(pTip->height() * shrink)));
    m_pTipWindow->show();
    m_pTipWindow->raise();
}

void QmToolTipManager::DetachCurrentBody()
{
    if (!m_pCurrentItem || !m_mapToolTips.contains(m_pCurrentItem))
    {
        return;
    }
    QQuickItem* pTip = m_mapToolTips.value(m_pCurrentItem).pTipItem.data();
    if (pTip)
    {
        // Changes the visual parent only; whoever owns the body keeps it.
        pTip->setParentItem(nullptr);
    }
}

void QmToolTipManager::hideToolTip()
{
    if (!m_pCurrentItem || !m_mapToolTips.contains(m_pCurrentItem))
    {
        return;
    }
    DetachCurrentBody();
    if (m_pTipWindow)
    {
        // Where the window is already hidden no signal follows, and m_pCurrentItem keeps its
        // value. HoverEnter relies on neither outcome, as it sets the item afterwards.
        m_pTipWindow->hide();
    }
}

void QmToolTipManager::onTipWindowVisibleChanged(bool b)
{
    // Only hiding matters here. After hideToolTip the body is already out and the second detach
    // changes nothing; where the window was hidden some other way, this is what takes it out.
    if (b)
    {
        return;
    }
    DetachCurrentBody();
    m_pCurrentItem = nullptr;
}

bool QmToolTipManager::IsCurrentBody(QObject* pSender) const
{
    return m_pCurrentItem && m_mapToolTips.contains(m_pCurrentItem) &&
           m_mapToolTips.value(m_pCurrentItem).pTipItem.data() == pSender;
}

void QmToolTipManager::onTipItemVisibleChanged()
{
    auto* pTip = qobject_cast<QQuickItem*>(sender());
    // Lets QML close a tip by making its body invisible. A body that turns visible opens nothing,
    // as showing is left to the timer.
    if (pTip && !pTip->isVisible() && m_pTipWindow && m_pTipWindow->isVisible())
    {
        hideToolTip();
    }
}

void QmToolTipManager::onTipItemWidthChanged()
{
    auto* pTip = qobject_cast<QQuickItem*>(sender());
    // Bodies share the window, so only the one now in it may change its size.
    if (pTip && m_pTipWindow && m_pTipWindow->isVisible() && IsCurrentBody(pTip))
    {
        // Follows a body whose text or layout changes while it is shown; the window's position is
        // not worked out again.
        m_pTipWindow->setWidth(qMax(1, qRound(pTip->width() * m_pTipWindow->contentItem()->scale())));
    }
}

void QmToolTipManager::onTipItemHeightChanged()
{
    auto* pTip = qobject_cast<QQuickItem*>(sender());
    if (pTip && m_pTipWindow && m_pTipWindow->isVisible() && IsCurrentBody(pTip))
    {
        // A height of 30 at scale 0.5 gives 15, and a height of 0 gives 1.
        m_pTipWindow->setHeight(qMax(1, qRound(pTip->height() * m_pTipWindow->contentItem()->scale())));
    }
}
