#include "ClassroomTestSupport.h"

#include "BrowserView.h"
#include "ClassManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <json/reader.h>

#include <fstream>
#include <memory>

// Compares text and not whole words: "MuteRemoteAudio 7" also finds "MuteRemoteAudio 70 1", so end
// the prefix with a space to select one uid. An empty prefix returns all calls.
std::vector<std::string> CRecordingCommunicate::Matching(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& call : calls)
    {
        if (call.compare(0, prefix.size(), prefix) == 0)
        {
            out.push_back(call);
        }
    }
    return out;
}

void CRecordingCommunicate::SetEventWindow(vtVideoAudio::WindowHandle window)
{
    // Window handles differ from run to run, so just zero or non-zero is recorded; expected lists
    // can then be fixed text.
    calls.push_back(window == 0 ? "SetEventWindow 0" : "SetEventWindow window");
}

void CRecordingCommunicate::JoinChannel(vtVideoAudio::ChannelJoinInfo info)
{
    // Channel "c1" joined by uid 7 with a video window is recorded as "JoinChannel c1 7 window".
    calls.push_back("JoinChannel " + QString::fromStdWString(info.channelName).toStdString() + " " +
                    std::to_string(info.uid) + (info.videoWindow != 0 ? " window" : " nowindow"));
}

int CRecordingCommunicate::LeaveChannel()
{
    calls.push_back("LeaveChannel");
    return 0;
}

int CRecordingCommunicate::MuteLocalAudio(bool mute)
{
    calls.push_back(std::string("MuteLocalAudio ") + (mute ? "1" : "0"));
    return 0;
}

int CRecordingCommunicate::MuteLocalVideo(bool mute)
{
    calls.push_back(std::string("MuteLocalVideo ") + (mute ? "1" : "0"));
    return 0;
}

int CRecordingCommunicate::MuteAllRemoteAudio(bool mute)
{
    calls.push_back(std::string("MuteAllRemoteAudio ") + (mute ? "1" : "0"));
    return 0;
}

int CRecordingCommunicate::MuteRemoteAudio(unsigned int uid, bool mute)
{
    calls.push_back("MuteRemoteAudio " + std::to_string(uid) + (mute ? " 1" : " 0"));
    return 0;
}

void CRecordingCommunicate::EnableVolumeIndication()
{
    calls.push_back("EnableVolumeIndication");
}

int CRecordingCommunicate::SetupRemoteVideo(vtVideoAudio::WindowHandle window, unsigned int uid)
{
    calls.push_back("SetupRemoteVideo " + std::to_string(uid) + (window != 0 ? " window" : " nowindow"));
    return 0;
}

Json::Value Rect(const QRect& r)
{
    Json::Value v;
    v["x"] = r.x();
    v["y"] = r.y();
    v["width"] = r.width();
    v["height"] = r.height();
    return v;
}

Json::Value ParseJsonText(const std::string& text)
{
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors))
    {
        // Returns a fresh null value, so nothing parsed before the error can leak into a check.
        return Json::Value();
    }
    return v;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    // Runs the event loop while waiting, which is what lets queued signals and page loads arrive;
    // a plain sleep would hold them back. Gives false on timeout.
    return QTest::qWaitFor(done, timeoutMs);
}

bool MakePackage(const QString& key, const QString& pageHtml, const PackageFiles& files)
{
    QTemporaryDir source;
    PackageFiles all = files;
    // Set after the copy, so pageHtml wins over an entry of the same name in files.
    all[QStringLiteral("mainCourse/demo.html")] = pageHtml.toUtf8();
    for (const auto& entry : all)
    {
        const QString path = source.path() + QLatin1Char('/') + entry.first;
        QFile file(path);
        // The folders must be made first, since opening a file does not create them. A short write
        // counts as a failure too, so no truncated page is packed.
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) ||
            file.write(entry.second) != entry.second.size())
        {
            return false;
        }
    }
    // Naming the top-level entries, rather than the folder itself, gives archive paths such as
    // mainCourse/demo.html without a leading "./".
    QStringList entries = QDir(source.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString courses = CClassManager::CoursesFolder();
    QDir().mkpath(courses);
    const QString archive = courses + key + QStringLiteral(".zip");
    QFile::remove(archive);
    QProcess tar;
    // With -a the format follows from the file name, so the .zip ending is what makes this a zip
    // archive; -C makes the entry names relative to the temporary folder.
    tar.start(QStringLiteral("bsdtar"), QStringList{QStringLiteral("-a"), QStringLiteral("-cf"), archive,
                                                    QStringLiteral("-C"), source.path()} +
                                            entries);
    return tar.waitForFinished(20000) && tar.exitCode() == 0;
}

QString QuietPage()
{
    return QStringLiteral("<!DOCTYPE html><html><body>lesson</body></html>");
}

void WriteSettings(const std::string& domain, bool bDevelop)
{
    const std::string dir = QCoreApplication::applicationDirPath().toStdString() + "/config";
    QDir().mkpath(QString::fromStdString(dir));
    // The file is rewritten from scratch, so a call with bDevelop false also removes a develop
    // line written earlier.
    std::ofstream ini(dir + "/interface.ini", std::ios::trunc);
    ini << "[region]\n";
    if (!domain.empty())
    {
        ini << "domain=" << domain << "\n";
    }
    if (bDevelop)
    {
        ini << "develop=1\n";
    }
}

void PrepareClassroomTestProcess(const QString& configHome)
{
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    // Keeps requests to the local service away from a configured proxy; both spellings are set
    // because programs differ in which one they read.
    qputenv("no_proxy", "127.0.0.1");
    qputenv("NO_PROXY", "127.0.0.1");
    // Qt requires this attribute to be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    CBrowserView::PrepareEnvironment();
}
