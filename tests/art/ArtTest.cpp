// The rendered pictures and sounds as the scenes use them: every manifest entry is in the
// resources with its size and distinct frames, the window mask cuts the corners, the sounds are
// real, and every picture a scene or window names is one the manifest renders.
#include <QBitmap>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// One manifest entry: an image file holding equally sized frames in a strip, side by side when
// horizontal and stacked otherwise.
struct Picture
{
    QString dest;
    int frameWidth = 0;
    int frameHeight = 0;
    int frames = 1;
    bool horizontal = false;
};

// A manifest that cannot be opened gives an empty list and no failure here, which is why the size
// tests also demand a minimum number of pictures.
std::vector<Picture> ReadManifest()
{
    std::vector<Picture> out;
    QFile file(QStringLiteral(ART_MANIFEST));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        return out;
    }
    QTextStream in(&file);
    while (!in.atEnd())
    {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
        {
            continue;
        }
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        // A line needs six fields, of which the second is not used here. A wrong count fails the
        // running test, but the remaining lines are still read.
        if (f.size() != 6)
        {
            ADD_FAILURE() << "bad manifest line: " << line.toStdString();
            continue;
        }
        // toInt gives 0 for text that is not a number, so a bad size shows up later as a wrong
        // image size. Any last field other than "H" means a vertical strip.
        out.push_back({f[0], f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5] == "H"});
    }
    return out;
}

QString PathOf(const Picture& p)
{
    // Names below Res/ are compiled into the program's resources, others are files in the binary
    // folder.
    return p.dest.startsWith("Res/") ? ":/" + p.dest : QStringLiteral(QUILLON_BIN_DIR) + "/" + p.dest;
}

QImage FrameOf(const QImage& image, const Picture& p, int i)
{
    // In a horizontal strip of 40-pixel frames, frame 2 starts at x = 80. QImage::copy fills
    // whatever lies outside the image with transparent pixels, so a strip that is too short yields
    // empty frames.
    return p.horizontal ? image.copy(i * p.frameWidth, 0, p.frameWidth, p.frameHeight)
                        : image.copy(0, i * p.frameHeight, p.frameWidth, p.frameHeight);
}

bool HasVisiblePixel(const QImage& frame)
{
    // With this format each pixel is one 32-bit QRgb, which the cast of the scan line below
    // depends on.
    const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
    {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
        {
            if (qAlpha(row[x]) > 0)
            {
                return true;
            }
        }
    }
    return false;
}

TEST(ArtTest, EveryPictureHasItsSizeAndFrames)
{
    const std::vector<Picture> pictures = ReadManifest();
    // Keeps an empty or badly shortened manifest from passing with nothing to check.
    ASSERT_GT(pictures.size(), 90u);
    for (const Picture& p : pictures)
    {
        SCOPED_TRACE(p.dest.toStdString());
        const QImage image(PathOf(p));
        ASSERT_FALSE(image.isNull());
        const QSize expected = p.horizontal ? QSize(p.frameWidth * p.frames, p.frameHeight)
                                            : QSize(p.frameWidth, p.frameHeight * p.frames);
        EXPECT_EQ(image.size(), expected);
        std::vector<QImage> frames;
        for (int i = 0; i < p.frames; ++i)
        {
            frames.push_back(FrameOf(image, p, i));
            EXPECT_TRUE(HasVisiblePixel(frames.back())) << "frame " << i << " is empty";
        }
        // A button must look different when hovered, pressed and disabled; an animation must move.
        for (int i = 1; i < p.frames; ++i)
        {
            // Each frame is compared with the first one only, so two later frames may still be
            // alike.
            EXPECT_NE(frames[i], frames[0]) << "frame " << i << " repeats frame 0";
        }
    }
}

