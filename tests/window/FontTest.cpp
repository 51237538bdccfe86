/*
 * Checks the path from a font table's XML text to drawn glyphs. FontInfo holds one entry and
 * applies its own write rules; CFontConfig fills such entries from a table and hands them out by a
 * key made of group path, underscore and entry name. The last tests map the family named in the
 * table to an available font, then draw with the registered font file and read the process's
 * memory map to see how much of it is resident.
 */
#include "FontConfig.h"
#include "FontInfo.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(FontInfoTest, ColourTextsFollowTheWriteRules)
{
    // The state expected after one write to a new FontInfo. A signal count of 0 marks a refused
    // write, which leaves the default colour and alpha in place.
    struct Case
    {
        const char* szWritten;
        const char* szColour;
        double dAlpha;
        int nColourSignals;
    };
    // In the first case the two digits after the # are the alpha, 0x80 = 128 of 255, and the other
    // six remain as the colour. The signed case matters because a number parser that takes a sign
    // would read "-3" as valid.
    const Case cases[] = {
        {"#80ff0000", "#ff0000", 128 / 255.0, 1},
        {"#ff00ff", "#ff00ff", 1.0, 1},
        {"#abc", "#abc", 1.0, 1},
        {"#-3ff0000", "#-3ff0000", 1.0, 1},     // nine characters, but not eight hexadecimal digits
        {"#８０ff0000", "#８０ff0000", 1.0, 1}, // wide digits are no hexadecimal digits either
        {"red", "#aeaeae", 1.0, 0},
        {"", "#aeaeae", 1.0, 0},
    };
    for (const Case& c : cases)
    {
        FontInfo info;
        QSignalSpy colourSpy(&info, &FontInfo::colorChanged);
        // The wide digits take three bytes each in UTF-8, so that text is nine characters only
        // once it is decoded.
        info.setColor(QString::fromUtf8(c.szWritten));
        EXPECT_EQ(info.color(), QString::fromUtf8(c.szColour)) << c.szWritten;
        EXPECT_DOUBLE_EQ(info.alpha(), c.dAlpha) << c.szWritten;
        EXPECT_EQ(colourSpy.count(), c.nColourSignals) << c.szWritten;
    }
}

TEST(FontInfoTest, BoldPinsTheWeight)
{
    FontInfo info;
    QSignalSpy weightSpy(&info, &FontInfo::weightChanged);
    info.setWeight(40);
    EXPECT_EQ(info.weight(), 40);
    info.setBold(true);
    EXPECT_EQ(info.weight(), 75);
    info.setWeight(30);
    EXPECT_EQ(info.weight(), 75);
    info.setBold(false);
    // Clearing bold brings back neither 40 nor the 30 written while bold was set; the weight
    // changes again only with a new write.
    EXPECT_EQ(info.weight(), 75);
    info.setWeight(30);
    EXPECT_EQ(info.weight(), 30);
    // The visible weight changes three times (to 40, 75 and 30), yet four signals arrive, so a
    // listener must not take the signal as proof of a new value.
    EXPECT_EQ(weightSpy.count(), 4);
}

TEST(FontConfigTest, ShippedTable)
{
    CFontConfig config;
    FontInfo* pInfo = config.getFontInfo(QStringLiteral("Account_7e482520"));
    ASSERT_NE(pInfo, nullptr);
    EXPECT_EQ(pInfo->family(), QStringLiteral("Source Han Sans Medium"));
    EXPECT_EQ(pInfo->color(), QStringLiteral("#7e4825"));
    EXPECT_DOUBLE_EQ(pInfo->pixelSize(), 20.0);
    EXPECT_EQ(pInfo->weight(), 50);
    EXPECT_DOUBLE_EQ(pInfo->alpha(), 1.0);
    EXPECT_EQ(pInfo->pointSize(), 9);

    // The later of the two "Edit" entries wins.
    FontInfo* pEdit = config.getFontInfo(QStringLiteral("Account_Edit"));
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->family(), QStringLiteral("Source Han Sans Medium"));
    // This counts the FontInfo objects the config owns as QObject children, whether or not a key
    // still reaches them.
    EXPECT_EQ(config.findChildren<FontInfo*>().size(), 22);

    // An unknown or empty key gives null, so callers have to check the result.
    EXPECT_EQ(config.getFontInfo(QStringLiteral("Close_Normal")), nullptr);
    EXPECT_EQ(config.getFontInfo(QString()), nullptr);
    ASSERT_NE(config.getFontInfo(QStringLiteral("Account_SwitchBtn")), nullptr);
    EXPECT_DOUBLE_EQ(config.getFontInfo(QStringLiteral("Account_SwitchBtn"))->pixelSize(), 15.0);
}

