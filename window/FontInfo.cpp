/*
 * Stores font attributes and announces each accepted write with a signal. Most setters pass
 * straight through Assign, but two pairs are linked: a colour text can also set the opacity, and
 * bold forces the weight. For opacity the last call wins, whether it was setColor with an alpha
 * byte or setAlpha.
 */
#include "FontInfo.h"

namespace
{
const int kBoldWeight = 75;

bool IsArgbText(const QString& sColor)
{
    if (sColor.size() != 9)
    {
        return false;
    }
    // Starts at 1 because setColor has already checked the '#'.
    for (int n = 1; n < 9; ++n)
    {
        const char16_t c = sColor.at(n).unicode();
        const bool bHex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!bHex)
        {
            return false;
        }
    }
    return true;
}
} // namespace

// The member is written before the signal goes out, so a slot that calls the getter reads the new
// value.
template <typename T, typename V>
void FontInfo::Assign(T& member, const V& value, void (FontInfo::*changed)())
{
    member = value;
    emit(this->*changed)();
}

FontInfo::FontInfo(QObject* parent)
    : QObject(parent), m_sFamily(QStringLiteral("宋体")), m_sColor(QStringLiteral("#aeaeae"))
{
}

void FontInfo::setFamily(const QString& family)
{
    Assign(m_sFamily, family, &FontInfo::familyChanged);
}

void FontInfo::setColor(const QString& color)
{
    if (!color.startsWith(QLatin1Char('#')))
    {
        // A colour name or an empty text changes nothing and sends no signal.
        return;
    }
    // "#AARRGGBB": the alpha byte becomes the opacity, the colour keeps only RGB. A text of that
    // length that is not eight hexadecimal digits is some other colour text, stored as it is.
    if (IsArgbText(color))
    {
        // "#80FF0000" gives 128 / 255, about 0.502, and leaves "#FF0000" as the colour.
        m_dAlpha = color.mid(1, 2).toInt(nullptr, 16) / 255.0;
        emit alphaChanged();
        m_sColor = QLatin1Char('#') + color.right(6);
    }
    else
    {
        // The opacity is not touched here, so one set by an earlier eight-digit text stays in
        // force.
        m_sColor = color;
    }
    emit colorChanged();
}

void FontInfo::setBold(bool bold)
{
    m_bBold = bold;
    emit boldChanged();
    // Clearing bold leaves the weight at 75 until setWeight is called.
    if (bold)
    {
        m_nWeight = kBoldWeight;
        emit weightChanged();
    }
}

void FontInfo::setItalic(bool italic)
{
    Assign(m_bItalic, italic, &FontInfo::italicChanged);
}

void FontInfo::setUnderline(bool underline)
{
    Assign(m_bUnderline, underline, &FontInfo::underlineChanged);
}

void FontInfo::setPointSize(int pointSize)
{
    Assign(m_nPointSize, pointSize, &FontInfo::pointSizeChanged);
}

void FontInfo::setPixelSize(double pixelSize)
{
    Assign(m_dPixelSize, pixelSize, &FontInfo::pixelSizeChanged);
}

void FontInfo::setWeight(int weight)
{
    // Bold wins in either order of calls: a weight of 50 given while bold is set is dropped, not
    // remembered for later.
    m_nWeight = m_bBold ? kBoldWeight : weight;
    emit weightChanged();
}

void FontInfo::setOverline(bool overline)
{
    Assign(m_bOverline, overline, &FontInfo::overlineChanged);
}

void FontInfo::setStrikeout(bool strikeout)
{
    Assign(m_bStrikeout, strikeout, &FontInfo::strikeoutChanged);
}

void FontInfo::setCapitalization(int capitalization)
{
    Assign(m_nCapitalization, capitalization, &FontInfo::capitalizationChanged);
}

void FontInfo::setLetterSpacing(double letterSpacing)
{
    Assign(m_dLetterSpacing, letterSpacing, &FontInfo::letterSpacingChanged);
}

void FontInfo::setWordSpacing(double wordSpacing)
{
    Assign(m_dWordSpacing, wordSpacing, &FontInfo::wordSpacingChanged);
}

void FontInfo::setAlpha(double alpha)
{
    Assign(m_dAlpha, alpha, &FontInfo::alphaChanged);
}
