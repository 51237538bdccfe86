#include "ExternalImageProvider.h"

#include <QColor>
#include <QImage>
#include <QQuickWindow>
#include <QSGTexture>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
struct FrameCase
{
    const char* szId;
    int nWidth;
    int nHeight;
    QRgb colour; // of the top-left pixel; 0 for an empty result
};
} // namespace

TEST(ExternalImageProviderTest, FrameSelection)
{
    // sprite_v4: 20 x 40, four frames stacked (red, green, blue, grey); sprite_h4: the same side by side.
    const FrameCase cases[] = {
        {":fixture/sprite_v4.png", 20, 40, qRgb(255, 0, 0)},
        {":fixture/sprite_v4.png/4,1", 20, 10, qRgb(0, 255, 0)},
        {":fixture/sprite_v4.png/4,3", 20, 10, qRgb(128, 128, 128)},
        {":fixture/sprite_h4.png/-4,3", 10, 10, qRgb(128, 128, 128)},
        {":fixture/sprite_h4.png/-4,0", 10, 10, qRgb(255, 0, 0)},
        {":fixture/sprite_v4.png/0,0", 0, 0, 0},
        {":fixture/sprite_v4.png/4", 0, 0, 0}, // no comma: a path that does not exist
        {":fixture/sprite_v4.png/4,", 20, 10, qRgb(255, 0, 0)},
        {":fixture/sprite_v4.png/,x/y", 0, 0, 0}, // one field: ":fixture/sprite_v4.png/,x" as a path
        {",:fixture/sprite_v4.png", 0, 0, 0},     // a leading comma does not select frames
        {":fixture/missing.png/4,1", 0, 0, 0},
    };
    // Decoded beside the scene's making or on request: the same pictures and frames, and a
    // preloaded picture asked for twice (its frames) is there both times.
    for (const bool bPreloaded : {false, true})
    {
        if (bPreloaded)
        {
            ExternalImageProvider::Preload({QStringLiteral(":fixture/sprite_v4.png"),
                                            QStringLiteral(":fixture/sprite_h4.png"),
                                            QStringLiteral(":fixture/missing.png")});
        }
        ExternalImageProvider provider;
        for (const FrameCase& c : cases)
        {
            QSize size(-1, -1);
            const QImage image = provider.requestImage(QString::fromLatin1(c.szId), &size, QSize(5, 5));
            EXPECT_EQ(image.width(), c.nWidth) << c.szId;
            EXPECT_EQ(image.height(), c.nHeight) << c.szId;
            EXPECT_EQ(size, image.size()) << c.szId;
            if (c.nWidth > 0)
            {
                EXPECT_EQ(QColor(image.pixel(0, 0)).rgb(), c.colour) << c.szId;
            }
        }
        ExternalImageProvider::DropPreloaded();
    }
}

// The scene graph holds a picture once it is a texture: the decoded copy is let go then; a
// second window that shows it gets it decoded anew (the same frame, at both scales), and kept.
TEST(ExternalImageProviderTest, DecodedPictureLetGoOnceItIsATexture)
{
    QQuickWindow window;
    window.resize(64, 64);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&window]() { return window.isSceneGraphInitialized(); }));

    struct Case
    {
        double dScale;
        QSize decoded;
        QRgb colour; // of the frame's second pixel
    };
    // The second of four frames; the larger rendering's frames are twice as large.
    for (const Case& c :
         {Case{1.0, QSize(20, 10), qRgb(0, 255, 0)}, Case{2.0, QSize(40, 20), qRgb(0, 255, 0)}})
    {
        ExternalImageProvider provider(c.dScale);
        QSize size;
        std::unique_ptr<QQuickTextureFactory> factory(
            provider.requestTexture(QStringLiteral(":fixture/sprite_v4.png/4,1"), &size, QSize()));
        ASSERT_TRUE(factory) << c.dScale;
        EXPECT_EQ(size, QSize(20, 10)) << c.dScale;
        const qint64 nHeld = factory->image().cacheKey();
        EXPECT_EQ(factory->image().cacheKey(), nHeld) << "held until it is a texture";

        std::unique_ptr<QSGTexture> first(factory->createTexture(&window));
        ASSERT_TRUE(first) << c.dScale;
        EXPECT_EQ(first->textureSize(), c.decoded) << c.dScale;
        EXPECT_NE(factory->image().cacheKey(), nHeld) << "let go once it is a texture";

        // A second window: decoded again, and kept from then on.
        std::unique_ptr<QSGTexture> second(factory->createTexture(&window));
        ASSERT_TRUE(second) << c.dScale;
        EXPECT_EQ(second->textureSize(), c.decoded) << c.dScale;
        const QImage kept = factory->image();
        EXPECT_EQ(factory->image().cacheKey(), kept.cacheKey()) << c.dScale;
        ASSERT_EQ(kept.size(), c.decoded) << c.dScale;
        EXPECT_EQ(QColor(kept.pixel(1, 1)).rgb(), c.colour) << c.dScale;
        EXPECT_EQ(factory->textureSize(), QSize(20, 10)) << c.dScale;
    }
}
