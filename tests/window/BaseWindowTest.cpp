#include "BaseWindow.h"

#include "QmApi.h"

#include <QQmlContext>
#include <QTest>

#include <gtest/gtest.h>

TEST(BaseWindowTest, EachWindowHasItsOwnServices)
{
    CBaseWindow first;
    CBaseWindow second;
    for (const char* szName : {"QmApi", "ToolTipManager", "FontConfig"})
    {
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
    QTRY_COMPARE(window.mask().boundingRect(), QRect(0, 0, 15, 20));
}
