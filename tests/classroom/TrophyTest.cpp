// Trophies: the seat arrays the layer gets for a class award and a single award, what the tiles
// count, and the animation of "Trophy.qml" (cups to their seats, badges counting up, the layer
// hiding itself).

#include "ClassWindowFixture.h"
#include "TrophyWidget.h"
#include "VideoView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <json/value.h>
#include <json/writer.h>

#include <string>

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>

namespace
{

struct SSeat
{
    int id;
    int index;
    bool online;
    int trophy;
};

// Every tile at its default place: the students' over their seats.
QString State(const std::vector<SSeat>& seats)
{
    Json::Value state;
    state["teacher"]["teacherId"] = 500;
    state["teacher"]["teacherName"] = "Ms Wang";
    state["teacher"]["online"] = true;
    state["teacher"]["videoPos"]["value"] = Rect(CVideoView::DefaultRect(0, 0));
    state["students"] = Json::Value(Json::arrayValue);
    for (const SSeat& s : seats)
    {
        Json::Value v;
        v["studentId"] = s.id;
        v["studentName"] = "S" + std::to_string(s.index);
        v["index"] = s.index;
        v["online"] = s.online;
        v["audioEnable"]["value"] = true;
        v["videoEnable"]["value"] = true;
        v["trophy"]["value"] = s.trophy;
        v["videoPos"]["value"] = Rect(CVideoView::DefaultRect(1, s.index));
        state["students"].append(v);
    }
    Json::StyledWriter writer;
    return QString::fromStdString(writer.write(state));
}

std::vector<int> Ints(const QVariant& list)
{
    std::vector<int> out;
    for (const QVariant& v : list.toList())
    {
        out.push_back(v.toInt());
    }
    return out;
}

// A pixel of the display, as the user sees it.
QColor OnScreen(const QPoint& global)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

// The display, into QUILLON_SCREENSHOT_DIR when it is set.
void Shoot(const char* szName)
{
    const QString sDir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    if (!sDir.isEmpty())
    {
        QGuiApplication::primaryScreen()->grabWindow(0).save(sDir + QLatin1Char('/') + QLatin1String(szName) +
                                                             QStringLiteral(".png"));
    }
}

bool IsGreen(const QColor& c)
{
    return c.green() > 200 && c.red() < 60 && c.blue() < 60;
}

class TrophyTest : public ClassWindowFixture
{
protected:
    // The engine double draws nothing: the test draws the tile's frames, green, into its surface
    // as a video sink would (the X server keeps the drawing inside the window's shape).
    static void DrawFrame(const QWidget* surface)
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
        {
            return;
        }
        const auto window = static_cast<::Window>(surface->winId());
        GC gc = XCreateGC(display, window, 0, nullptr);
        XSetForeground(display, gc, 0x00ff00);
        XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(surface->width()),
                       static_cast<unsigned>(surface->height()));
        XFreeGC(display, gc);
        XSync(display, False);
        XCloseDisplay(display);
    }
    QPoint FrameOnScreen(const QPoint& frame) const
    {
        return m_pWindow->mapToGlobal(m_pWindow->FrameMap().ToWindow(frame));
    }
    void Apply(const std::vector<SSeat>& seats)
    {
        m_pWindow->SetClassTexts(QStringLiteral(R"({"id": 1, "classroomId": "room"})"), State(seats));
        m_pWindow->onUpdateClass();
    }
    QQuickItem* Root() const { return m_pWindow->TrophyWidget()->rootObject(); }
    std::vector<int> Layer(const char* property) const { return Ints(Root()->property(property)); }
    QQuickItem* Item(const QString& name) const { return FindItem(Root(), name); }
    // Repeater delegates are items of the scene but no QObject children of it.
    static QQuickItem* FindItem(QQuickItem* parent, const QString& name)
    {
        for (QQuickItem* child : parent->childItems())
        {
            if (child->objectName() == name)
            {
                return child;
            }
            if (QQuickItem* found = FindItem(child, name))
            {
                return found;
            }
        }
        return nullptr;
    }
    int BadgeCount(int seat) const
    {
        return Item(QStringLiteral("badge%1").arg(seat))->property("count").toInt();
    }
    int Trophies(int id) const
    {
        for (CVideoView* v : m_pWindow->StudentTilesA())
        {
            if (v->GetId() == id)
            {
                return v->GetTrophy();
            }
        }
        return -1;
    }
};

