#pragma once

// A recording double of the media engine: every call the layer makes lands in Calls() as one
// line, so tests can check exact keys, texts, numbers and order.

#include "MediaEngine.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vtVideoAudio
{

class CRecordingEngine : public IMediaEngine
{
public:
    // The one engine of the test process, made through the layer's factory.
    static CRecordingEngine& Instance();
    static int FactoryCalls();

    // Forgets the calls and restores the default behaviour.
    void Reset();
    // Calls without the interface queries and releases around them.
    std::vector<std::string> Calls() const;
    const std::vector<std::string>& AllCalls() const { return m_calls; }
    void Record(std::string call) { m_calls.push_back(std::move(call)); }

    // Behaviour.
    std::set<int> refusedInterfaces;
    bool noCollections = false;
    int result = 0; // returned by the operations whose result the layer passes on
    int convertPathResult = 0;
    std::string convertedPrefix = "/converted";
    std::vector<std::pair<std::string, std::string>> playbackDevices;
    std::vector<std::pair<std::string, std::string>> recordingDevices;
    std::vector<std::pair<std::string, std::string>> videoDevices;
    std::map<std::string, std::string> currentDevice; // "playback", "recording", "video"
    int playbackVolume = 0;
    int recordingVolume = 0;
    IMediaEngineEventHandler* handler = nullptr;

    int Initialize(const MediaEngineContext& context) override;
    int QueryInterface(int id, void** out) override;
    int JoinChannel(const char* token, const char* channelName, const char* info, std::uint32_t uid) override;
    int LeaveChannel() override;
    int EnableVideo() override;
    int SetVideoProfile(int profile, bool swapWidthAndHeight) override;
    int SetupLocalVideo(const VideoCanvas& canvas) override;
    int SetupRemoteVideo(const VideoCanvas& canvas) override;
    int StartPreview() override;
    int StopPreview() override;
    int StartEchoTest() override;
    int StopEchoTest() override;
    void Shutdown() override;

private:
    std::vector<std::string> m_calls;
};

} // namespace vtVideoAudio