TEST(FontConfigTest, AttributeParsing)
{
    // A table that cannot be found leaves an empty but usable config, which the texts below then
    // fill.
    CFontConfig config(QStringLiteral(":/no/such/table.xml"));
    EXPECT_EQ(config.getFontInfo(QStringLiteral("Account_Title")), nullptr);

    config.LoadFromText(R"(<Root>
        <Group path="A">
          <Item name="alpha" color="#80ff0000"/>
          <Item name="bold" bold="true" weight="40"/>
          <Item name="upper" bold="TRUE" italic="True" underline="true"/>
          <Item name="numbers" pointSize="12.7" pixelSize="abc" capitalization="3" letterSpacing="1.5"/>
          <Item name="huge" pointSize="1e300" pixelSize="99999999999"/>
          <Item name="lines" overline="yes" strikeout="true" wordSpacing="x"/>
          <Item family="nameless"/>
          <Item name="" family="empty"/>
        </Group>
        <Other path="B"><Entry name="x" pixelSize="7"/></Other>
      </Root>)");
    FontInfo* pAlpha = config.getFontInfo(QStringLiteral("A_alpha"));
    ASSERT_NE(pAlpha, nullptr);
    EXPECT_EQ(pAlpha->color(), QStringLiteral("#ff0000"));
    EXPECT_DOUBLE_EQ(pAlpha->alpha(), 128 / 255.0);

    FontInfo* pBold = config.getFontInfo(QStringLiteral("A_bold"));
    ASSERT_NE(pBold, nullptr);
    EXPECT_TRUE(pBold->bold());
    // Bold wins over the weight="40" of the same entry.
    EXPECT_EQ(pBold->weight(), 75);

    FontInfo* pUpper = config.getFontInfo(QStringLiteral("A_upper"));
    ASSERT_NE(pUpper, nullptr);
    // Only lower-case "true" switches a flag on; "TRUE" and "True" count as false, so the weight
    // stays at the default too.
    EXPECT_FALSE(pUpper->bold());
    EXPECT_FALSE(pUpper->italic());
    EXPECT_TRUE(pUpper->underline());
    EXPECT_EQ(pUpper->weight(), 50);

    FontInfo* pNumbers = config.getFontInfo(QStringLiteral("A_numbers"));
    ASSERT_NE(pNumbers, nullptr);
    // 12.7 is cut to 12, not rounded to 13. The pixel size of 12.0 is the default kept for "abc"
    // and has nothing to do with the point size.
    EXPECT_EQ(pNumbers->pointSize(), 12);
    EXPECT_DOUBLE_EQ(pNumbers->pixelSize(), 12.0);
    EXPECT_EQ(pNumbers->capitalization(), 3);
    EXPECT_DOUBLE_EQ(pNumbers->letterSpacing(), 1.5);

    // Sizes no integer holds are left at the default.
    FontInfo* pHuge = config.getFontInfo(QStringLiteral("A_huge"));
    ASSERT_NE(pHuge, nullptr);
    EXPECT_EQ(pHuge->pointSize(), 9);
    EXPECT_DOUBLE_EQ(pHuge->pixelSize(), 12.0);

    FontInfo* pLines = config.getFontInfo(QStringLiteral("A_lines"));
    ASSERT_NE(pLines, nullptr);
    EXPECT_FALSE(pLines->overline());
    EXPECT_TRUE(pLines->strikeout());
    EXPECT_DOUBLE_EQ(pLines->wordSpacing(), 0.0);

    // Any sibling after the first group is a group too; nameless entries are skipped.
    ASSERT_NE(config.getFontInfo(QStringLiteral("B_x")), nullptr);
    EXPECT_DOUBLE_EQ(config.getFontInfo(QStringLiteral("B_x"))->pixelSize(), 7.0);
    // Six named entries in A and one in B; the entry without a name and the one with an empty name
    // create no object.
    EXPECT_EQ(config.findChildren<FontInfo*>().size(), 7);

    // Item is still open when the Group end tag comes, so the text is malformed and its entry must
    // not become reachable.
    config.LoadFromText("<Root><Group path=\"A\"><Item name=\"x\"></Group>");
    EXPECT_EQ(config.getFontInfo(QStringLiteral("A_x")), nullptr);
    // A text cut inside a UTF-8 sequence is never read past its end (the address-sanitizer build sees it).
    config.LoadFromText(QByteArray("<Root><Group path=\"A\"><Item name=\"x\"/></Group></Root><\xf0", 55));
}

