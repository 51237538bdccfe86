#pragma once

// A GStreamer pipeline built element by element (no pipeline description is ever parsed from
// text, so no device id or path can change what gets built), with its bus messages handed to a
// callback on the streaming threads that posted them.

#include <gst/gst.h>

#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

namespace vtVideoAudio
{

class CGstPipeline
{
public:
    using MessageHandler = std::function<void(GstMessage* message)>;

    explicit CGstPipeline(const char* name);
    ~CGstPipeline();
    CGstPipeline(const CGstPipeline&) = delete;
    CGstPipeline& operator=(const CGstPipeline&) = delete;

    // Adds a new element of the factory; null (and the pipeline marked broken) when missing.
    GstElement* Add(const char* factory, const char* name = nullptr);
    // Adds an element made elsewhere; null marks the pipeline broken.
    GstElement* Adopt(GstElement* element);
    bool Link(std::initializer_list<GstElement*> chain);
    bool IsBroken() const { return m_bBroken; }
    GstElement* Element() const { return m_pPipeline; }

    // Points every element of the factory in the pipeline at the device, running or not (the sound
    // server's elements move their stream there).
    void SetDeviceOf(const char* factory, const std::string& device);

    // Called on whichever thread posted the message; must not block or change the pipeline's state.
    void SetMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }

    bool Start();
    // drain: let the stream end first (files get their headers written), at most timeoutMs.
    void Stop(bool drain = false, int timeoutMs = 2000);

private:
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstElement* m_pPipeline = nullptr;
    MessageHandler m_handler;
    bool m_bBroken = false;
    std::mutex m_eosMutex;
    std::condition_variable m_eosCondition;
    bool m_bEos = false;
};

// Points a source or sink at the device; an empty id leaves it on the system's default.
void SetDeviceProperty(GstElement* element, const std::string& device);

} // namespace vtVideoAudio
