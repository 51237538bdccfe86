// The loading screen of a join: its animation is drawn in a small layer of its own over the
// sprite's place, as the loading screen would draw it (the frames cross-fading, at the screen's
// opacity), and the whole-window notice is not redrawn for its frames. Before any join, warming
// readies the window unseen, the loading screen's first picture with it. Where the window draws
// slowly, the animation draws fewer of its steps. Hidden a while, the animation's layer lets go of
// its scene and is made anew at its next showing.

#include "ClassWindowFixture.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace
{

class LoadingNoticeTest : public ClassWindowFixture
{
protected:
    QQuickWidget* Sprite() const { return m_pWindow->PopupView()->SpriteLayer(); }
    QQuickItem* Place() const
    {
        return m_pWindow->PopupView()->rootObject()->findChild<QQuickItem*>(QStringLiteral("loadingSprite"));
    }
};

// Premultiplied: what the scene draws for mix(a, b, t) at the given opacity.
QRgb Expected(QRgb a, QRgb b, double t, double opacity)
{
    const auto channel = [&](int (*part)(QRgb))
    { return static_cast<int>(std::lround(((1 - t) * part(a) + t * part(b)) * opacity)); };
    return qRgba(channel(qRed), channel(qGreen), channel(qBlue), channel(qAlpha));
}

} // namespace

TEST_F(LoadingNoticeTest, AnimationRedrawsOnlyItsOwnLayerOverTheSpritesPlace)
{
    ASSERT_TRUE(JoinLesson(2, 5, 7, 1000));
    ASSERT_TRUE(LoadingShown());
    ASSERT_NE(Sprite(), nullptr);
    ASSERT_TRUE(WaitFor([&]() { return Sprite()->isVisible(); }, 5000));
    // Over the place the loading screen keeps for the sprite, the sprite's size, above the notice.
    const QRectF place = Place()->mapRectToScene(QRectF(0, 0, Place()->width(), Place()->height()));
    EXPECT_EQ(Sprite()->geometry(), place.toAlignedRect().translated(m_pWindow->PopupView()->pos()));
    EXPECT_EQ(Sprite()->size(), QSize(260, 240));
    EXPECT_EQ(Place()->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(Sprite()->rootObject()->opacity(), m_pWindow->PopupView()->rootObject()->opacity());

    // A second of loading: the sprite's layer draws its steps (20 ms each), the notice hardly at all
    // (an animation driven by the scene redrew the whole notice about 170 times a second).
    QSignalSpy notice(m_pWindow->PopupView()->quickWindow(), &QQuickWindow::afterRendering);
    QSignalSpy sprite(Sprite()->quickWindow(), &QQuickWindow::afterRendering);
    QTest::qWait(1000);
    EXPECT_LE(notice.count(), 3);
    EXPECT_GE(sprite.count(), 5);
    EXPECT_LE(sprite.count(), 60);

    // Gone with the loading screen: the page's "InitClass" hides the notice.
    Call(QStringLiteral("InitClass"));
    EXPECT_FALSE(Sprite()->isVisible());
    EXPECT_FALSE(Sprite()->rootObject()->property("running").toBool());
    // And it does not come back with a dialog.
    m_pWindow->PopupView()->ShowShotout();
    EXPECT_FALSE(Sprite()->isVisible());
}

TEST_F(LoadingNoticeTest, FramesCrossFadeIntoTheNextAndTheLastIntoTheFirst)
{
    const QImage sheet = QImage(QStringLiteral(":/Res/loading/sprite_loading.png"))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(sheet.size(), QSize(1300, 240));
    m_pWindow->show();
    m_pWindow->PopupView()->ShowLoading();
    ASSERT_TRUE(WaitFor([&]() { return Sprite()->isVisible(); }, 5000));
    QQuickItem* root = Sprite()->rootObject();
    root->setProperty("running", false);
    const double opacity = root->opacity();
    struct SCase
    {
        double position;
        int frameA;
        int frameB;
        double t;
    };
    for (const SCase& c : {SCase{0.0, 0, 1, 0.0}, SCase{2.25, 2, 3, 0.25}, SCase{4.5, 4, 0, 0.5}})
    {
        root->setProperty("position", c.position);
        // Drawn at the layer's next frame.
        QTest::qWait(100);
        const QImage drawn = Sprite()->grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(drawn.size(), QSize(260, 240));
        int worst = 0;
        for (int y = 0; y < 240; y += 7)
        {
            for (int x = 2; x < 258; x += 5)
            {
                const QRgb want = Expected(sheet.pixel(c.frameA * 260 + x, y),
                                           sheet.pixel(c.frameB * 260 + x, y), c.t, opacity);
                const QRgb got = drawn.pixel(x, y);
                worst =
                    std::max({worst, std::abs(qRed(want) - qRed(got)), std::abs(qGreen(want) - qGreen(got)),
                              std::abs(qBlue(want) - qBlue(got)), std::abs(qAlpha(want) - qAlpha(got))});
            }
        }
        EXPECT_LE(worst, 3) << "position " << c.position;
    }
}

TEST_F(LoadingNoticeTest, WarmingStartsThePageProcessOnlyBeforeAJoin)
{
    QWebEngineView* view = m_pWindow->BrowserView()->WebView();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    m_pWindow->Warm();
    ASSERT_TRUE(WaitFor([&]() { return !loaded.isEmpty(); }, 20000));
    EXPECT_EQ(view->url(), QUrl(QStringLiteral("about:blank")));
    EXPECT_NE(m_pWindow->internalWinId(), 0u);
    // Unseen: the window stays hidden and nothing else is shown.
    EXPECT_FALSE(m_pWindow->isVisible());

    // After a join has started, warming leaves the lesson's page alone.
    ASSERT_TRUE(JoinLesson(2, 5, 9, 1000));
    const QUrl lessonPage = view->url();
    loaded.clear();
    m_pWindow->Warm();
    QTest::qWait(1500);
    EXPECT_EQ(view->url(), lessonPage);
    EXPECT_TRUE(loaded.isEmpty());
}

TEST_F(LoadingNoticeTest, WarmingDrawsTheLoadingScreenUnseenAsTheJoinShowsIt)
{
    CClassPopupView* notice = m_pWindow->PopupView();
    // Never drawn yet: no buffer to read.
    EXPECT_TRUE(notice->grabFramebuffer().isNull());
    m_pWindow->Warm();
    ASSERT_TRUE(WaitFor([&]() { return !notice->grabFramebuffer().isNull(); }, 10000));
    EXPECT_FALSE(Sprite()->grabFramebuffer().isNull());
    EXPECT_FALSE(m_pWindow->isVisible());
    EXPECT_TRUE(notice->isHidden());
    EXPECT_TRUE(Sprite()->isHidden());
    const QImage unseen = notice->grabFramebuffer();

    // The join shows that very picture, with the animation over it.
    ASSERT_TRUE(JoinLesson(2, 5, 10, 1000));
    ASSERT_TRUE(LoadingShown());
    ASSERT_TRUE(WaitFor([&]() { return Sprite()->isVisible(); }, 5000));
    EXPECT_TRUE(Sprite()->rootObject()->property("running").toBool());
    EXPECT_EQ(notice->grabFramebuffer(), unseen);
}

namespace
{
// Makes every drawing of the watched window take at least the given time.
class CSlowDrawing : public QObject
{
public:
    explicit CSlowDrawing(int nMs) : m_nMs(nMs) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest)
        {
            QThread::msleep(static_cast<unsigned long>(m_nMs));
        }
        return false;
    }

private:
    int m_nMs;
};
} // namespace