TEST_F(TrophyTest, ClassAwardFliesToTheOnlineSeatsInOrder)
{
    m_pWindow->show();
    // Seats 1, 2 and 4; the student on seat 2 is offline.
    Apply({{11, 1, true, 3}, {12, 2, false, 5}, {14, 4, true, 0}});
    ASSERT_NE(nullptr, Root());
    ASSERT_NE(nullptr, Item("badge3"));
    ASSERT_NE(nullptr, Item("cup3"));

    CVideoView* tile = m_pWindow->StudentTilesA().front();
    ASSERT_EQ(1, tile->GetIndex());
    ASSERT_FALSE(tile->VideoSurface()->isHidden());
    Call("AddAllTrophy");
    EXPECT_FALSE(m_pWindow->TrophyWidget()->isHidden());
    // The tiles stay up and leave room for seat 1's badge, which lies over the tile's trophy
    // button.
    const QPoint badge = m_pWindow->FrameMap().ToWindow(QPoint(234 + 21, 742 + 21));
    EXPECT_TRUE(m_pWindow->TrophyWidget()->CoverArea().contains(badge));
    EXPECT_TRUE(tile->VideoSurface()->isVisible());
    EXPECT_FALSE(tile->VideoSurface()->mask().contains(badge - tile->pos()));
    EXPECT_TRUE(tile->VideoSurface()->mask().contains(QPoint(10, 10)));
    EXPECT_FALSE(tile->Overlay()->mask().contains(badge - tile->pos()));
    EXPECT_TRUE(tile->Overlay()->isVisible());
    EXPECT_TRUE(m_pWindow->TeacherTile()->Overlay()->isVisible());
    EXPECT_EQ((std::vector<int>{1, 1, 0, 1}), Layer("sitPos"));
    EXPECT_EQ((std::vector<int>{3, 5, 0, 0}), Layer("counts"));
    EXPECT_EQ((std::vector<int>{1, 0, 0, 1}), Layer("targets"));
    EXPECT_EQ(2, Root()->property("targetCount").toInt());
    EXPECT_TRUE(Item("badge1")->isVisible());
    EXPECT_FALSE(Item("badge2")->isVisible());
    // The offline student counts no trophy.
    EXPECT_EQ(4, Trophies(11));
    EXPECT_EQ(5, Trophies(12));
    EXPECT_EQ(1, Trophies(14));

    // Seat 1 first, then seat 4; each badge shows its old count plus one; the layer hides itself
    // after 1400 ms + 2 x 500 ms.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return BadgeCount(0) == 4; }, 3000));
    EXPECT_EQ(0, BadgeCount(3));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return BadgeCount(3) == 1; }, 3000));
    EXPECT_EQ(160, Item("cup0")->x());
    EXPECT_EQ(1018, Item("cup3")->x());
    EXPECT_EQ(625, Item("cup1")->x());
    EXPECT_EQ(5, BadgeCount(1));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return m_pWindow->TrophyWidget()->isHidden(); }, 4000));
    // Whole again.
    EXPECT_TRUE(m_pWindow->TrophyWidget()->CoverArea().isEmpty());
    EXPECT_TRUE(tile->VideoSurface()->mask().isEmpty());
    EXPECT_TRUE(tile->Overlay()->mask().contains(badge - tile->pos()));
}

