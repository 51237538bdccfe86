/*
 * Exercises CBaseWindow as a live Qt Quick view: the objects it publishes to QML, the mask taken
 * from a picture, and a scene drawn at half size. Two tests show a real window and wait for its
 * exposure before they check the mask or send a click. The scene shrink is process-wide and read
 * while a window is constructed, so it is put back to 1.0 right after that.
 */
#include "BaseWindow.h"

#include "DrawingScale.h"
#include "QmApi.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

TEST(BaseWindowTest, EachWindowHasItsOwnServices)
{
    CBaseWindow first;
    CBaseWindow second;
    for (const char* szName : {"QmApi", "ToolTipManager", "FontConfig"})
    {
        // Both windows are alive here, so different addresses mean different objects.
        QObject* pFirst = first.rootContext()->contextProperty(QString::fromLatin1(szName)).value<QObject*>();
        QObject* pSecond =
            second.rootContext()->contextProperty(QString::fromLatin1(szName)).value<QObject*>();
        ASSERT_NE(pFirst, nullptr) << szName;
        ASSERT_NE(pSecond, nullptr) << szName;
        EXPECT_NE(pFirst, pSecond) << szName;
    }
    EXPECT_EQ(first.rootContext()->contextProperty(QStringLiteral("ResourceUrl")).toString(),
              QStringLiteral("image://external/:Res/"));
    EXPECT_EQ(static_cast<QObject*>(first.Api()),
              first.rootContext()->contextProperty(QStringLiteral("QmApi")).value<QObject*>());
    EXPECT_TRUE(first.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(first.resizeMode(), QQuickView::SizeRootObjectToView);
    EXPECT_EQ(CBaseWindow::SceneUrl(QStringLiteral("MainWindow.qml")),
              QUrl(QStringLiteral("qrc:/qml/MainWindow.qml")));
}

TEST(BaseWindowTest, MaskFollowsTheOpaquePixels)
{
    // mask_half: 30 x 20, the left 15 columns black, the rest transparent.
    EXPECT_EQ(CBaseWindow::MaskRegion(QStringLiteral(":/fixture/mask_half.png")).boundingRect(),
              QRect(0, 0, 15, 20));
    // mask_white: the same black columns on opaque white, with a white corner pixel cut out.
    const QRegion white = CBaseWindow::MaskRegion(QStringLiteral(":/fixture/mask_white.png"));
    EXPECT_EQ(white.boundingRect(), QRect(0, 0, 15, 20));
    EXPECT_FALSE(white.contains(QPoint(0, 0)));
    EXPECT_TRUE(white.contains(QPoint(1, 0)));
    EXPECT_TRUE(CBaseWindow::MaskRegion(QStringLiteral(":/fixture/missing.png")).isEmpty());

    CBaseWindow window;
    window.SetMaskPath(QStringLiteral(":/fixture/mask_half.png"));
    window.resize(30, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The mask may arrive after exposure, so the comparison is retried until it holds or times
    // out.
    QTRY_COMPARE(window.mask().boundingRect(), QRect(0, 0, 15, 20));
}

TEST(BaseWindowTest, ShrunkSceneKeepsItsFrameAndCoordinates)
{
    DrawingScale::SetSceneShrink(0.5);
    CBaseWindow window;
    DrawingScale::SetSceneShrink(1.0);
    ASSERT_DOUBLE_EQ(window.SceneShrink(), 0.5);
    // The view first takes its size from the root object, then the modes swap and the root follows
    // the view. The shrink comes last: the window ends at 720 x 405, half of what the root still
    // measures.
    window.setResizeMode(QQuickView::SizeViewToRootObject);
    window.setSource(QUrl(QStringLiteral("qrc:/fixture/scene.qml")));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.ApplySceneShrink();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem* pRoot = window.rootObject();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(window.size(), QSize(720, 405));
    EXPECT_DOUBLE_EQ(pRoot->width(), 1440);
    EXPECT_DOUBLE_EQ(pRoot->height(), 810);

    // A press at a window pixel reaches the scene at twice that point.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(675, 370));
    QTRY_COMPARE(pRoot->property("clicks").toInt(), 1);
    // Pixel (675, 370) divided by 0.5 is scene point (1350, 740), reported here relative to an
    // origin at (1300, 700).
    EXPECT_EQ(pRoot->property("last").toPointF(), QPointF(50, 40));

    // The shrunk mask: half of mask_half's size, still its left half.
    const QRegion region = CBaseWindow::MaskRegion(QStringLiteral(":/fixture/mask_half.png"), 0.5);
    // Height 20 x 0.5 is exactly 10, but width 15 x 0.5 is 7.5, so columns 6 and 9 are probed on
    // either side of the edge instead of an exact width.
    EXPECT_EQ(region.boundingRect().height(), 10);
    EXPECT_TRUE(region.contains(QPoint(0, 0)));
    EXPECT_TRUE(region.contains(QPoint(6, 9)));
    EXPECT_FALSE(region.contains(QPoint(9, 5)));
}
