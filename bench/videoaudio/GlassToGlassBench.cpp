// Glass-to-glass latency of a lesson's video on this machine: the sender's picture carries its
// send time as a block code, the receiver draws into a native window, and the code read back off
// the screen gives now - send time for every frame shown.
//
// Ours: the frames go in as a publisher's local picture feed (as the engine's camera view offers
// it), through our channel and the media server to our engine, which draws them into its remote
// window. Bare: the same frames through the same VP8 settings over plain RTP to a bare decoder
// and the same kind of sink, in a gst-launch-1.0 pipeline (printed). A gst-launch-1.0 process
// cannot do the WebRTC signalling, so this RTP pipeline stands in for the bare peer. Runs as root
// (own network namespace) under the test environment:
//   scripts/with-test-env <build>/bench/videoaudio/bench_videoaudio_latency [frames] [bare-jitter-ms] [bare
//   pipeline]

#include "JanusBench.h"
#include "JanusChannel.h"
#include "LocalVideoFeed.h"

#include <QApplication>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vtVideoAudio;

namespace
{

constexpr int VIDEO_PROFILE = janusbench::LESSON_VIDEO_PROFILE;
constexpr int WIDTH = janusbench::LESSON_WIDTH;
constexpr int HEIGHT = janusbench::LESSON_HEIGHT;
constexpr int FRAME_RATE = janusbench::LESSON_FRAME_RATE;

// The code: 8 x 3 blocks of 64 pixels on the encoder's 16-pixel grid, 20 bits of send time in ms
// and a 4-bit sum of its nibbles, so a misread block is caught.
constexpr int BLOCK = 64;
constexpr int COLUMNS = 8;
constexpr int ROWS = 3;
constexpr int GRID_X = 64;
constexpr int GRID_Y = 64;
constexpr int TIME_BITS = 20;
constexpr std::uint32_t TIME_MASK = (1u << TIME_BITS) - 1;

constexpr int OUR_ROUNDS = 7;
constexpr const char* FEED = "quillon-latency-bench";
constexpr int BARE_PORT = 5004;

const auto g_start = std::chrono::steady_clock::now();

std::uint32_t NowMs()
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start)
            .count());
}

std::uint32_t Checksum(std::uint32_t time)
{
    std::uint32_t sum = 0;
    for (int shift = 0; shift < TIME_BITS; shift += 4)
    {
        sum += time >> shift;
    }
    return sum & 0xf;
}

std::uint32_t Encode(std::uint32_t timeMs)
{
    std::uint32_t time = timeMs & TIME_MASK;
    return time | Checksum(time) << TIME_BITS;
}

bool Decode(std::uint32_t code, std::uint32_t& timeMs)
{
    timeMs = code & TIME_MASK;
    return (code >> TIME_BITS) == Checksum(timeMs);
}

// Pushes frames into an appsrc at the frame rate, each carrying the time it is pushed at.
class CCodedFrames
{
public:
    explicit CCodedFrames(GstElement* appsrc) : m_pSource(GST_ELEMENT(gst_object_ref(appsrc)))
    {
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                            G_TYPE_INT, WIDTH, "height", G_TYPE_INT, HEIGHT, "framerate",
                                            GST_TYPE_FRACTION, FRAME_RATE, 1, nullptr);
        g_object_set(m_pSource, "caps", caps, "is-live", TRUE, "do-timestamp", TRUE, "format",
                     GST_FORMAT_TIME, nullptr);
        gst_caps_unref(caps);
        m_thread = std::thread([this] { Run(); });
    }
    ~CCodedFrames()
    {
        m_bStop = true;
        m_thread.join();
        gst_object_unref(m_pSource);
    }
    CCodedFrames(const CCodedFrames&) = delete;
    CCodedFrames& operator=(const CCodedFrames&) = delete;

