#pragma once

// The local picture: the chosen camera (or a test pattern in its place) drawn mirrored into the
// local canvas, and the same picture unmirrored offered to the channel's sending side.

#include "MediaEngine.h"

#include <memory>
#include <string>

namespace vtVideoAudio
{

class CEngineReporter;
class CGstDevices;
class CGstPipeline;

struct VideoProfile
{
    int width = 640;
    int height = 360;
    int frameRate = 15;
};

class CGstLocalVideo
{
public:
    CGstLocalVideo(CEngineReporter& reporter, CGstDevices& devices, bool testPattern);
    ~CGstLocalVideo();

    // Draws into window, or stops drawing for 0 (telling the handler). The running picture is kept
    // while the window stays, unless rebuild asks for the profile and mirroring to be taken anew.
    void Show(WindowHandle window, const VideoProfile& profile, bool mirror, bool rebuild);
    // Ends the picture without an event (the engine is shutting down).
    void Stop();
    bool IsShowing() const { return m_pPipeline != nullptr; }
    // The camera drawn now; empty for the test pattern or nothing.
    const std::string& Camera() const { return m_sCamera; }
    // The name under which the unmirrored picture is handed to the senders (LocalVideoFeed.h).
    std::string Feed() const;

private:
    std::unique_ptr<CGstPipeline> Make(WindowHandle window, const VideoProfile& profile, bool mirror);
    bool Start(CGstPipeline& pipeline, const std::string& camera);

    CEngineReporter& m_reporter;
    CGstDevices& m_devices;
    bool m_bTestPattern;
    std::unique_ptr<CGstPipeline> m_pPipeline;
    WindowHandle m_nWindow = 0;
    std::string m_sCamera;
};

} // namespace vtVideoAudio
