/*
 * Converts between UTF-8 and wide text, measures and cuts text in UTF-16 units, and
 * percent-encodes values. The wide functions treat each wchar_t as one whole code point.
 * CutToUtf16Units combines the others: it decodes, measures, copies characters while they fit and
 * encodes the result again.
 */
#include "Text.h"

namespace vtHttp
{

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        auto cp = static_cast<uint32_t>(wc);
        // Surrogates and values above 0x10FFFF have no valid UTF-8 form, so they become the
        // replacement character U+FFFD.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            cp = 0xFFFD;
        }
        if (cp < 0x80)
        {
            out += static_cast<char>(cp);
        }
        else if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        uint32_t cp = 0;
        if (lead < 0x80)
        {
            cp = lead;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = lead & 0x1F;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            cp = lead & 0x0F;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            cp = lead & 0x07;
        }
        else
        {
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        // The whole sequence must fit in the text. For a text of just E2 82, extra is 2 and 0 + 2
        // < 2 fails, so each of the two bytes ends up as its own U+FFFD.
        bool valid = i + extra < text.size();
        for (std::size_t k = 1; valid && k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
            {
                valid = false;
            }
            else
            {
                cp = (cp << 6) | (next & 0x3F);
            }
        }
        if (!valid)
        {
            out += static_cast<wchar_t>(0xFFFD);
            // Skipping one byte, not the whole expected sequence, lets decoding resume at the next
            // character: C3 41 gives U+FFFD followed by "A".
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += extra + 1;
    }
    return out;
}

std::size_t Utf16Length(const std::wstring& text)
{
    std::size_t units = 0;
    for (wchar_t wc : text)
    {
        // Code points from 0x10000 up need a surrogate pair in UTF-16 and so count as two units.
        units += static_cast<uint32_t>(wc) >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string CutToUtf16Units(const std::string& text, std::size_t units)
{
    const std::wstring wide = Utf8ToWide(text);
    if (Utf16Length(wide) <= units)
    {
        // Text that fits is returned byte for byte; only text that is cut goes through decoding
        // and encoding, where malformed bytes turn into U+FFFD.
        return text;
    }
    std::wstring cut;
    std::size_t used = 0;
    for (wchar_t wc : wide)
    {
        const std::size_t need = static_cast<uint32_t>(wc) >= 0x10000 ? 2 : 1;
        // Stopping before the limit is passed keeps a pair whole: with units 3, "ab" plus U+1F600
        // would need 4, so the result is "ab" with one unit unused.
        if (used + need > units)
        {
            break;
        }
        used += need;
        cut += wc;
    }
    return WideToUtf8(cut);
}

std::string PercentEncode(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value)
    {
        // The unsigned value keeps b >> 4 within 0 to 15 for bytes from 0x80 up, where a signed
        // char would give a negative index. A space becomes %20, and the bytes C3 A9 become
        // %C3%A9.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~')
        {
            out += c;
        }
        else
        {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string ToDecimal(int64_t value)
{
    return std::to_string(value);
}

} // namespace vtHttp