TEST(FontConfigTest, TableFamilyResolvesToTheInterfaceFont)
{
    CFontConfig::InstallFamilySubstitutions();
    // QFontInfo reports the font actually matched, while QFont would just repeat the requested
    // name.
    const QFontInfo resolved(QFont(QStringLiteral("Source Han Sans Medium")));
    EXPECT_TRUE(resolved.family().contains(QStringLiteral("CJK SC")) ||
                resolved.family().contains(QStringLiteral("Source Han Sans")))
        << resolved.family().toStdString();
}

#ifdef QUILLON_INTERFACE_FONT
namespace
{
// Kilobytes of the file's mappings in memory now, and whether it is mapped at all.
qint64 ResidentKb(const QByteArray& baFile, bool* pMapped)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
    {
        // This leaves *pMapped untouched, so the caller has to initialise it.
        return -1;
    }
    qint64 nKb = 0;
    // Carries over from a mapping's header line to the attribute lines below it, until the next
    // header.
    bool bInFile = false;
    *pMapped = false;
    for (const QByteArray& baLine : smaps.readAll().split('\n'))
    {
        const QList<QByteArray> listFields = baLine.simplified().split(' ');
        // A header starts with an address range such as 7f00-7f10, while attribute lines start
        // with a name ending in a colon. Anonymous mappings have just five fields; they must match
        // here as well, or their Rss would be added to the file before them.
        if (listFields.size() >= 5 && listFields.at(0).contains('-') && !listFields.at(0).endsWith(':'))
        {
            bInFile = listFields.size() >= 6 && listFields.at(5) == baFile;
            *pMapped = *pMapped || bInFile;
        }
        else if (bInFile && baLine.startsWith("Rss:"))
        {
            // One file can have several mappings, so their sizes are summed. "Rss: 120 kB" adds
            // 120.
            nKb += listFields.value(1).toLongLong();
        }
    }
    return nKb;
}
} // namespace

// The sign-in view draws a few dozen glyphs of a 16 MB font: they are drawn from the program's
// file, and only their part of it is held in memory.
TEST(FontConfigTest, TheInterfaceFontIsDrawnFromItsFileWithoutHoldingItWhole)
{
    const QString sFile = QStringLiteral(QUILLON_INTERFACE_FONT);
    const int nId = CFontConfig::RegisterFontFile(sFile);
    ASSERT_GE(nId, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(nId), QStringList{QStringLiteral("Noto Sans CJK SC")});
    CFontConfig::InstallFamilySubstitutions();

    QImage image(800, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner scope ends the painting before memory is measured.
        QPainter painter(&image);
        QFont font(QStringLiteral("Source Han Sans Medium"));
        font.setPixelSize(20);
        painter.setFont(font);
        painter.drawText(10, 40, QStringLiteral("登录 手机号 密码 忘记密码 注册 验证码 Sign in 13800138000"));
        font.setPixelSize(30);
        // The painter holds its own copy of the font, so the new size has to be set again.
        painter.setFont(font);
        painter.drawText(10, 100, QStringLiteral("欢迎来到课堂 请输入手机号"));
    }
    bool bMapped = false;
    const qint64 nResidentKb = ResidentKb(QFile::encodeName(sFile), &bMapped);
    // Without this check a font read into ordinary memory would count as 0 KB and pass the limit
    // below.
    EXPECT_TRUE(bMapped) << "the glyphs did not come from the program's font file";
    // Held whole, it is all 16 MB; what the tables and these glyphs need varies with read-ahead.
    EXPECT_LT(nResidentKb, QFile(sFile).size() / 1024 / 2);
}
#endif
