#pragma once

// Doubles and helpers of the classroom tests: a recording channel object, a host with a settable
// account, minimal lesson packages, and waiting on the event loop.

#include "ClassWindowHost.h"
#include "VideoAudio.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <json/value.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Before the application object of a classroom test program: the configuration folder (the
// courses live below it) at configHome, loopback without proxies, and the browser's environment.
void PrepareClassroomTestProcess(const QString& configHome);

class CRecordingCommunicate : public vtVideoAudio::IvtCommunicateObject
{
public:
    std::vector<std::string> calls;
    // Calls whose text starts with prefix.
    std::vector<std::string> Matching(const std::string& prefix) const;

    void SetEventWindow(vtVideoAudio::WindowHandle window) override;
    void JoinChannel(vtVideoAudio::ChannelJoinInfo info) override;
    int LeaveChannel() override;
    int MuteLocalAudio(bool mute) override;
    int MuteAllRemoteAudio(bool mute) override;
    int MuteRemoteAudio(unsigned int uid, bool mute) override;
    void EnableVolumeIndication() override;
    int SetupRemoteVideo(vtVideoAudio::WindowHandle window, unsigned int uid) override;
    int MuteLocalVideo(bool mute) override;
};

class CTestClassHost : public IClassWindowHost
{
public:
    qlonglong difftime = 1234;
    QString account;
    qlonglong GetDifftime() override { return difftime; }
    QString GetAccountInfo() override { return account; }
};

// A place as the class state and the page's messages write it: "x", "y", "width", "height".
Json::Value Rect(const QRect& r);
// The JSON value of text; null when it does not parse.
Json::Value ParseJsonText(const std::string& text);
// Waits on the event loop until done() holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);
// Files by their path in a package, e.g. "mainCourse/words.txt".
using PackageFiles = std::map<QString, QByteArray>;
// Writes <courses>/<key>.zip holding mainCourse/demo.html with the given page text and files.
bool MakePackage(const QString& key, const QString& pageHtml, const PackageFiles& files = {});
// A page that does nothing by itself.
QString QuietPage();
// Sets the settings file beside the test program: the service address and develop mode.
void WriteSettings(const std::string& domain, bool bDevelop = false);
