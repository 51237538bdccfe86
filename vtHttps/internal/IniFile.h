// Settings file reading for the service library (no Qt, no program code).
#pragma once

#include <string>

namespace vtHttp
{

// Folder of the running process's executable, with a trailing "/"; empty when unknown.
std::string ExecutableFolder();

bool FileExists(const std::string& path);

// Reads key of section from an INI file the way Windows profile reading does: section and key
// match without regard to case, the value is trimmed, one pair of enclosing quotes is removed,
// the value is cut to 259 UTF-16 units, and fallback is returned when the file, the section or
// the key is missing. A key present with an empty value gives an empty text.
std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& fallback);

} // namespace vtHttp
