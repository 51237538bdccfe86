/*
 * Looks up single values in an INI file and finds the folder of the running program. A lookup
 * reads the file afresh from the top, remembers only whether the current section is the wanted
 * one, and stops at the first matching key. Nothing is cached between calls, so a changed file
 * takes effect at the next lookup.
 */
#include "IniFile.h"

#include "Text.h"

#include <cctype>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vtHttp
{
namespace
{

const std::size_t kProfileValueUnits = 259;

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
    {
        return std::string();
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // std::tolower needs a value that fits an unsigned char; UTF-8 bytes above 127 could
        // otherwise arrive as negative numbers.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb))
        {
            return false;
        }
    }
    return true;
}

std::string CutToProfileLength(const std::string& value)
{
    std::wstring wide = Utf8ToWide(value);
    if (Utf16Length(wide) <= kProfileValueUnits)
    {
        return value;
    }
    std::wstring cut;
    std::size_t units = 0;
    for (wchar_t wc : wide)
    {
        // A character from 0x10000 up takes two UTF-16 units and is never split: with 258 units
        // used, it ends the cut at 258.
        const std::size_t need = static_cast<uint32_t>(wc) >= 0x10000 ? 2 : 1;
        if (units + need > kProfileValueUnits)
        {
            break;
        }
        units += need;
        cut += wc;
    }
    return WideToUtf8(cut);
}

} // namespace

std::string ExecutableFolder()
{
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    // readlink cuts a long path silently, so a count that fills the 4096 bytes may be a cut path
    // and is treated as unknown.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
    {
        return std::string();
    }
    path.resize(static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& fallback)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return fallback;
    }
    std::string line;
    bool inSection = false;
    bool first = true;
    while (std::getline(in, line))
    {
        if (first)
        {
            first = false;
            if (line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            {
                line.erase(0, 3);
            }
        }
        const std::string text = Trim(line);
        if (text.empty() || text[0] == ';')
        {
            continue;
        }
        if (text[0] == '[')
        {
            const auto close = text.find(']');
            // For "[region]" the bracket is at 7, so 6 characters from position 1 give the name. A
            // header without "]" just ends the current section, and a section that appears twice
            // is searched both times.
            inSection = close != std::string::npos && SameIgnoringCase(Trim(text.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
        {
            continue;
        }
        const auto eq = text.find('=');
        if (eq == std::string::npos || !SameIgnoringCase(Trim(text.substr(0, eq)), key))
        {
            continue;
        }
        std::string value = Trim(text.substr(eq + 1));
        // The length test keeps a lone quote character as the value. Blanks inside the quotes
        // survive, because trimming came first.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        {
            value = value.substr(1, value.size() - 2);
        }
        return CutToProfileLength(value);
    }
    return fallback;
}

} // namespace vtHttp
