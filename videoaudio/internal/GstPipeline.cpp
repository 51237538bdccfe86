/*
 * Owns one GStreamer pipeline from construction to teardown. Callers add elements, link them, set
 * a message handler and then call Start; a missing element or failed link is remembered and makes
 * Start refuse. Bus messages reach the handler synchronously on the posting thread, and end of
 * stream also wakes a draining Stop.
 */
#include "GstPipeline.h"

#include <chrono>

namespace vtVideoAudio
{

CGstPipeline::CGstPipeline(const char* name)
{
    m_pPipeline = gst_pipeline_new(name);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pPipeline));
    // The bus keeps a bare pointer to this object, which is one reason it can't be copied; the
    // destructor takes the handler off again.
    gst_bus_set_sync_handler(bus, &CGstPipeline::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
}

CGstPipeline::~CGstPipeline()
{
    // Stopping first ends the streaming threads, so none of them is still in the handler when it
    // is removed.
    Stop();
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pPipeline));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pPipeline);
}

GstElement* CGstPipeline::Add(const char* factory, const char* name)
{
    return Adopt(gst_element_factory_make(factory, name));
}

GstElement* CGstPipeline::Adopt(GstElement* element)
{
    if (element == nullptr)
    {
        m_bBroken = true;
        return nullptr;
    }
    // The bin takes over the element, so the returned pointer is borrowed and good only while the
    // pipeline holds it.
    gst_bin_add(GST_BIN(m_pPipeline), element);
    return element;
}

bool CGstPipeline::Link(std::initializer_list<GstElement*> chain)
{
    GstElement* previous = nullptr;
    for (GstElement* element : chain)
    {
        // The first element has nothing before it and is only checked for null; three elements
        // make two links.
        if (element == nullptr || (previous != nullptr && !gst_element_link(previous, element)))
        {
            m_bBroken = true;
            return false;
        }
        previous = element;
    }
    return true;
}

void CGstPipeline::SetDeviceOf(const char* factory, const std::string& device)
{
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(m_pPipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK)
    {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* made = gst_element_get_factory(element);
        if (made != nullptr && g_strcmp0(GST_OBJECT_NAME(made), factory) == 0)
        {
            SetDeviceProperty(element, device);
        }
        // Releases the reference the iterator stored in the item before the next round fills it
        // again.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

bool CGstPipeline::Start()
{
    if (m_bBroken)
    {
        return false;
    }
    {
        // Clears the end of an earlier run, or a later draining Stop would return without waiting.
        std::lock_guard<std::mutex> lock(m_eosMutex);
        m_bEos = false;
    }
    return gst_element_set_state(m_pPipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void CGstPipeline::Stop(bool drain, int timeoutMs)
{
    GstState state = GST_STATE_NULL;
    gst_element_get_state(m_pPipeline, &state, nullptr, 0);
    // The wait gives up after timeoutMs. Its lock ends with this block, before the change to the
    // null state, which waits for streaming threads that may need the same mutex. For that reason
    // Stop must not be called from the message handler.
    if (drain && state == GST_STATE_PLAYING)
    {
        gst_element_send_event(m_pPipeline, gst_event_new_eos());
        std::unique_lock<std::mutex> lock(m_eosMutex);
        m_eosCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bEos; });
    }
    gst_element_set_state(m_pPipeline, GST_STATE_NULL);
}

GstBusSyncReply CGstPipeline::OnBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* pipeline = static_cast<CGstPipeline*>(self);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
    {
        std::lock_guard<std::mutex> lock(pipeline->m_eosMutex);
        pipeline->m_bEos = true;
        pipeline->m_eosCondition.notify_all();
    }
    if (pipeline->m_handler)
    {
        pipeline->m_handler(message);
    }
    // Every message is handled here; no one reads the bus afterwards, so keeping them would only
    // pile them up.
    return GST_BUS_DROP;
}

void SetDeviceProperty(GstElement* element, const std::string& device)
{
    // An empty id sets nothing, so the element keeps the device it has.
    if (element != nullptr && !device.empty())
    {
        g_object_set(element, "device", device.c_str(), nullptr);
    }
}

} // namespace vtVideoAudio
