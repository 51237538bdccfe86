#include "DrawingScale.h"

#include "ExternalImageProvider.h"

#include <QColor>
#include <QImage>
#include <QQuickTextureFactory>

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct ScaleCase
{
    int nWidth;
    int nHeight;
    double ratio;
    double expected;
};
} // namespace

TEST(DrawingScaleTest, ChosenForScreensAndDensities)
{
    const ScaleCase cases[] = {
        // The frame's own screen and those close to it: drawn as laid out.
        {1920, 1080, 1.0, 1.0},
        {1440, 810, 1.0, 1.0},
        {2560, 1440, 1.0, 1.0},
        {1920, 1040, 1.0, 1.0}, // a task bar takes 40 pixels
        // Smaller screens: shrunk until the frame fits whole, whatever the density.
        {1366, 768, 1.0, 0.948},
        {1366, 728, 1.0, 0.898},
        {1280, 720, 1.0, 0.888},
        {1280, 720, 2.0, 0.888},
        {1024, 768, 1.0, 0.711},
        // Large screens grow by whole steps, high-density ones to their ratio as far as they hold it.
        {3840, 2160, 1.0, 2.0},
        {3840, 2160, 2.0, 2.0},
        {3840, 2110, 1.0, 2.0},
        {5120, 2880, 1.0, 3.0},
        {2560, 1440, 2.0, 1.777},
        {1920, 1080, 2.0, 1.333},
        {2880, 1620, 1.5, 2.0},
        {2560, 1600, 1.25, 1.25},
        // No usable measure: as laid out.
        {0, 0, 1.0, 1.0},
        {1920, 1080, 0.5, 1.0},
    };
    for (const ScaleCase& c : cases)
    {
        const double scale = DrawingScale::Choose(c.nWidth, c.nHeight, c.ratio);
        EXPECT_DOUBLE_EQ(scale, c.expected) << c.nWidth << "x" << c.nHeight << " at " << c.ratio;
        if (c.nWidth > 0)
        {
            // The frame drawn at that scale is whole on the screen.
            EXPECT_LE(qRound(DrawingScale::kFrameWidth * scale), c.nWidth) << c.nWidth << "x" << c.nHeight;
            EXPECT_LE(qRound(DrawingScale::kFrameHeight * scale), c.nHeight) << c.nWidth << "x" << c.nHeight;
        }
    }
}

TEST(DrawingScaleTest, WindowCentredInTheAvailableArea)
{
    const QSize frame(1440, 810);
    // A 1920 x 1080 screen, and one whose task bar sits on the left (80) and top (30).
    EXPECT_EQ(DrawingScale::Centred(QRect(0, 0, 1920, 1080), frame), QPoint(240, 135));
    EXPECT_EQ(DrawingScale::Centred(QRect(80, 30, 1840, 1050), frame), QPoint(80 + 200, 30 + 120));
    // A second screen to the right of the first.
    EXPECT_EQ(DrawingScale::Centred(QRect(1920, 0, 1920, 1080), frame), QPoint(2160, 135));
    // Shrunk to fit, the logical area is a fraction wider than the frame: flush with its edge.
    EXPECT_EQ(DrawingScale::Centred(QRect(0, 0, 1440, 810), frame), QPoint(0, 0));
    // Larger than the area: the title bar's top and its right end (the close button) stay on it.
    EXPECT_EQ(DrawingScale::Centred(QRect(0, 0, 1366, 768), frame), QPoint(-74, 0));
    EXPECT_EQ(DrawingScale::Centred(QRect(100, 20, 1366, 768), frame), QPoint(26, 20));
}

TEST(DrawingScaleTest, DensityFromTheDesktopResources)
{
    EXPECT_DOUBLE_EQ(DrawingScale::RatioFromResources("Xft.dpi:\t192\nXft.antialias:\t1\n"), 2.0);
    EXPECT_DOUBLE_EQ(DrawingScale::RatioFromResources("Xcursor.size: 24\nXft.dpi: 144\n"), 1.5);
    EXPECT_DOUBLE_EQ(DrawingScale::RatioFromResources("Xft.dpi:\t96"), 1.0);
    EXPECT_DOUBLE_EQ(DrawingScale::RatioFromResources(""), 1.0);
    EXPECT_DOUBLE_EQ(DrawingScale::RatioFromResources("Xft.dpi: lots\n"), 1.0);
    EXPECT_DOUBLE_EQ(DrawingScale::RatioFromResources("Xft.dpi: -96\n"), 1.0);
    EXPECT_DOUBLE_EQ(DrawingScale::RatioFromResources("Xft.dpiX: 192\n"), 1.0);
}

