/*
 * Moves texts into and out of fixed-size byte buffers, refusing on the way in what would not
 * arrive whole.
 */
#include "EngineText.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace vtVideoAudio
{

bool CopyEngineText(const std::string& text, char* buffer, std::size_t size)
{
    if (size == 0)
    {
        return false;
    }
    // The terminating NUL needs a byte too: with size 4, "abc" fits and "abcd" is refused. An
    // embedded NUL would end the text early for a C reader.
    if (text.size() >= size || text.find('\0') != std::string::npos)
    {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool ToEngineText(const std::wstring& text, char* buffer, std::size_t size)
{
    return CopyEngineText(QString::fromStdWString(text).toStdString(), buffer, size);
}

std::wstring FromEngineText(const char* text, std::size_t size)
{
    if (text == nullptr)
    {
        return std::wstring();
    }
    // strnlen stops at size, so a full buffer without a NUL is not read past its end.
    std::size_t length = strnlen(text, size);
    std::wstring wide = QString::fromUtf8(text, static_cast<int>(length)).toStdWString();
    if (wide.size() > size)
    {
        wide.resize(size);
    }
    return wide;
}

} // namespace vtVideoAudio