private:
    void Run()
    {
        const std::size_t luma = WIDTH * HEIGHT;
        const std::size_t size = luma * 3 / 2;
        auto next = std::chrono::steady_clock::now();
        while (!m_bStop)
        {
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_WRITE);
            std::memset(map.data, 128, size); // grey, no colour
            std::uint32_t code = Encode(NowMs());
            for (int bit = 0; bit < COLUMNS * ROWS; ++bit)
            {
                std::uint8_t value = (code >> bit & 1) != 0 ? 235 : 16;
                int x = GRID_X + bit % COLUMNS * BLOCK;
                int y = GRID_Y + bit / COLUMNS * BLOCK;
                for (int row = y; row < y + BLOCK; ++row)
                {
                    std::memset(map.data + row * WIDTH + x, value, BLOCK);
                }
            }
            gst_buffer_unmap(buffer, &map);
            GstFlowReturn result = GST_FLOW_OK;
            g_signal_emit_by_name(m_pSource, "push-buffer", buffer, &result);
            gst_buffer_unref(buffer);
            next += std::chrono::microseconds(1000000 / FRAME_RATE);
            std::this_thread::sleep_until(next);
        }
    }

    GstElement* m_pSource;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// Reads the code off the screen where a window shows it, over an X connection of its own: the root
// window's pixels as they are shown, whichever process or sink drew them.
class CScreenReader
{
public:
    explicit CScreenReader(WId window) : m_pDisplay(XOpenDisplay(nullptr))
    {
        if (m_pDisplay != nullptr)
        {
            Window child = 0;
            XTranslateCoordinates(m_pDisplay, static_cast<Window>(window), DefaultRootWindow(m_pDisplay), 0,
                                  0, &m_nX, &m_nY, &child);
        }
    }
    ~CScreenReader()
    {
        if (m_pDisplay != nullptr)
        {
            XCloseDisplay(m_pDisplay);
        }
    }
    CScreenReader(const CScreenReader&) = delete;
    CScreenReader& operator=(const CScreenReader&) = delete;

    bool IsOpen() const { return m_pDisplay != nullptr; }

    // False when some block is neither clearly black nor clearly white, or the sum is wrong.
    bool Read(std::uint32_t& timeMs)
    {
        std::uint32_t code = 0;
        for (int row = 0; row < ROWS; ++row)
        {
            // One line through the middle of the row's blocks, their middle half averaged.
            XImage* line =
                XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), m_nX + GRID_X,
                          m_nY + GRID_Y + row * BLOCK + BLOCK / 2, COLUMNS * BLOCK, 1, AllPlanes, ZPixmap);
            if (line == nullptr)
            {
                return false;
            }
            bool clear = true;
            for (int column = 0; column < COLUMNS && clear; ++column)
            {
                long sum = 0;
                for (int x = column * BLOCK + BLOCK / 4; x < column * BLOCK + BLOCK * 3 / 4; ++x)
                {
                    unsigned long pixel = XGetPixel(line, x, 0);
                    sum += (pixel >> 16 & 0xff) + (pixel >> 8 & 0xff) + (pixel & 0xff);
                }
                long level = sum / (3 * BLOCK / 2);
                clear = level < 80 || level > 176;
                code |= static_cast<std::uint32_t>(level > 128 ? 1 : 0) << (row * COLUMNS + column);
            }
            XDestroyImage(line);
            if (!clear)
            {
                return false;
            }
        }
        return Decode(code, timeMs);
    }

private:
    Display* m_pDisplay;
    int m_nX = 0;
    int m_nY = 0;
};

struct Figures
{
    std::vector<int> latencyMs; // sorted
    int unreadable = 0;         // reads since the first frame with a block in between or a wrong sum

    void Add(const Figures& more)
    {
        latencyMs.insert(latencyMs.end(), more.latencyMs.begin(), more.latencyMs.end());
        std::sort(latencyMs.begin(), latencyMs.end());
        unreadable += more.unreadable;
    }

    int At(double fraction) const
    {
        return latencyMs.empty() ? -1
                                 : latencyMs[std::min(latencyMs.size() - 1,
                                                      static_cast<std::size_t>(fraction * latencyMs.size()))];
    }
};

