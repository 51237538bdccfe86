/*
 * Checks QmToolTipManager against a real window: when a tooltip appears, where, how large, and
 * what takes it away. The fixture holds an item to hover, a tooltip body and the manager; a test
 * registers the two with addToolTip, sends made-up hover or press events to the item and looks at
 * the manager's own tip window. Time matters throughout, as the delay given at registration has to
 * run out in the event loop before anything shows.
 */
#include "DrawingScale.h"
#include "QmToolTipManager.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
// The manager is declared last and so destroyed first, while the items and the window it was given
// still exist.
class ToolTipFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(300, 200);
        m_window.setPosition(200, 150);
        m_attached.setParentItem(m_window.contentItem());
        m_attached.setPosition(QPointF(40, 30));
        m_attached.setSize(QSizeF(60, 24));
        m_tip.setParentItem(m_window.contentItem());
        m_tip.setSize(QSizeF(80, 18));
        m_window.show();
        // The tests compare screen positions, which mean little until the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Sends the event straight to the item, past the window's own delivery, so the real pointer
    // neither moves nor matters.
    void Hover(QEvent::Type type)
    {
        QHoverEvent event(type, QPointF(5, 5), QPointF(-1, -1));
        QCoreApplication::sendEvent(&m_attached, &event);
    }

    void Press()
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&m_attached, &event);
    }

    // No tip window at all counts as not shown.
    bool TipShown() const { return m_manager.tipWindow() && m_manager.tipWindow()->isVisible(); }

    QQuickWindow m_window;
    QQuickItem m_attached;
    QQuickItem m_tip;
    QmToolTipManager m_manager;
};
} // namespace

TEST_F(ToolTipFixture, LeavingBeforeTheDelayShowsNothing)
{
    m_manager.addToolTip(&m_attached, &m_tip, QPoint(0, 15), QStringLiteral("Item"), 1000);
    // Registering takes the body out of the scene, where SetUp had put it, and turns on hover
    // events, which an item does not accept by default.
    EXPECT_EQ(m_tip.parentItem(), nullptr);
    EXPECT_TRUE(m_attached.acceptHoverEvents());

    Hover(QEvent::HoverEnter);
    // 900 ms stay short of the 1000 ms delay; the 300 ms after leaving go past it, so a timer left
    // running would show the tip.
    QTest::qWait(900);
    Hover(QEvent::HoverLeave);
    QTest::qWait(300);
    EXPECT_FALSE(TipShown());
}

TEST_F(ToolTipFixture, ShownBelowTheItemAfterTheDelayAndHiddenByAPress)
{
    m_manager.addToolTip(&m_attached, &m_tip, QPoint(0, 15), QStringLiteral("Item"), 300);
    Hover(QEvent::HoverEnter);
    QTest::qWait(150);
    EXPECT_FALSE(TipShown());
    QTRY_VERIFY_WITH_TIMEOUT(TipShown(), 2000);

    const QPoint ptItem = m_window.mapToGlobal(QPoint(40, 30));
    // 39 below the item's top: the offset of 15 plus the item's height of 24.
    EXPECT_EQ(m_manager.tipWindow()->position(), QPoint(ptItem.x(), ptItem.y() + 15 + 24));
    EXPECT_EQ(m_manager.tipWindow()->size(), QSize(80, 18));
    // The body lives in the tip window only while shown; after the press it has no parent again.
    EXPECT_EQ(m_tip.parentItem(), m_manager.tipWindow()->contentItem());

    // The body follows size changes while shown.
    m_tip.setWidth(120);
    EXPECT_EQ(m_manager.tipWindow()->width(), 120);

    Press();
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(m_tip.parentItem(), nullptr);
    EXPECT_EQ(m_manager.currentItem(), nullptr);
}

TEST_F(ToolTipFixture, MouseAnchorFollowsThePointer)
{
    m_manager.addToolTip(&m_attached, &m_tip, QPoint(7, 9), QStringLiteral("Mouse"), 100);
    Hover(QEvent::HoverEnter);
    QTRY_VERIFY_WITH_TIMEOUT(TipShown(), 2000);
    // In this mode the offset counts from the pointer and the item's height plays no part. The
    // sent events leave the pointer where it is, so its present place is the reference.
    const QPoint ptExpected = QCursor::pos() + QPoint(7, 9);
    EXPECT_LE((m_manager.tipWindow()->position() - ptExpected).manhattanLength(), 2);
    Hover(QEvent::HoverLeave);
    EXPECT_FALSE(TipShown());
}

TEST_F(ToolTipFixture, InvisibleBodyShowsNoWindow)
{
    m_tip.setVisible(false);
    m_manager.addToolTip(&m_attached, &m_tip, QPoint(0, 15), QStringLiteral("Item"), 100);
    Hover(QEvent::HoverEnter);
    QTest::qWait(400);
    EXPECT_FALSE(TipShown());

    // Hiding the body of a shown tooltip hides the window.
    m_tip.setVisible(true);
    // Leaving first makes the next enter a new hover, now with a visible body.
    Hover(QEvent::HoverLeave);
    Hover(QEvent::HoverEnter);
    QTRY_VERIFY_WITH_TIMEOUT(TipShown(), 2000);
    m_tip.setVisible(false);
    EXPECT_FALSE(TipShown());
}

TEST_F(ToolTipFixture, DestroyedItemLosesItsRecord)
{
    auto* pItem = new QQuickItem(m_window.contentItem());
    pItem->setSize(QSizeF(10, 10));
    m_manager.addToolTip(pItem, &m_tip, QPoint(0, 0), QStringLiteral("Item"), 50);
    QHoverEvent event(QEvent::HoverEnter, QPointF(1, 1), QPointF(-1, -1));
    QCoreApplication::sendEvent(pItem, &event);
    // Deleted while the 50 ms delay is still running; the wait below goes past it, so a timer
    // still tied to the item would fire.
    delete pItem;
    QTest::qWait(150);
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(m_manager.currentItem(), nullptr);
}

TEST_F(ToolTipFixture, ShrunkWithTheScene)
{
    // The scene drawn at half its size, as on a screen smaller than the frame.
    m_window.contentItem()->setTransformOrigin(QQuickItem::TopLeft);
    // Scaled about the top-left corner, the item's (40, 30) is drawn at (20, 15).
    m_window.contentItem()->setScale(0.5);
    // The shrink holds only while addToolTip runs and is 1.0 again before the hover, so the halved
    // values below cannot come from reading it when the tip shows.
    DrawingScale::SetSceneShrink(0.5);
    m_manager.addToolTip(&m_attached, &m_tip, QPoint(0, 16), QStringLiteral("Item"), 100);
    DrawingScale::SetSceneShrink(1.0);
    Hover(QEvent::HoverEnter);
    QTRY_VERIFY_WITH_TIMEOUT(TipShown(), 2000);

    // Below the item as drawn: at half its place, offset and height; half its size.
    const QPoint ptItem = m_window.mapToGlobal(QPoint(20, 15));
    // 8 is half the offset of 16, 12 half the item's height of 24.
    EXPECT_EQ(m_manager.tipWindow()->position(), QPoint(ptItem.x(), ptItem.y() + 8 + 12));
    EXPECT_EQ(m_manager.tipWindow()->size(), QSize(40, 9));
    m_tip.setWidth(120);
    QTRY_COMPARE(m_manager.tipWindow()->width(), 60);
}