TEST(ArtTest, PicturesComeTwiceAsLargeForGrownDrawing)
{
    int nLarge = 0;
    for (const Picture& p : ReadManifest())
    {
        if (!p.dest.startsWith("Res/"))
        {
            continue;
        }
        SCOPED_TRACE(p.dest.toStdString());
        const QImage image(PathOf(p));
        const QString sLarge = PathOf(p).replace(QRegularExpression("\\.png$"), "@2x.png");
        // The limit applies to the doubled size: a side of 4096 gives exactly 8192 and still needs
        // a large version, one of 4097 does not.
        const bool bTooLarge = image.width() * 2 > 8192 || image.height() * 2 > 8192;
        if (p.dest.contains("mask") || bTooLarge)
        {
            // The mask is read as a region, and a texture that large does not load everywhere.
            EXPECT_FALSE(QFile::exists(sLarge));
            continue;
        }
        const QImage large(sLarge);
        ASSERT_FALSE(large.isNull());
        EXPECT_EQ(large.size(), image.size() * 2);
        // The same picture: shrunk back, it is close to the one drawn at its size.
        const QImage back = large.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        // Adds up the differences in opacity and in grey value per pixel. Each can reach 255, so
        // the average allowed below is 16 out of 510: enough for the softening of the scaling, too
        // little for another picture.
        double difference = 0;
        for (int y = 0; y < plain.height(); ++y)
        {
            for (int x = 0; x < plain.width(); ++x)
            {
                difference += std::abs(qAlpha(back.pixel(x, y)) - qAlpha(plain.pixel(x, y))) +
                              std::abs(qGray(back.pixel(x, y)) - qGray(plain.pixel(x, y)));
            }
        }
        EXPECT_LT(difference / (plain.width() * plain.height()), 16.0);
        // Counts only pictures whose large version was really compared, so the skipped ones cannot
        // satisfy the minimum below.
        ++nLarge;
    }
    EXPECT_GT(nLarge, 90);
}

TEST(ArtTest, WindowMaskKeepsTheSceneAndCutsTheCorners)
{
    // The region consists of the bitmap's set pixels. For a window of 1440 by 810 the last pixel
    // is (1439, 809).
    const QRegion region(QBitmap(QStringLiteral(":/Res/main_windowmask.png")));
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 1440, 810));
    // The box must still span the full window although its corners are cut, so the mask has to
    // reach all four edges.
    for (const QPoint& inside : {QPoint(720, 405), QPoint(0, 405), QPoint(720, 0), QPoint(1439, 809 - 20)})
    {
        EXPECT_TRUE(region.contains(inside)) << inside.x() << "," << inside.y();
    }
    for (const QPoint& corner : {QPoint(0, 0), QPoint(1439, 0), QPoint(0, 809), QPoint(1439, 809)})
    {
        EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
    }
}

// Samples are interleaved: in stereo, left and right values alternate in one list.
struct Sound
{
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> samples;
};