// Polls the window every millisecond; each new code shown after the warm-up is one latency. The
// rows are separate reads, so a frame may change between them: a code counts once a second read
// shows it too, from the time of the first.
Figures Measure(const QWidget& window, int warmup, int frames)
{
    Figures figures;
    CScreenReader reader(window.winId());
    if (!reader.IsOpen())
    {
        std::fprintf(stderr, "no X display to read back from\n");
        return figures;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20) +
                    std::chrono::milliseconds((warmup + frames) * 2000 / FRAME_RATE);
    const std::uint32_t none = TIME_MASK + 1;
    std::uint32_t counted = none;
    std::uint32_t candidate = none;
    std::uint32_t candidateSeenMs = 0;
    int seen = 0;
    while (static_cast<int>(figures.latencyMs.size()) < frames && std::chrono::steady_clock::now() < deadline)
    {
        std::uint32_t sent = 0;
        if (!reader.Read(sent))
        {
            figures.unreadable += seen > 0 ? 1 : 0;
        }
        else if (sent != candidate)
        {
            candidate = sent;
            candidateSeenMs = NowMs();
        }
        else if (sent != counted)
        {
            counted = sent;
            if (++seen > warmup)
            {
                figures.latencyMs.push_back(static_cast<int>((candidateSeenMs - sent) & TIME_MASK));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::sort(figures.latencyMs.begin(), figures.latencyMs.end());
    return figures;
}

// A top-level native window of the frame's size (drawn 1:1), placed where no other window covers it.
void ShowWindow(QWidget& window, int x)
{
    window.setAttribute(Qt::WA_NativeWindow);
    window.setAttribute(Qt::WA_NoSystemBackground);
    window.setGeometry(x, 40, WIDTH, HEIGHT);
    window.show();
    janusbench::WaitFor(
        [&]
        {
            QApplication::processEvents();
            return window.isVisible();
        },
        2000);
    QApplication::processEvents();
}

class CErrorPrinter : public IMediaEngineEventHandler
{
public:
    void OnError(int error, const char* message) override
    {
        std::fprintf(stderr, "engine error %d: %s\n", error, message);
    }
};

// Our path: a sender publishing the coded frames through our channel, our engine receiving them.
// The frames reach the publisher as the camera view hands them over (LocalVideoFeed.h). Each
// round joins anew.
Figures MeasureOurs(janusbench::CBenchServer& server, int warmup, int frames)
{
    GstElement* feed = gst_pipeline_new("feed");
    GstElement* appsrc = gst_element_factory_make("appsrc", "frames");
    GstElement* handOver = MakeLocalVideoFeedSink(FEED);
    gst_bin_add_many(GST_BIN(feed), GST_ELEMENT(gst_object_ref(appsrc)), handOver, nullptr);
    gst_element_link(appsrc, handOver);
    Figures figures;
    {
        CCodedFrames coded(appsrc);
        gst_element_set_state(feed, GST_STATE_PLAYING);
        QWidget window;
        ShowWindow(window, 40);
        CErrorPrinter printer;
        for (int round = 0; round < OUR_ROUNDS; ++round)
        {
            // Uids of the round's own: the last round's members may still be saying goodbye.
            std::uint32_t senderUid = 100 + round;
            JanusChannelSetup setup;
            setup.server = server.Settings();
            setup.channel = "bench";
            setup.uid = senderUid;
            setup.media.testTone = true;
            setup.media.width = WIDTH;
            setup.media.height = HEIGHT;
            setup.media.frameRate = FRAME_RATE;
            setup.media.localFeed = FEED;
            setup.receiveOthers = false;
            setup.post = [&printer](std::function<void(IMediaEngineEventHandler&)> callback)
            { callback(printer); };
            CJanusChannel sender(std::move(setup));

            janusbench::MemberSetup receiving;
            receiving.testPattern = false;
            receiving.videoProfile = VIDEO_PROFILE;
            receiving.remoteWindows[senderUid] = window.winId();
            janusbench::CBenchMember receiver(200 + round, server.Settings(), printer, receiving);
            figures.Add(Measure(window, warmup, (frames + OUR_ROUNDS - 1) / OUR_ROUNDS));
        }
    }
    gst_element_set_state(feed, GST_STATE_NULL);
    gst_object_unref(appsrc);
    gst_object_unref(feed);
    return figures;
}

// The bare pipeline: the publisher's encoder settings, plain RTP, the same kind of sink.
std::string BarePipeline(int jitterMs)
{
    std::string port = std::to_string(BARE_PORT);
    return "appsrc name=frames ! queue max-size-buffers=2 max-size-bytes=0 max-size-time=0 leaky=downstream "
           "! "
           "vp8enc deadline=1 lag-in-frames=0 cpu-used=8 target-bitrate=500000 keyframe-max-dist=" +
           std::to_string(FRAME_RATE * 2) +
           " end-usage=cbr ! rtpvp8pay pt=96 picture-id-mode=15-bit ! udpsink host=" +
           quillon::MEDIA_NETWORK_ADDRESS + " port=" + port +
           " sync=false async=false  udpsrc address=" + quillon::MEDIA_NETWORK_ADDRESS + " port=" + port +
           " caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=VP8,payload=96\" ! "
           "rtpjitterbuffer latency=" +
           std::to_string(jitterMs) +
           " ! rtpvp8depay ! vp8dec ! videoconvert ! queue max-size-buffers=2 max-size-bytes=0 "
           "max-size-time=0 "
           "leaky=downstream ! glimagesink name=view sync=false force-aspect-ratio=false";
}

Figures MeasureBare(const std::string& description, int warmup, int frames)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr || error != nullptr)
    {
        std::fprintf(stderr, "bare pipeline: %s\n", error != nullptr ? error->message : "not built");
        g_clear_error(&error);
        return Figures();
    }
    QWidget window;
    ShowWindow(window, 40 + WIDTH + 40);
    GstElement* view = gst_bin_get_by_name(GST_BIN(pipeline), "view");
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(view), static_cast<guintptr>(window.winId()));
    gst_video_overlay_handle_events(GST_VIDEO_OVERLAY(view), FALSE);
    GstElement* appsrc = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
    Figures figures;
    {
        CCodedFrames coded(appsrc);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        figures = Measure(window, warmup, frames);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(appsrc);
    gst_object_unref(view);
    gst_object_unref(pipeline);
    return figures;
}

void PrintRow(const char* what, const Figures& figures)
{
    std::printf("%-34s %7d %7d %7d %7zu %10d\n", what, figures.At(0.5), figures.At(0.9),
                figures.latencyMs.empty() ? -1 : figures.latencyMs.back(), figures.latencyMs.size(),
                figures.unreadable);
}

} // namespace