// On the display: the teacher has moved her tile under the big cup. While the cup bounces in,
// her tile and the seat's tile go on showing their frames, and the cup shows over her tile.
TEST_F(TrophyTest, TilesStayLiveUnderTheCelebration)
{
    m_pWindow->show();
    Apply({{11, 1, true, 3}});
    CVideoView* teacher = m_pWindow->TeacherTile();
    CVideoView* seat = m_pWindow->StudentTilesA().front();
    teacher->SetVideoPos(600, 280, 260, 260);
    const QPoint cupMiddle = FrameOnScreen(QPoint(635 + 87, 323 + 96));
    const QPoint teacherCorner = FrameOnScreen(QPoint(610, 530));
    const QPoint seatMiddle = FrameOnScreen(QPoint(150, 700));
    // A frame for each tile, then what the display shows at a point.
    const auto shown = [&](const QPoint& at)
    {
        DrawFrame(teacher->VideoSurface());
        DrawFrame(seat->VideoSurface());
        return OnScreen(at);
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&]() { return IsGreen(shown(cupMiddle)) && IsGreen(shown(seatMiddle)); }, 5000));

    Call("AddAllTrophy");
    EXPECT_TRUE(QTest::qWaitFor(
        [&]()
        {
            if (Item("bigCup")->scale() < 0.9)
            {
                return false;
            }
            const QColor cup = shown(cupMiddle);
            return !IsGreen(cup) && cup.value() > 40 && IsGreen(shown(teacherCorner)) &&
                   IsGreen(shown(seatMiddle));
        },
        2000));
    shown(cupMiddle);
    Shoot("trophy-over-tiles");
    for (const CVideoView* tile : {teacher, seat})
    {
        EXPECT_TRUE(tile->VideoSurface()->isVisible()) << tile->GetId();
        EXPECT_TRUE(tile->VideoSurface()->testAttribute(Qt::WA_Mapped)) << tile->GetId();
    }
    EXPECT_TRUE(QTest::qWaitFor([&]() { return m_pWindow->TrophyWidget()->isHidden(); }, 4000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return IsGreen(shown(cupMiddle)); }, 2000));
}

TEST_F(TrophyTest, SingleAwardGoesToItsSeat)
{
    m_pWindow->show();
    Apply({{11, 1, true, 0}, {13, 3, true, 7}});
    Call("ReceiveSingleMsg", {QStringLiteral(R"({"type": "AddTrophy", "target": 13})")});
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), Layer("sitPos"));
    EXPECT_EQ((std::vector<int>{0, 0, 7, 0}), Layer("counts"));
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0}), Layer("targets"));
    EXPECT_EQ(8, Trophies(13));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return BadgeCount(2) == 8; }, 3000));
    EXPECT_EQ(727, Item("cup2")->x());
    EXPECT_EQ(680, Item("cup2")->y());
}

// Hidden a while after its celebration, the layer lets go of its scene; the next award draws it.
TEST_F(TrophyTest, NextAwardDrawsTheLayerLetGoOfMeanwhile)
{
    CTrophyWidget* layer = m_pWindow->TrophyWidget();
    // Lowered from seconds.
    layer->SceneRelease()->SetDelay(100);
    m_pWindow->show();
    Apply({{11, 1, true, 0}});
    for (int award = 1; award <= 2; ++award)
    {
        QSignalSpy drawn(layer->quickWindow(), &QQuickWindow::afterRendering);
        Call("ReceiveSingleMsg", {QStringLiteral(R"({"type": "AddTrophy", "target": 11})")});
        EXPECT_FALSE(layer->isHidden()) << award;
        EXPECT_TRUE(QTest::qWaitFor([&]() { return BadgeCount(0) == award; }, 3000)) << award;
        EXPECT_GE(drawn.count(), 5) << award;
        EXPECT_TRUE(QTest::qWaitFor([&]() { return layer->isHidden(); }, 4000)) << award;
        EXPECT_TRUE(QTest::qWaitFor([&]() { return layer->quickWindow()->openglContext() == nullptr; }, 5000))
            << award;
    }
}

TEST_F(TrophyTest, FiveStudentsGetNoSeats)
{
    m_pWindow->show();
    Apply({{11, 1, true, 1}, {12, 2, true, 1}, {13, 3, true, 1}, {14, 4, true, 1}, {15, 5, true, 1}});
    Call("AddAllTrophy");
    EXPECT_FALSE(m_pWindow->TrophyWidget()->isHidden());
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Layer("sitPos"));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Layer("targets"));
    // The tiles still count the award.
    for (int id : {11, 12, 13, 14, 15})
    {
        EXPECT_EQ(2, Trophies(id)) << id;
    }
    // The big cup alone: 1400 ms.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return m_pWindow->TrophyWidget()->isHidden(); }, 3000));
}

} // namespace
