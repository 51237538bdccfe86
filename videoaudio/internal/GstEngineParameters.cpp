/*
 * Applies keyed settings with JSON values to the engine. A CGstEngineParameters object checks its
 * pointers, brings each value into JSON text and hands key and text to the engine's
 * ApplyParameter, which passes them to ApplyEngineParameter below; that one parses the text and
 * picks the setter by key. ConvertEnginePath checks paths both for callers and for the recording
 * key. The object holds a plain reference, so it must not be used after its engine is gone.
 */
#include "GstEngineParameters.h"

#include "GstMediaEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vtVideoAudio
{

namespace
{

// Parses a JSON text holding any single value.
bool ParseJsonValue(const std::string& text, QJsonValue& value)
{
    QJsonParseError error{};
    // The brackets turn a bare value such as true into a complete document. The size check below
    // then refuses anything but one value: "1,2" becomes [1,2] with two elements, and an empty
    // text becomes [] with none.
    QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.c_str() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
    {
        return false;
    }
    value = document.array().at(0);
    return true;
}

class CGstEngineParameters : public IEngineParameters
{
public:
    explicit CGstEngineParameters(CGstMediaEngine& engine) : m_engine(engine) {}

    // NewGstEngineParameters hands out a bare pointer made with new, so this call ends the
    // object's life and nothing may touch it afterwards.
    void Release() override { delete this; }

    int SetParameters(const char* json) override
    {
        if (json == nullptr)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        // One failing key does not stop the others: the rest are still applied, and the caller
        // gets the error of the last key that failed. With one unknown key and a valid
        // "rtc.video.mute_me", the mute takes effect although the call returns
        // ENGINE_ERR_NOT_SUPPORTED.
        int result = 0;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
        {
            int applied = m_engine.ApplyParameter(it.key().toStdString(), JsonText(it.value()));
            if (applied != 0)
            {
                result = applied;
            }
        }
        return result;
    }

    int SetObject(const char* key, const char* json) override
    {
        if (key == nullptr || json == nullptr)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        return m_engine.ApplyParameter(key, json);
    }

    int SetBool(const char* key, bool value) override
    {
        return key == nullptr ? ENGINE_ERR_INVALID_ARGUMENT
                              : m_engine.ApplyParameter(key, value ? "true" : "false");
    }

    int SetString(const char* key, const char* value) override
    {
        if (key == nullptr || value == nullptr)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        // Going through QJsonValue quotes and escapes the text, so that a value holding quotes or
        // backslashes survives the later parse as one string.
        return m_engine.ApplyParameter(key, JsonText(QJsonValue(QString::fromUtf8(value))));
    }

    int ConvertPath(const char* path, std::string& converted) override
    {
        return ConvertEnginePath(path, converted);
    }

private:
    static std::string JsonText(const QJsonValue& value)
    {
        // A lone value as JSON text: wrap it in an array and take the brackets off again.
        QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // For true the array's compact text is [true]; leaving out the first and the last
        // character gives true.
        return text.mid(1, text.size() - 2).toStdString();
    }

    CGstMediaEngine& m_engine;
};

} // namespace

IEngineParameters* NewGstEngineParameters(CGstMediaEngine& engine)
{
    return new CGstEngineParameters(engine);
}

int ConvertEnginePath(const char* path, std::string& converted)
{
    if (path == nullptr || *path == '\0')
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    QFileInfo file(QString::fromUtf8(path));
    // The file itself need not exist yet, only its folder. A relative path is resolved against the
    // current working directory.
    if (!file.absoluteDir().exists() || file.isDir())
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    std::string absolute = file.absoluteFilePath().toStdString();
    // The length counts UTF-8 bytes, not characters. A path of exactly ENGINE_PATH_SIZE bytes is
    // refused too, which leaves room for a closing null in a buffer of that size.
    if (absolute.size() >= ENGINE_PATH_SIZE)
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    // Written on success only; after an error the caller's string is as it was.
    converted = absolute;
    return 0;
}

int ApplyEngineParameter(CGstMediaEngine& engine, const std::string& key, const std::string& jsonValue)
{
    QJsonValue value;
    if (!ParseJsonValue(jsonValue, value))
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    if (key == "rtc.audio.mute_me" || key == "che.audio.mute_me")
    {
        if (!value.isBool())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        engine.SetLocalAudioMuted(value.toBool());
        return 0;
    }
    if (key == "rtc.video.mute_me")
    {
        if (!value.isBool())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        engine.SetLocalVideoMuted(value.toBool());
        return 0;
    }
    if (key == "rtc.audio.mute_peers")
    {
        if (!value.isBool())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        engine.SetAllRemoteAudioMuted(value.toBool());
        return 0;
    }
    if (key == "rtc.audio.mute_peer")
    {
        // toObject gives an empty object for a value of another type, so the field checks below
        // refuse that as well.
        QJsonObject peer = value.toObject();
        if (!peer.value("uid").isDouble() || !peer.value("mute").isBool())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        // Read as a double because toInt is signed and would fall back to 0 for a uid above
        // 2147483647.
        engine.SetRemoteAudioMuted(static_cast<std::uint32_t>(peer.value("uid").toDouble()),
                                   peer.value("mute").toBool());
        return 0;
    }
    if (key == "che.audio.volume_indication")
    {
        QJsonObject indication = value.toObject();
        if (!indication.value("interval").isDouble())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        // A missing smooth counts as 3: {"interval":200} sets 200 and 3.
        engine.SetVolumeIndication(indication.value("interval").toInt(), indication.value("smooth").toInt(3));
        return 0;
    }
    if (key == "che.audio.start_recording")
    {
        QJsonObject recording = value.toObject();
        // A missing filePath becomes an empty string, which ConvertEnginePath refuses. The
        // recorder gets the absolute path, and quality 2 if none is given.
        std::string path = recording.value("filePath").toString().toStdString();
        std::string checked;
        if (ConvertEnginePath(path.c_str(), checked) != 0)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        return engine.StartRecording(checked, recording.value("quality").toInt(2));
    }
    if (key == "che.audio.stop_recording")
    {
        // Only true stops the recording; false or a value of another type changes nothing and
        // still returns 0.
        if (value.toBool())
        {
            engine.StopRecording();
        }
        return 0;
    }
    if (key == "rtc.log_file")
    {
        return engine.SetLogFile(value.toString().toStdString()) ? 0 : ENGINE_ERR_INVALID_ARGUMENT;
    }
    if (key == "che.video.localViewMirrorSetting")
    {
        // Only the exact string "disabled" turns mirroring off; another string, or a value that is
        // no string, turns it on.
        engine.SetLocalViewMirrored(value.toString().toStdString() != "disabled");
        return 0;
    }
    if (key == "che.video.setstream")
    {
        // One stream per user here: nothing to choose between.
        return 0;
    }
    engine.Log("parameter not supported: " + key);
    return ENGINE_ERR_NOT_SUPPORTED;
}

} // namespace vtVideoAudio