int main(int argc, char** argv)
{
    janusbench::CBenchProcess process(argc, argv);
    janusbench::CBenchServer server;
    if (!process.IsReady() || !server.Start())
    {
        return 1;
    }
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    int jitterMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100; // as our receiving side's
    int warmup = 2 * FRAME_RATE;

    Figures ours = MeasureOurs(server, warmup, frames);
    server.Stop();

    // Another bare pipeline to compare with (its appsrc named frames, its sink view).
    std::string bare = argc > 3 ? argv[3] : BarePipeline(jitterMs);
    std::printf("bare pipeline (appsrc fed with the same coded frames):\n  gst-launch-1.0 %s\n",
                bare.c_str());
    Figures plain = MeasureBare(bare, warmup, frames);

    std::printf("\nglass-to-glass latency, %dx%d at %d fps, ms (goal <= 150)\n", WIDTH, HEIGHT, FRAME_RATE);
    std::printf("%-34s %7s %7s %7s %7s %10s\n", "", "median", "p90", "max", "frames", "bad reads");
    PrintRow("ours (channel, media server)", ours);
    PrintRow("bare RTP pipeline", plain);
    if (ours.At(0.5) > 0 && plain.At(0.5) > 0)
    {
        std::printf("ratio of medians ours / bare: %.2f\n",
                    static_cast<double>(ours.At(0.5)) / plain.At(0.5));
    }
    return ours.latencyMs.empty() || plain.latencyMs.empty() ? 1 : 0;
}
