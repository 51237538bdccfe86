// Text helpers of the service library: UTF conversions, query encoding, number formatting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vtHttp
{

// Wide strings carry file names across the library boundary; on Linux they hold UTF-32.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

// Length in UTF-16 code units, the unit of the path limits.
std::size_t Utf16Length(const std::wstring& text);

// UTF-8 text cut to at most `units` UTF-16 code units (a character is never split).
std::string CutToUtf16Units(const std::string& text, std::size_t units);

// Percent-encodes a value for a query string or a form body; RFC 3986 unreserved characters
// (letters, digits, "-", ".", "_", "~") stay as they are.
std::string PercentEncode(const std::string& value);

std::string ToDecimal(int64_t value);

} // namespace vtHttp
