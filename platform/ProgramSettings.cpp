#include "ProgramSettings.h"

#include "Platform.h"

#include <cstdlib>

namespace Platform
{
std::string ProgramSettingsFile()
{
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::string() : folder + "config/interface.ini";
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
    return std::strtol(ReadProgramSetting("region", "develop", std::string()).c_str(), nullptr, 10) != 0;
}
} // namespace Platform
