/*
 * Talks to the PulseAudio server in two ways. Listing and volume calls open a short connection,
 * pump its main loop on the calling thread until the reply or a time-out, and close it on return;
 * meanwhile the server's callbacks fill a query struct on the caller's stack. The watcher instead
 * keeps one connection on a threaded main loop, subscribes to sink and source events and reports
 * from that thread. It maps server indexes to names, because a removal event carries only the
 * index.
 */
#include "PulseDevices.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>

namespace vtVideoAudio
{

namespace
{

constexpr int ENGINE_VOLUME_MAX = 255;
// Limits one wait, not a whole call: connecting and each operation start a fresh deadline. A
// listing waits three times (connection, server info, list), so it can take about six seconds.
constexpr auto PULSE_TIMEOUT = std::chrono::seconds(2);

// One short-lived connection on a private main loop, run on the calling thread.
class CPulseConnection
{
public:
    // Connects and waits for the outcome. A failure leaves m_bReady false, and the destructor
    // copes with whatever had been created by then.
    CPulseConnection()
    {
        m_pLoop = pa_mainloop_new();
        if (m_pLoop == nullptr)
        {
            return;
        }
        m_pContext = pa_context_new(pa_mainloop_get_api(m_pLoop), "QuillonStudent");
        // Without autospawn a missing server shows up as a failure, rather than being started by
        // this program.
        if (m_pContext == nullptr ||
            pa_context_connect(m_pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        {
            return;
        }
        // The wait ends on failure as well as on readiness, so the state is read once more to tell
        // the two apart.
        m_bReady = RunUntil(
                       [this]
                       {
                           pa_context_state_t state = pa_context_get_state(m_pContext);
                           return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                       }) &&
                   pa_context_get_state(m_pContext) == PA_CONTEXT_READY;
    }

    ~CPulseConnection()
    {
        // The context goes before the loop, since it was built on the loop's API and still uses it
        // while disconnecting.
        if (m_pContext != nullptr)
        {
            pa_context_disconnect(m_pContext);
            pa_context_unref(m_pContext);
        }
        if (m_pLoop != nullptr)
        {
            pa_mainloop_free(m_pLoop);
        }
    }

    CPulseConnection(const CPulseConnection&) = delete;
    CPulseConnection& operator=(const CPulseConnection&) = delete;

    bool IsReady() const { return m_bReady; }
    pa_context* Context() const { return m_pContext; }

    // Runs the loop until the operation is done; false on time-out or a lost server.
    bool Finish(pa_operation* operation)
    {
        // libpulse returns null when a request could not even be issued.
        if (operation == nullptr)
        {
            return false;
        }
        // Any state but RUNNING ends the wait, a cancelled operation included. QueryVolume and
        // SetPulseDeviceVolume therefore also check a value that only their callbacks set.
        bool done = RunUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        // Finish owns the reference it was passed and drops it after a time-out too.
        pa_operation_unref(operation);
        return done;
    }

private:
    // The condition is tested before the clock and the context, so one that is already met
    // succeeds even when the connection has been lost.
    template <typename Done> bool RunUntil(Done done)
    {
        auto deadline = std::chrono::steady_clock::now() + PULSE_TIMEOUT;
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= deadline ||
                !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_pContext)))
            {
                return false;
            }
            // Prepare, poll and dispatch make up one pass of the loop. The poll sleeps for at most
            // 100,000 microseconds, so the deadline is looked at about ten times a second even if
            // the server stays silent.
            if (pa_mainloop_prepare(m_pLoop, 100 * 1000) < 0 || pa_mainloop_poll(m_pLoop) < 0 ||
                pa_mainloop_dispatch(m_pLoop) < 0)
            {
                return false;
            }
        }
        return true;
    }

    pa_mainloop* m_pLoop = nullptr;
    pa_context* m_pContext = nullptr;
    bool m_bReady = false;
};

struct VolumeQuery
{
    bool found = false;
    pa_cvolume volume{};
};

