/*
 * Looks up one value in an INI file by reading the file line by line, and keeps nothing between
 * calls, so an edited file is seen at the next lookup. The scan remembers whether the section it
 * is in is the wanted one and stops at the first matching key. An absent key comes back as no
 * value, which the reading variant turns into the caller's default.
 */
#include "Platform.h"

#include <strings.h>

#include <cctype>
#include <fstream>

namespace
{
std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isspace(static_cast<unsigned char>(text[begin])))
    {
        ++begin;
    }
    while (end > begin && isspace(static_cast<unsigned char>(text[end - 1])))
    {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool sameName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string unquoted(const std::string& value)
{
    // The length check keeps a lone quote mark from counting as its own pair. A value of two
    // quotes gives the empty text, and "abc' with unlike quotes stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    {
        return value.substr(1, value.size() - 2);
    }
    return value;
}
} // namespace

namespace Platform
{
std::optional<std::string> FindProfileString(const std::string& file, const std::string& section,
                                             const std::string& key)
{
    // Binary mode leaves the carriage return of a CRLF line in place; trimmed() drops it, since
    // isspace counts it as a blank.
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    const std::string wantedSection = trimmed(section);
    const std::string wantedKey = trimmed(key);
    bool inSection = false;
    bool firstLine = true;
    std::string line;
    while (std::getline(in, line))
    {
        // A UTF-8 byte order mark would otherwise sit before the "[" of a first-line header and
        // hide that section.
        if (firstLine && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
        {
            line.erase(0, 3);
        }
        firstLine = false;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';')
        {
            continue;
        }
        if (text[0] == '[')
        {
            // A header without its "]" names no section: the keys after it belong to none.
            const size_t close = text.find(']');
            // The flag is set anew at each header, so a section that appears twice is searched in
            // both places.
            inSection =
                close != std::string::npos && sameName(trimmed(text.substr(1, close - 1)), wantedSection);
            continue;
        }
        if (!inSection)
        {
            continue;
        }
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
        {
            continue;
        }
        if (sameName(trimmed(text.substr(0, equals)), wantedKey))
        {
            // Only the first "=" splits the line, so "a=b=c" gives "b=c". Trimming comes before
            // unquoting, which keeps blanks inside the quotes.
            return unquoted(trimmed(text.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue)
{
    return FindProfileString(file, section, key).value_or(defaultValue);
}
} // namespace Platform