// Walks the chunks of a WAV file until it finds 16-bit PCM samples. It returns false for a file
// that cannot be read, has another encoding or has its data chunk before the format. The format
// fields may already be filled in when it fails, so use the result only after true.
bool ReadWav(const QString& path, Sound* sound)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        return false;
    }
    const QByteArray data = file.readAll();
    // 44 bytes is the smallest usual header: 12 for RIFF and WAVE, 24 for the format chunk and 8
    // for the head of the data chunk.
    if (data.size() < 44 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
    {
        return false;
    }
    // Numbers in the file have their low byte first: 0x44 0xAC reads as 0xAC44, or 44100. Going
    // through uint8_t matters because a signed char of 0x80 or more would become negative and
    // spoil the upper bits.
    auto u16 = [&](int at) { return int(uint8_t(data[at])) | int(uint8_t(data[at + 1])) << 8; };
    auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    // The first chunk follows the 12 bytes of "RIFF", length and "WAVE".
    int at = 12;
    bool haveFormat = false;
    while (at + 8 <= data.size())
    {
        const QByteArray id = data.mid(at, 4);
        const int size = int(u32(at + 4));
        // A chunk's content starts 8 bytes after its head, so the channels at +10 are at byte 2 of
        // the format and the bits per sample at +22 are at byte 14.
        if (id == "fmt " && size >= 16)
        {
            if (u16(at + 8) != 1)
            {
                return false; // PCM only
            }
            sound->channels = u16(at + 10);
            sound->rate = int(u32(at + 12));
            sound->bits = u16(at + 22);
            haveFormat = true;
        }
        else if (id == "data" && haveFormat && sound->bits == 16 && at + 8 + size <= data.size())
        {
            // The size is in bytes and a sample takes two, so a stray odd byte at the end is
            // dropped.
            sound->samples.resize(size_t(size / 2));
            std::memcpy(sound->samples.data(), data.constData() + at + 8, size_t(size / 2) * 2);
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a chunk of 5
        // bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

TEST(ArtTest, SoundsAreAudibleAndOfTheirLength)
{
    struct Case
    {
        QString path;
        double minSeconds;
        double maxSeconds;
        double soundingPart; // share of the length that must carry sound all through
    };
    const Case cases[] = {
        {QStringLiteral(":/Res/audio/perfect.wav"), 0.3, 1.5, 0.5},
        {QStringLiteral(QUILLON_BIN_DIR) + "/test.wav", 2.0, 8.0, 0.8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.toStdString());
        Sound s;
        ASSERT_TRUE(ReadWav(c.path, &s));
        ASSERT_GT(s.channels, 0);
        ASSERT_GT(s.rate, 0);
        // The list counts the samples of all channels, so 88200 values in stereo at 44100 per
        // second last one second.
        const double seconds = double(s.samples.size()) / s.channels / s.rate;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        int peak = 0;
        for (int16_t v : s.samples)
        {
            peak = std::max(peak, std::abs(int(v)));
        }
        EXPECT_GT(peak, 16000) << "too quiet";
        // A speaker test that falls silent halfway would pass for a broken speaker.
        const size_t window = size_t(s.rate * s.channels / 4);
        // The part that must sound is tested in windows of a quarter second, and one that would
        // reach past its end is left out. One second of mono at 48000 with a share of 0.5 gives
        // 24000 samples, so two windows of 12000.
        const size_t sounding = size_t(double(s.samples.size()) * c.soundingPart);
        for (size_t at = 0; at + window <= sounding; at += window)
        {
            int windowPeak = 0;
            for (size_t i = at; i < at + window; ++i)
            {
                windowPeak = std::max(windowPeak, std::abs(int(s.samples[i])));
            }
            EXPECT_GT(windowPeak, 3000) << "silent from " << double(at) / s.channels / s.rate << " s";
        }
        // No click where playback starts and stops.
        EXPECT_LT(std::abs(int(s.samples.front())), 1600);
        EXPECT_LT(std::abs(int(s.samples.back())), 1600);
    }
}

// Quoted ".png" names in the scenes and windows: whole names must be rendered pictures; pieces
// that scripts join into names (".png", "_button_ok.png") must end one. Web addresses are skipped.
TEST(ArtTest, EveryPictureTheScenesNameIsRendered)
{
    QStringList rendered;
    for (const Picture& p : ReadManifest())
    {
        rendered << p.dest;
    }
    // Captures the text between quotes when it has no space and ends in ".png" right before the
    // closing quote. A name followed by anything else inside the quotes, such as a query, is not
    // seen.
    const QRegularExpression literal(QStringLiteral("[\"']([^\"'\\s]*\\.png)[\"']"));
    const QStringList folders = {"resources", "window",    "mainwindow", "account",
                                 "course",    "classroom", "equip"};
    // Gathers all unknown names first, so a single run reports the complete list.
    QStringList missing;
    for (const QString& folder : folders)
    {
        QDirIterator it(QStringLiteral(QUILLON_SOURCE_DIR) + "/" + folder,
                        {"*.qml", "*.js", "*.cpp", "*.h", "*.json"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString file = it.next();
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
            {
                continue;
            }
            const QString text = QString::fromUtf8(in.readAll());
            auto matches = literal.globalMatch(text);
            while (matches.hasNext())
            {
                QString name = matches.next().captured(1);
                // Cuts everything up to and including the last "Res/": "qrc:/Res/btn/ok.png"
                // becomes "btn/ok.png". This has to come before the test for web addresses, since
                // a resource path may start with a slash or contain "://" too.
                const int res = name.lastIndexOf(QStringLiteral("Res/"));
                if (res >= 0)
                {
                    name = name.mid(res + 4);
                }
                else if (name.startsWith('/') || name.contains(QStringLiteral("://")))
                {
                    continue; // a picture on the service's web host, not one of ours
                }
                // A name that starts with a dot, an underscore or another sign is taken as the
                // tail of a name joined at run time.
                const bool piece = !name.at(0).isLetterOrNumber();
                bool found = false;
                for (const QString& dest : rendered)
                {
                    // A whole name has to match from a folder boundary: "ok.png" fits
                    // "Res/btn/ok.png" but not "Res/btn/notok.png". A piece may end a name
                    // anywhere, so a bare ".png" matches any rendered PNG.
                    if (dest == "Res/" + name || dest.endsWith("/" + name) || (piece && dest.endsWith(name)))
                    {
                        found = true;
                        break;
                    }
                }
                if (!found)
                {
                    missing << QDir(QStringLiteral(QUILLON_SOURCE_DIR)).relativeFilePath(file) + ": " + name;
                }
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // QBitmap needs a running GUI application, so this object is created before the tests run and
    // outlives them.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
