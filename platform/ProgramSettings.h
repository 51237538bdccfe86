#pragma once

// The program's settings file, config/interface.ini in the program folder or, when that file does
// not exist, interface.ini in the user's configuration folder of the program (an installed
// program's folder is not the user's to change), read with the profile-string rules of
// ReadProfileString (Platform.h). Every reader of that file goes through here, so a key means
// the same to every part of the program.

#include <optional>
#include <string>

namespace Platform
{
// The program's name among the user's folders (its application name).
constexpr char kUserFolderName[] = "VantorStudent";

// interface.ini in the user's configuration folder of the program ($XDG_CONFIG_HOME, else
// ~/.config, then the program's name); empty without a home folder.
std::string UserSettingsFile();

// Path of the settings file: the program folder's when it exists, else the user's when that
// exists, else the program folder's (which does not exist); empty when the program folder is
// unknown and the user has no settings file.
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