TEST(DrawingScaleTest, LargerRenderingChosenOnlyWhereDrawnLarger)
{
    EXPECT_EQ(DrawingScale::PictureFor(":fixture/sprite_v4.png", 2.0), QString(":fixture/sprite_v4@2x.png"));
    EXPECT_EQ(DrawingScale::PictureFor(":fixture/sprite_v4.png", 1.5), QString(":fixture/sprite_v4@2x.png"));
    EXPECT_EQ(DrawingScale::PictureFor(":fixture/sprite_v4.png", 1.0), QString(":fixture/sprite_v4.png"));
    EXPECT_EQ(DrawingScale::PictureFor(":fixture/sprite_v4.png", 0.9), QString(":fixture/sprite_v4.png"));
    // Without a larger rendering, and without a file name extension.
    EXPECT_EQ(DrawingScale::PictureFor(":fixture/sprite_h4.png", 2.0), QString(":fixture/sprite_h4.png"));
    EXPECT_EQ(DrawingScale::PictureFor(":fixture.d/sprite", 2.0), QString(":fixture.d/sprite"));

    const QPixmap large = DrawingScale::Pixmap(":fixture/sprite_v4.png", 2.0);
    EXPECT_EQ(large.size(), QSize(40, 80));
    EXPECT_DOUBLE_EQ(large.devicePixelRatio(), 2.0);
    const QPixmap plain = DrawingScale::Pixmap(":fixture/sprite_h4.png", 2.0);
    EXPECT_EQ(plain.size(), QSize(40, 10));
    EXPECT_DOUBLE_EQ(plain.devicePixelRatio(), 1.0);

    // Stretched to a widget's size, with all the device pixels of the scale.
    const QPixmap stretched = DrawingScale::StretchedPixmap(":fixture/sprite_h4.png", QSize(30, 15), 2.0);
    EXPECT_EQ(stretched.size(), QSize(60, 30));
    EXPECT_DOUBLE_EQ(stretched.devicePixelRatio(), 2.0);
    EXPECT_EQ(DrawingScale::StretchedPixmap(":fixture/sprite_h4.png", QSize(30, 15), 0.9).size(),
              QSize(30, 15));
    EXPECT_TRUE(DrawingScale::StretchedPixmap(":fixture/missing.png", QSize(30, 15), 2.0).isNull());
}

TEST(ExternalImageProviderTest, LargeFramesLaidOutAtThePictureSize)
{
    ExternalImageProvider large(2.0);
    ASSERT_EQ(large.imageType(), QQuickImageProvider::Texture);
    // The second of four frames, from the larger rendering (its frames start with a yellow pixel).
    QSize size;
    std::unique_ptr<QQuickTextureFactory> frame(
        large.requestTexture(":fixture/sprite_v4.png/4,1", &size, QSize()));
    ASSERT_TRUE(frame);
    EXPECT_EQ(size, QSize(20, 10));
    EXPECT_EQ(frame->textureSize(), QSize(20, 10));
    const QImage image = frame->image();
    EXPECT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(QColor(image.pixel(0, 0)).rgb(), qRgb(255, 255, 0));
    EXPECT_EQ(QColor(image.pixel(1, 1)).rgb(), qRgb(0, 255, 0));

    // The whole sheet, and a picture without a larger rendering.
    std::unique_ptr<QQuickTextureFactory> sheet(
        large.requestTexture(":fixture/sprite_v4.png", &size, QSize()));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(size, QSize(20, 40));
    std::unique_ptr<QQuickTextureFactory> side(
        large.requestTexture(":fixture/sprite_h4.png/-4,3", &size, QSize()));
    ASSERT_TRUE(side);
    EXPECT_EQ(size, QSize(10, 10));
    EXPECT_EQ(side->image().size(), QSize(10, 10));
    EXPECT_EQ(QColor(side->image().pixel(0, 0)).rgb(), qRgb(128, 128, 128));

    // Nothing to draw: no texture.
    EXPECT_EQ(large.requestTexture(":fixture/missing.png/4,1", &size, QSize()), nullptr);
    EXPECT_EQ(large.requestTexture(":fixture/sprite_v4.png/0,0", &size, QSize()), nullptr);
}

TEST(DrawingScaleTest, SceneShrinkOnlyBelowTheFrame)
{
    EXPECT_EQ(DrawingScale::Shrunk(QSize(1440, 810), 0.948), QSize(1365, 768));
    for (double shrink : {0.0, -1.0, 1.0, 2.0})
    {
        DrawingScale::SetSceneShrink(shrink);
        EXPECT_DOUBLE_EQ(DrawingScale::SceneShrink(), 1.0) << shrink;
    }
    DrawingScale::SetSceneShrink(0.948);
    EXPECT_DOUBLE_EQ(DrawingScale::SceneShrink(), 0.948);
    DrawingScale::SetSceneShrink(1.0);
}

TEST(DrawingScaleTest, PlatformScalesOffUnlessAScaleIsGiven)
{
    const QByteArray saved[] = {qgetenv("QT_SCALE_FACTOR"), qgetenv("QT_SCREEN_SCALE_FACTORS"),
                                qgetenv("QT_FONT_DPI")};
    qunsetenv("QT_SCALE_FACTOR");
    qputenv("QT_SCREEN_SCALE_FACTORS", "eDP-1=2");
    qunsetenv("QT_FONT_DPI");
    DrawingScale::PrepareEnvironment();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"));
    EXPECT_EQ(qgetenv("QT_FONT_DPI"), QByteArray("96"));

    // The user's own choice stays.
    qputenv("QT_SCALE_FACTOR", "1.5");
    qputenv("QT_SCREEN_SCALE_FACTORS", "eDP-1=2");
    qputenv("QT_FONT_DPI", "120");
    DrawingScale::PrepareEnvironment();
    EXPECT_EQ(qgetenv("QT_SCREEN_SCALE_FACTORS"), QByteArray("eDP-1=2"));
    EXPECT_EQ(qgetenv("QT_FONT_DPI"), QByteArray("120"));

    const char* names[] = {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"};
    for (int i = 0; i < 3; ++i)
    {
        if (saved[i].isEmpty())
        {
            qunsetenv(names[i]);
        }
        else
        {
            qputenv(names[i], saved[i]);
        }
    }
}