template <typename Info> void StoreVolume(const Info* info, int eol, void* userdata)
{
    // The server calls back with eol 0 for an entry, then once more with a non-zero eol and no
    // entry: positive at the end, negative on an error.
    if (eol == 0 && info != nullptr)
    {
        auto* query = static_cast<VolumeQuery*>(userdata);
        query->found = true;
        query->volume = info->volume;
    }
}

void SinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    StoreVolume(info, eol, userdata);
}

void SourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    StoreVolume(info, eol, userdata);
}

void StoreSuccess(pa_context*, int success, void* userdata)
{
    *static_cast<bool*>(userdata) = success != 0;
}

// Turns an empty device into the server's alias for its default. The server resolves the alias at
// each request, so a changed default is followed.
std::string ServerName(PulseDeviceKind kind, const std::string& device)
{
    if (!device.empty())
    {
        return device;
    }
    return kind == PulseDeviceKind::Sink ? "@DEFAULT_SINK@" : "@DEFAULT_SOURCE@";
}

bool QueryVolume(CPulseConnection& connection, PulseDeviceKind kind, const std::string& name,
                 VolumeQuery& query)
{
    pa_operation* operation =
        kind == PulseDeviceKind::Sink
            ? pa_context_get_sink_info_by_name(connection.Context(), name.c_str(), &SinkInfo, &query)
            : pa_context_get_source_info_by_name(connection.Context(), name.c_str(), &SourceInfo, &query);
    // A finished request proves nothing yet: for an unknown name it completes with found still
    // false.
    return connection.Finish(operation) && query.found;
}

// Shared by the two requests of a listing: ServerInfo fills defaultName, and AddDevice then
// compares against it. The vector belongs to the caller of ListPulseDevices.
struct ListQuery
{
    PulseDeviceKind kind;
    std::string defaultName;
    std::vector<PulseDevice>* devices;
};

void ServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<ListQuery*>(userdata);
    const char* name =
        query->kind == PulseDeviceKind::Sink ? info->default_sink_name : info->default_source_name;
    query->defaultName = name != nullptr ? name : "";
}

void AddDevice(ListQuery& query, const char* name, const char* description, bool isMonitor)
{
    PulseDevice device;
    device.name = name != nullptr ? name : "";
    device.description = description != nullptr && *description != '\0' ? description : device.name;
    device.isMonitor = isMonitor;
    // Depends on the server info having arrived before the list. If the default is unknown,
    // defaultName is empty and no named device matches.
    device.isDefault = device.name == query.defaultName;
    query.devices->push_back(std::move(device));
}

void ListSink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (eol == 0 && info != nullptr)
    {
        AddDevice(*static_cast<ListQuery*>(userdata), info->name, info->description, false);
    }
}

void ListSource(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol == 0 && info != nullptr)
    {
        // A monitor source carries the index of the sink it listens to; PA_INVALID_INDEX marks an
        // ordinary input.
        AddDevice(*static_cast<ListQuery*>(userdata), info->name, info->description,
                  info->monitor_of_sink != PA_INVALID_INDEX);
    }
}

} // namespace

// Asks for the server info first and the list second. The vector is cleared up front and filled
// entry by entry, so after a false result it may be empty or incomplete.
bool ListPulseDevices(PulseDeviceKind kind, std::vector<PulseDevice>& devices)
{
    devices.clear();
    CPulseConnection connection;
    ListQuery query{kind, std::string(), &devices};
    if (!connection.IsReady() ||
        !connection.Finish(pa_context_get_server_info(connection.Context(), &ServerInfo, &query)))
    {
        return false;
    }
    pa_operation* operation =
        kind == PulseDeviceKind::Sink
            ? pa_context_get_sink_info_list(connection.Context(), &ListSink, &query)
            : pa_context_get_source_info_list(connection.Context(), &ListSource, &query);
    return connection.Finish(operation);
}

