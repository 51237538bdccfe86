// The notice layer's ways out: a notice that ends the lesson stays until it is confirmed (a press
// beside it does not take it away), and the keyboard confirms it or leaves a lesson still loading.
// Hidden a while, the layer lets go of its scene graph and draws the same when shown again.

#include "ClassWindowFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace
{

class NoticeTest : public ClassWindowFixture
{
protected:
    QQuickItem* Dialog() const
    {
        return m_pWindow->PopupView()->rootObject()->findChild<QQuickItem*>("classDialog");
    }
    // A key as the lesson window gets it from the display: to the widget that has its focus.
    void PressKey(Qt::Key key) { QTest::keyClick(m_pWindow->windowHandle(), key); }
};

struct SNotice
{
    int nModel;
    QString text;
};

const std::vector<SNotice> kNotices = {
    {2, QStringLiteral("课程已经结束")},
    {3, QStringLiteral("课程初始化失败")},
    {4, QStringLiteral("连接出错")},
};

TEST_F(NoticeTest, PressBesideTheNoticeLeavesItUp)
{
    for (const SNotice& notice : kNotices)
    {
        m_pWindow->show();
        m_pWindow->OfflineClass(notice.nModel);
        ASSERT_EQ(notice.text, DialogText()) << notice.nModel;
        // Opened all the way: a panel still scaled to nothing takes presses anywhere.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return Dialog()->scale() == 1.0; }, 5000));
        // The dimmed corner of the lesson window, far from the dialog.
        QTest::mouseClick(m_pWindow->PopupView(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        EXPECT_TRUE(Dialog()->property("opened").toBool()) << notice.nModel;
        EXPECT_EQ(notice.text, DialogText()) << notice.nModel;
        EXPECT_TRUE(m_pWindow->isVisible()) << notice.nModel;
        m_pWindow->OfflineClass(0);
    }
}

TEST_F(NoticeTest, ItsButtonLeavesTheLessonInAnActiveWindow)
{
    for (const SNotice& notice : kNotices)
    {
        // Active, as on the desktop: the pressed button holds the application's focus when the
        // confirmation hides the layer.
        m_pWindow->show();
        m_pWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pWindow->windowHandle()));
        m_pWindow->OfflineClass(notice.nModel);
        ASSERT_TRUE(QTest::qWaitFor([&]() { return Dialog()->scale() == 1.0; }, 5000));
        auto* ok = Dialog()->findChild<QQuickItem*>("dialogOk");
        ASSERT_NE(nullptr, ok);
        const QPointF centre = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
        QTest::mouseClick(m_pWindow->PopupView(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        EXPECT_FALSE(m_pWindow->isVisible()) << notice.nModel;
        EXPECT_FALSE(m_pWindow->PopupView()->isVisible()) << notice.nModel;
    }
}

TEST_F(NoticeTest, KeysConfirmTheNotice)
{
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
    {
        for (const SNotice& notice : kNotices)
        {
            m_pWindow->show();
            m_pWindow->OfflineClass(notice.nModel);
            ASSERT_EQ(notice.text, DialogText());
            PressKey(key);
            EXPECT_FALSE(m_pWindow->isVisible()) << notice.nModel << " key " << key;
            EXPECT_FALSE(m_pWindow->PopupView()->isVisible()) << notice.nModel << " key " << key;
        }
    }
}

TEST_F(NoticeTest, EscapeLeavesALessonThatIsStillLoading)
{
    // The page has loaded but never calls "InitClass": the loading screen stays.
    m_pHost->account = R"({"passToken":"p","userId":7})";
    ASSERT_TRUE(JoinLesson(6, 1, 1, 1000));
    ASSERT_TRUE(LoadingShown());
    // Enter answers nothing on the loading screen.
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(LoadingShown());
    EXPECT_TRUE(m_pWindow->isVisible());
    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(m_pWindow->isVisible());
    EXPECT_FALSE(m_pWindow->PopupView()->isVisible());
}

TEST_F(NoticeTest, HiddenLayerLetsGoOfItsSceneAndDrawsTheSameShownAgain)
{
    CClassPopupView* layer = m_pWindow->PopupView();
    // Lowered from seconds.
    layer->SceneRelease()->SetDelay(100);
    const auto opened = [&]()
    {
        m_pWindow->show();
        m_pWindow->OfflineClass(2);
        return QTest::qWaitFor([&]() { return Dialog()->scale() == 1.0; }, 5000);
    };
    ASSERT_TRUE(opened());
    // What the display shows of the lesson window, once the window has drawn the dialog.
    const auto onScreen = [&]()
    {
        QTest::qWait(300);
        const QRect area(m_pWindow->mapToGlobal(QPoint(0, 0)), m_pWindow->size());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage();
    };
    // Shown, it keeps its scene.
    const QImage shown = onScreen();
    ASSERT_NE(nullptr, layer->quickWindow()->openglContext());
    const QImage before = layer->grabFramebuffer();
    ASSERT_FALSE(before.isNull());

    m_pWindow->OfflineClass(0);
    ASSERT_FALSE(layer->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&]() { return layer->quickWindow()->openglContext() == nullptr; }, 5000));

    ASSERT_TRUE(opened());
    EXPECT_NE(nullptr, layer->quickWindow()->openglContext());
    EXPECT_EQ(shown, onScreen());
    EXPECT_EQ(before, layer->grabFramebuffer());
    EXPECT_EQ(QStringLiteral("课程已经结束"), DialogText());

    // Shown again before the delay is up, it keeps its scene through the hiding.
    QSignalSpy released(layer->quickWindow(), &QQuickWindow::sceneGraphInvalidated);
    m_pWindow->OfflineClass(0);
    ASSERT_TRUE(opened());
    QTest::qWait(300);
    EXPECT_EQ(0, released.count());
    EXPECT_EQ(before, layer->grabFramebuffer());
    m_pWindow->OfflineClass(0);
}

} // namespace
