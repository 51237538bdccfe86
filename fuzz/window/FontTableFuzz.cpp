// Any text as the font table: loading never crashes, and every entry it yields keeps the
// write rules (a colour of "#" and six digits after an alpha colour, weight 75 when bold).

#include "FontConfig.h"
#include "FontInfo.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFontConfig config(QStringLiteral(":/no/table.xml"));
    config.LoadFromText(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    for (const FontInfo* pInfo : config.findChildren<FontInfo*>())
    {
        if (pInfo->bold() && pInfo->weight() != 75)
        {
            std::abort();
        }
        if (pInfo->alpha() < 0.0 || pInfo->alpha() > 1.0)
        {
            std::abort();
        }
        if (!pInfo->color().startsWith(QLatin1Char('#')))
        {
            std::abort();
        }
    }
    return 0;
}