TEST_F(LoadingNoticeTest, SlowDrawingOfTheWindowSpacesTheAnimationsSteps)
{
    ASSERT_TRUE(JoinLesson(2, 5, 12, 1000));
    ASSERT_TRUE(WaitFor([&]() { return Sprite()->isVisible(); }, 5000));
    QQuickItem* sprite = Sprite()->rootObject();

    // Each drawing of the window takes 40 ms or more: the steps come at least three times that apart,
    // and the animation goes on at its own speed.
    CSlowDrawing slow(40);
    m_pWindow->installEventFilter(&slow);
    EXPECT_TRUE(WaitFor([&]() { return sprite->property("step").toInt() >= 120; }, 5000));
    const double before = sprite->property("position").toDouble();
    QTest::qWait(600);
    EXPECT_NE(before, sprite->property("position").toDouble());
    m_pWindow->removeEventFilter(&slow);
}

TEST_F(LoadingNoticeTest, AnimationsLayerLetsGoOfItsSceneOnceHiddenAndAnimatesAgain)
{
    auto* release = Sprite()->findChild<CHiddenSceneRelease*>();
    ASSERT_NE(release, nullptr);
    // Lowered from seconds.
    release->SetDelay(100);
    ASSERT_TRUE(JoinLesson(2, 5, 14, 1000));
    ASSERT_TRUE(WaitFor([&]() { return Sprite()->isVisible(); }, 5000));
    Call(QStringLiteral("InitClass"));
    ASSERT_FALSE(Sprite()->isVisible());
    EXPECT_TRUE(WaitFor([&]() { return Sprite()->quickWindow()->openglContext() == nullptr; }, 5000));

    // The next loading screen: the layer is made anew and draws the animation's steps.
    m_pWindow->PopupView()->ShowLoading();
    ASSERT_TRUE(WaitFor([&]() { return Sprite()->isVisible(); }, 5000));
    QSignalSpy sprite(Sprite()->quickWindow(), &QQuickWindow::afterRendering);
    EXPECT_TRUE(WaitFor([&]() { return sprite.count() >= 5; }, 5000));
    EXPECT_NE(Sprite()->quickWindow()->openglContext(), nullptr);
    EXPECT_TRUE(Sprite()->rootObject()->property("running").toBool());
}