bool GetPulseDeviceVolume(PulseDeviceKind kind, const std::string& device, int& volume)
{
    CPulseConnection connection;
    VolumeQuery query;
    if (!connection.IsReady() || !QueryVolume(connection, kind, ServerName(kind, device), query))
    {
        return false;
    }
    pa_volume_t average = pa_cvolume_avg(&query.volume);
    // Adding half the divisor rounds to the nearest step. PA_VOLUME_NORM is 65536, so an average
    // of 32768 gives (32768 * 255 + 32768) / 65536 = 128. A device amplified beyond its normal
    // volume would exceed 255 and is capped.
    long scaled = (static_cast<long>(average) * ENGINE_VOLUME_MAX + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    volume = static_cast<int>(scaled > ENGINE_VOLUME_MAX ? ENGINE_VOLUME_MAX : scaled);
    return true;
}

bool SetPulseDeviceVolume(PulseDeviceKind kind, const std::string& device, int volume)
{
    // Values out of range are pulled to the nearer end: 300 becomes 255, the normal volume, so
    // amplification cannot be set from here.
    if (volume < 0)
    {
        volume = 0;
    }
    if (volume > ENGINE_VOLUME_MAX)
    {
        volume = ENGINE_VOLUME_MAX;
    }
    CPulseConnection connection;
    std::string name = ServerName(kind, device);
    VolumeQuery query;
    // The device's own channel count: setting fewer channels would unbalance it.
    if (!connection.IsReady() || !QueryVolume(connection, kind, name, query))
    {
        return false;
    }
    pa_cvolume target;
    // Truncates: 128 becomes 128 * 65536 / 255 = 32896. The rounding in GetPulseDeviceVolume makes
    // up for the lost fraction, so 32896 reads back as 128.
    pa_volume_t value =
        static_cast<pa_volume_t>(static_cast<long>(volume) * PA_VOLUME_NORM / ENGINE_VOLUME_MAX);
    pa_cvolume_set(&target, query.volume.channels, value);
    bool success = false;
    pa_operation* operation = kind == PulseDeviceKind::Sink
                                  ? pa_context_set_sink_volume_by_name(connection.Context(), name.c_str(),
                                                                       &target, &StoreSuccess, &success)
                                  : pa_context_set_source_volume_by_name(connection.Context(), name.c_str(),
                                                                         &target, &StoreSuccess, &success);
    // success holds the server's verdict, so a request that completed but was refused still gives
    // false.
    return connection.Finish(operation) && success;
}

namespace
{

// Announce: the device is new to the server (an event), not one found at the start.
template <bool Announce> void WatchedSink(pa_context*, const pa_sink_info* info, int eol, void* watcher)
{
    if (eol == 0 && info != nullptr)
    {
        static_cast<CPulseDeviceWatcher*>(watcher)->OnDeviceInfo(PulseDeviceKind::Sink, info->index,
                                                                 info->name, false, Announce);
    }
}

template <bool Announce> void WatchedSource(pa_context*, const pa_source_info* info, int eol, void* watcher)
{
    if (eol == 0 && info != nullptr)
    {
        static_cast<CPulseDeviceWatcher*>(watcher)->OnDeviceInfo(
            PulseDeviceKind::Source, info->index, info->name, info->monitor_of_sink != PA_INVALID_INDEX,
            Announce);
    }
}

// Dropping the reference does not cancel the request, as the context holds its own until the
// reply. The watcher has to work this way: waiting on the loop's own thread would keep the reply
// from being read.
void Unreference(pa_operation* operation)
{
    if (operation != nullptr)
    {
        pa_operation_unref(operation);
    }
}

} // namespace

// The thread is stopped first, so no callback runs while the context is taken down. Stopping joins
// that thread, so the watcher must not be destroyed from within its own callback.
CPulseDeviceWatcher::~CPulseDeviceWatcher()
{
    if (m_pLoop != nullptr)
    {
        pa_threaded_mainloop_stop(m_pLoop);
    }
    if (m_pContext != nullptr)
    {
        pa_context_disconnect(m_pContext);
        pa_context_unref(m_pContext);
    }
    if (m_pLoop != nullptr)
    {
        pa_threaded_mainloop_free(m_pLoop);
    }
}

bool CPulseDeviceWatcher::Start(Callback callback)
{
    // An existing loop means an earlier Start; its callback and connection stay, and the new
    // callback is not taken.
    if (m_pLoop != nullptr)
    {
        return true;
    }
    // Stored before the thread runs, because the watcher thread reads it without a lock.
    m_callback = std::move(callback);
    m_pLoop = pa_threaded_mainloop_new();
    if (m_pLoop == nullptr)
    {
        return false;
    }
    m_pContext = pa_context_new(pa_threaded_mainloop_get_api(m_pLoop), "QuillonStudent devices");
    if (m_pContext == nullptr)
    {
        return false;
    }
    // Both callbacks are in place before connecting, so the change to the ready state cannot be
    // missed.
    pa_context_set_state_callback(
        m_pContext,
        [](pa_context*, void* self) { static_cast<CPulseDeviceWatcher*>(self)->OnContextState(); }, this);
    pa_context_set_subscribe_callback(
        m_pContext,
        [](pa_context*, pa_subscription_event_type_t event, std::uint32_t index, void* self)
        { static_cast<CPulseDeviceWatcher*>(self)->OnDeviceEvent(static_cast<int>(event), index); },
        this);
    if (pa_context_connect(m_pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    {
        return false;
    }
    // True means that the thread is running; the connection becomes ready later, in
    // OnContextState.
    return pa_threaded_mainloop_start(m_pLoop) == 0;
}

void CPulseDeviceWatcher::OnContextState()
{
    if (pa_context_get_state(m_pContext) != PA_CONTEXT_READY)
    {
        return;
    }
    auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE);
    // Subscribed before the lists are requested, so a device appearing in between is not lost. It
    // may then turn up in both, and the index lookup in OnDeviceInfo keeps it from being treated
    // as new twice.
    Unreference(pa_context_subscribe(m_pContext, mask, nullptr, nullptr));
    // What is there already is known, not announced: only changes are.
    Unreference(pa_context_get_sink_info_list(m_pContext, &WatchedSink<false>, this));
    Unreference(pa_context_get_source_info_list(m_pContext, &WatchedSource<false>, this));
}

void CPulseDeviceWatcher::OnDeviceEvent(int event, std::uint32_t index)
{
    // The event packs the kind of object and what happened to it into one number; the masks take
    // them apart.
    int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    bool sink = facility == PA_SUBSCRIPTION_EVENT_SINK;
    if (!sink && facility != PA_SUBSCRIPTION_EVENT_SOURCE)
    {
        return;
    }
    // The event has only an index, so the name is asked for, and the announcement waits for the
    // reply to reach OnDeviceInfo.
    if (type == PA_SUBSCRIPTION_EVENT_NEW)
    {
        Unreference(sink
                        ? pa_context_get_sink_info_by_index(m_pContext, index, &WatchedSink<true>, this)
                        : pa_context_get_source_info_by_index(m_pContext, index, &WatchedSource<true>, this));
    }
    else if (type == PA_SUBSCRIPTION_EVENT_REMOVE)
    {
        // Monitors and unnamed devices never entered these maps, so their removal passes in
        // silence.
        std::map<std::uint32_t, std::string>& known = sink ? m_sinks : m_sources;
        auto it = known.find(index);
        if (it != known.end())
        {
            // Copied first, since erasing the entry destroys the string.
            std::string name = it->second;
            known.erase(it);
            m_callback(sink ? PulseDeviceKind::Sink : PulseDeviceKind::Source, name, false);
        }
    }
}

void CPulseDeviceWatcher::OnDeviceInfo(PulseDeviceKind kind, std::uint32_t index, const char* name,
                                       bool isMonitor, bool announce)
{
    if (name == nullptr || isMonitor)
    {
        return;
    }
    std::map<std::uint32_t, std::string>& known = kind == PulseDeviceKind::Sink ? m_sinks : m_sources;
    bool isNew = known.find(index) == known.end();
    // Recorded even when not announced, so that a later removal can be reported by name.
    known[index] = name;
    if (announce && isNew)
    {
        m_callback(kind, name, true);
    }
}

} // namespace vtVideoAudio
