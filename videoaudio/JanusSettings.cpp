#include "JanusSettings.h"

#include "IceServers.h"
#include "ProgramSettings.h"

#include <QString>

#include <charconv>
#include <mutex>
#include <optional>

namespace vtVideoAudio
{
namespace
{

// Given by the lesson window, read by the engine's channel.
std::mutex g_settingsMutex;
bool g_bSettingsGiven = false;
MediaServerSettings g_settings;

} // namespace

void SetMediaServerSettings(const MediaServerSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings = settings;
    g_bSettingsGiven = true;
}

MediaServerSettings CurrentMediaServerSettings()
{
    MediaServerSettings settings;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        if (g_bSettingsGiven)
        {
            settings = g_settings;
        }
    }
    // The setting beside the program overrides what the class information said.
    auto text = [](const char* key, std::string& value)
    {
        if (std::optional<std::string> configured = Platform::FindProgramSetting("media", key))
        {
            value = std::move(*configured);
        }
    };
    text("url", settings.url);
    text("pin", settings.pin);
    text("token", settings.token);
    text("ice_address", settings.iceAddress);
    text("stun", settings.stunServer);
    if (const std::optional<std::string> turn = Platform::FindProgramSetting("media", "turn"))
    {
        // Relays of the file's own: the class information's credential is not theirs.
        settings.turnServers = SplitServerList(*turn);
        settings.turnUser.clear();
        settings.turnPassword.clear();
    }
    text("turn_user", settings.turnUser);
    text("turn_password", settings.turnPassword);
    if (const std::optional<std::string> relayOnly = Platform::FindProgramSetting("media", "relay_only"))
    {
        // A switch is on unless it is empty, "0" or "false" in any case.
        const QString value = QString::fromStdString(*relayOnly).trimmed();
        settings.relayOnly = !value.isEmpty() && value != QLatin1String("0") &&
                             value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    if (const std::optional<std::string> room = Platform::FindProgramSetting("media", "room"))
    {
        // A room that is not a plain number reads as 0.
        uint64_t number = 0;
        const char* end = room->data() + room->size();
        const auto parsed = std::from_chars(room->data(), end, number);
        settings.room = parsed.ec == std::errc() && parsed.ptr == end ? number : 0;
    }
    return settings;
}

} // namespace vtVideoAudio
