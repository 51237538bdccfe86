/*
 * Chooses which settings file applies and reads single values from it. Each lookup picks the file
 * afresh and then scans it, so a file created or edited while the program runs takes effect at the
 * next call.
 */
#include "ProgramSettings.h"

#include "Platform.h"

#include <unistd.h>

#include <cstdlib>

namespace Platform
{
std::string UserSettingsFile()
{
    // The rules of QStandardPaths' application configuration folder, for the program's name.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // A variable that is set but empty counts as unset, so the folder never becomes the file
    // system root by accident.
    if (configHome != nullptr && configHome[0] != '\0')
    {
        folder = configHome;
    }
    else
    {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
        {
            return {};
        }
        folder = std::string(home) + "/.config";
    }
    return folder + "/" + kUserFolderName + "/interface.ini";
}

std::string ProgramSettingsFile()
{
    const std::string folder = ProgramFolder();
    const std::string besideProgram = folder.empty() ? std::string() : folder + "config/interface.ini";
    // Only existence is tested: a file beside the program that lacks a key still hides the user's
    // file, and the two are not merged.
    if (besideProgram.empty() || access(besideProgram.c_str(), F_OK) != 0)
    {
        const std::string user = UserSettingsFile();
        if (!user.empty() && access(user.c_str(), F_OK) == 0)
        {
            return user;
        }
    }
    return besideProgram;
}

std::optional<std::string> FindProgramSetting(const std::string& section, const std::string& key)
{
    const std::string file = ProgramSettingsFile();
    if (file.empty())
    {
        return std::nullopt;
    }
    return FindProfileString(file, section, key);
}

std::string ReadProgramSetting(const std::string& section, const std::string& key,
                               const std::string& defaultValue)
{
    return FindProgramSetting(section, key).value_or(defaultValue);
}

bool ReadDevelopMode()
{
    // Base 10 is fixed, so "010" is ten and "0x1" is 0. "12ab" gives 12 and turns the mode on, as
    // does "-1"; "true" has no digits and leaves it off.
    return std::strtol(ReadProgramSetting("region", "develop", std::string()).c_str(), nullptr, 10) != 0;
}
} // namespace Platform
