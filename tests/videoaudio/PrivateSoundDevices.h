#pragma once

// Sound devices of a test's own on the shared test sound server (through pactl), and bare
// pipelines that play into one or listen to one past the engine.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gst/gst.h>

inline QString RunPactl(const QStringList& arguments)
{
    QProcess pactl;
    pactl.start("pactl", arguments);
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
    {
        return QString();
    }
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

// A speaker of the test's own on the shared sound server and a microphone that hears only it
// (a plain source over the speaker's monitor): what other test programs play on the default sink
// never reaches these levels, nor ours theirs. Unloaded again on destruction.
class CPrivateSoundDevices
{
public:
    explicit CPrivateSoundDevices(const QString& name) : m_sName(name)
    {
        Load({"module-null-sink", "sink_name=" + name, "sink_properties=device.description=" + name});
        Load({"module-remap-source", "master=" + name + ".monitor", "source_name=" + Microphone(),
              "source_properties=device.description=" + Microphone()});
    }
    ~CPrivateSoundDevices()
    {
        for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
        {
            RunPactl({"unload-module", *it});
        }
    }
    CPrivateSoundDevices(const CPrivateSoundDevices&) = delete;
    CPrivateSoundDevices& operator=(const CPrivateSoundDevices&) = delete;

    bool IsReady() const { return m_modules.size() == 2; }
    QString Speaker() const { return m_sName; }
    QString Microphone() const { return m_sName + "_mic"; }

private:
    void Load(const QStringList& module)
    {
        QString index = RunPactl(QStringList{"load-module"} + module);
        if (!index.isEmpty())
        {
            m_modules << index;
        }
    }

    QString m_sName;
    QStringList m_modules;
};

// A bare capture of one sound server source with its level, read by polling.
class CLevelListener
{
public:
    explicit CLevelListener(const char* device)
    {
        m_pPipeline = gst_pipeline_new(nullptr);
        GstElement* source = gst_element_factory_make("pulsesrc", nullptr);
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* level = gst_element_factory_make("level", nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        gst_bin_add_many(GST_BIN(m_pPipeline), source, convert, level, sink, nullptr);
        gst_element_link_many(source, convert, level, sink, nullptr);
        g_object_set(source, "device", device, nullptr);
        g_object_set(level, "interval", static_cast<guint64>(100 * GST_MSECOND), nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_element_set_state(m_pPipeline, GST_STATE_PLAYING);
    }
    ~CLevelListener()
    {
        gst_element_set_state(m_pPipeline, GST_STATE_NULL);
        gst_object_unref(m_pPipeline);
    }
    // Time of the first report above -30 dB, once there was one.
    qint64 LoudSince(const QElapsedTimer& clock)
    {
        GstBus* bus = gst_element_get_bus(m_pPipeline);
        while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ELEMENT))
        {
            const GstStructure* structure = gst_message_get_structure(message);
            const GValue* rms = gst_structure_get_value(structure, "rms");
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            auto* values = rms != nullptr ? static_cast<GValueArray*>(g_value_get_boxed(rms)) : nullptr;
            if (m_nLoudAt < 0 && values != nullptr && values->n_values > 0 &&
                g_value_get_double(g_value_array_get_nth(values, 0)) > -30.0)
            {
                m_nLoudAt = clock.elapsed();
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        return m_nLoudAt;
    }

private:
    GstElement* m_pPipeline = nullptr;
    qint64 m_nLoudAt = -1;
};

// A tone played straight into one sound server sink, past the engine.
class CTonePlayer
{
public:
    explicit CTonePlayer(const QString& sink)
    {
        m_pPipeline = gst_pipeline_new(nullptr);
        GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
        GstElement* sinkElement = gst_element_factory_make("pulsesink", nullptr);
        gst_bin_add_many(GST_BIN(m_pPipeline), source, sinkElement, nullptr);
        gst_element_link(source, sinkElement);
        g_object_set(source, "is-live", TRUE, "volume", 0.5, nullptr);
        g_object_set(sinkElement, "device", sink.toUtf8().constData(), nullptr);
        gst_element_set_state(m_pPipeline, GST_STATE_PLAYING);
    }
    ~CTonePlayer()
    {
        gst_element_set_state(m_pPipeline, GST_STATE_NULL);
        gst_object_unref(m_pPipeline);
    }
    CTonePlayer(const CTonePlayer&) = delete;
    CTonePlayer& operator=(const CTonePlayer&) = delete;

private:
    GstElement* m_pPipeline = nullptr;
};
