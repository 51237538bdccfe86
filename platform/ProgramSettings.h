#pragma once

// The program's settings file, config/interface.ini in the program folder, read with the
// profile-string rules of ReadProfileString (Platform.h). Every reader of that file goes through
// here, so a key means the same to every part of the program.

#include <optional>
#include <string>

namespace Platform
{
// Path of the settings file; empty when the program folder is unknown.
std::string ProgramSettingsFile();

// Value of `key` in `[section]` of the settings file; `defaultValue` when the file, the section
// or the key is missing.
std::string ReadProgramSetting(const std::string& section, const std::string& key,
                               const std::string& defaultValue);
// Same lookup; nothing when the key is absent.
std::optional<std::string> FindProgramSetting(const std::string& section, const std::string& key);

// Develop mode: "develop" of section "region" read as a profile integer (its leading decimal
// digits, 0 when it has none or is missing); any non-zero value turns it on.
bool ReadDevelopMode();
} // namespace Platform
