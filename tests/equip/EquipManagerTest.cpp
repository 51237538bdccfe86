// The equipment manager with a recording device object, with the media engine on this machine's
// (virtual) devices, and reporting to the lesson service.

#include "EquipManager.h"

#include "ConfigManager.h"
#include "EquipManagerHost.h"
#include "LessondProcess.h"
#include "Log.h"
#include "VideoAudio.h"
#include "vtHttps.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
// Points new service objects at the address; the ping probe at loopback.
void WriteSettings(const std::string& address)
{
    // The application's folder is known only once an application object exists, so main creates
    // that before its first call here.
    const QString folder = QCoreApplication::applicationDirPath() + "/config";
    QDir().mkpath(folder);
    QFile file(folder + "/interface.ini");
    // A failure returns from this function only; the caller goes on with whatever settings were
    // there before.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("[region]\ndomain=" + address + "\n[equip]\npinghost=127.0.0.1\n").c_str());
}

// Answers with the service object it was given, fixed window numbers and the address a test sets,
// while counting the service locks and recording the camera window's switching.
class CTestHost : public IEquipManagerHost
{
public:
    explicit CTestHost(vtHttp::IVTStudentHttpInterface* pHttp = nullptr) : m_pHttp(pHttp) {}
    vtHttp::IVTStudentHttpInterface* GetStudentHttp() override { return m_pHttp; }
    // Counted once the mutex is held, so m_nLocks tells locks obtained, not attempts. The mutex is
    // not recursive: locking twice on one thread without an unlock hangs the test.
    void LockHttp() override
    {
        m_mutex.lock();
        ++m_nLocks;
    }
    void UnlockHttp() override
    {
        // Counted while the mutex is still held, so the next thread to get the lock finds both
        // counts equal.
        ++m_nUnlocks;
        m_mutex.unlock();
    }
    // Recorded calls show handles in decimal: 0xCA appears as 202 and the event window's 0xE7 as
    // 231. Different numbers make a mix-up of the two windows visible.
    vtVideoAudio::WindowHandle GetCameraWindowId() override { return 0xCA; }
    void ShowCamera(bool bShow) override
    {
        m_calls.push_back(bShow ? "ShowCamera(true)" : "ShowCamera(false)");
    }
    vtVideoAudio::WindowHandle GetEventWindowId() override { return 0xE7; }
    QString CurrentIPAddress() override
    {
        QMutexLocker lock(&m_addressMutex);
        return m_sIp;
    }
    QString CurrentMACAddress() override
    {
        QMutexLocker lock(&m_addressMutex);
        return m_sMac;
    }
    void SetAddress(const QString& sIp, const QString& sMac)
    {
        QMutexLocker lock(&m_addressMutex);
        m_sIp = sIp;
        m_sMac = sMac;
    }

    // The recording device writes to this same list, which keeps the order between host and device
    // calls. No mutex guards it, so recorded calls must not overlap on different threads.
    std::vector<std::string> m_calls;
    std::atomic<int> m_nLocks{0};
    std::atomic<int> m_nUnlocks{0};

private:
    // Not owned: whoever created the service object frees it, after the managers that use it are
    // gone. Null stands for having no service object.
    vtHttp::IVTStudentHttpInterface* m_pHttp;
    QMutex m_mutex;
    // Separate from m_mutex, so a thread that holds the service lock can still ask for the address
    // without blocking itself. It also lets a test change the address while a pool thread reads
    // it.
    QMutex m_addressMutex;
    QString m_sIp = "192.168.1.20";
    QString m_sMac = "00:1A:2B:3C:4D:5E";
};

// Gives UTF-8, so a wide id such as 扬声器-1 can be compared with the narrow texts in the tests.
std::string Narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

// Device lists it is given; every other call is recorded as text.
class CRecordingDevice : public vtVideoAudio::IvtDeviceObject
{
public:
    vtVideoAudio::DeviceList EnumMicrophones() override { return microphones; }
    int SelectMicrophone(const std::wstring& id) override
    {
        return Record("SelectMicrophone(" + Narrow(id) + ")");
    }
    std::wstring CurrentMicrophone() override { return L"mic-2"; }
    // Fixed, like the speaker's 80, whatever was set before. A test that sets 12 and 64 still
    // expects 35 and 80, which shows that the manager asks the device and does not repeat its own
    // last value.
    int GetMicrophoneVolume() override { return 35; }
    void SetMicrophoneVolume(int volume) override
    {
        Record("SetMicrophoneVolume(" + std::to_string(volume) + ")");
    }
    bool RecordToFile(bool, const wchar_t*) override { return false; }
    vtVideoAudio::DeviceList EnumSpeakers() override { return speakers; }
    int SelectSpeaker(const std::wstring& id) override { return Record("SelectSpeaker(" + Narrow(id) + ")"); }
    std::wstring CurrentSpeaker() override { return L"扬声器-1"; }
    void SetSpeakerVolume(int volume) override { Record("SetSpeakerVolume(" + std::to_string(volume) + ")"); }
    int GetSpeakerVolume() override { return 80; }
    void TestSpeaker(bool on) override
    {
        Record(std::string("TestSpeaker(") + (on ? "true" : "false") + ")");
    }
    void TestSpeakerWithFile(std::wstring, bool) override {}
    vtVideoAudio::DeviceList EnumCameras() override { return cameras; }
    int SelectCamera(const std::wstring& id) override { return Record("SelectCamera(" + Narrow(id) + ")"); }
    // Picks the last camera in the list, or an empty id when there is none, which the manager is
    // expected to pass on as an empty current camera.
    std::wstring CurrentCamera() override { return cameras.empty() ? std::wstring() : cameras.back().id; }
    void PreviewCamera(vtVideoAudio::WindowHandle eventWindow, vtVideoAudio::WindowHandle videoWindow,
                       bool on) override
    {
        Record("PreviewCamera(" + std::to_string(eventWindow) + "," + std::to_string(videoWindow) + "," +
               (on ? "true" : "false") + ")");
    }
    void EchoTest(vtVideoAudio::WindowHandle eventWindow, bool on) override
    {
        Record("EchoTest(" + std::to_string(eventWindow) + "," + (on ? "true" : "false") + ")");
    }
    void TestMicrophone(vtVideoAudio::WindowHandle eventWindow, bool on) override
    {
        Record("TestMicrophone(" + std::to_string(eventWindow) + "," + (on ? "true" : "false") + ")");
    }

    // Appends to the host's list and returns 0, which the Select calls hand on as their result.
    // There is no null check, so pCalls must be set before the first recorded call.
    int Record(const std::string& call)
    {
        pCalls->push_back(call);
        return 0;
    }

    // The order of entries matters: the manager's JSON lists are expected to keep it.
    vtVideoAudio::DeviceList microphones;
    vtVideoAudio::DeviceList speakers;
    vtVideoAudio::DeviceList cameras;
    // Points into the host's m_calls. Set it before building the manager, whose constructor may
    // already select remembered devices.
    std::vector<std::string>* pCalls = nullptr;
};

// The device is a member, so a pointer to it holds as long as the vendor exists. There is no
// communicate object, which limits tests with this vendor to device calls.
class CRecordingVendor : public vtVideoAudio::IVideoAudioVendor
{
public:
    vtVideoAudio::IvtDeviceObject* GetDeviceObject() override { return &device; }
    vtVideoAudio::IvtCommunicateObject* GetCommunicateObject() override { return nullptr; }
    CRecordingDevice device;
};

// ASSERT macros cannot be used in a function that returns a value, so bad text is reported and an
// empty array comes back. Callers that index into the result must check its size first.
QJsonArray ParseList(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    EXPECT_TRUE(document.isArray()) << text.toStdString();
    return document.array();
}

// The computer last reported, with the time in seconds since the epoch; the tests store 0 for no
// report so far.
struct SStored
{
    QString ip;
    QString mac;
    int time = 0;
};

// Reads through the shared configuration object, not through a manager, so it also works after the
// manager has ended.
SStored Stored()
{
    SStored stored;
    CConfigManager::GetInstance()->GetEquipInfo(stored.ip, stored.mac, stored.time);
    return stored;
}

// Manager and its doubles; the host and the device stay reachable after the manager took them.
struct SFixture
{
    explicit SFixture(vtHttp::IVTStudentHttpInterface* pHttp = nullptr)
    {
        auto host = std::make_unique<CTestHost>(pHttp);
        auto vendor = std::make_unique<CRecordingVendor>();
        // Taken before the moves below, which leave host and vendor null. Moving a unique_ptr
        // hands over ownership but leaves the object at its address.
        pHost = host.get();
        pDevice = &vendor->device;
        pDevice->pCalls = &pHost->m_calls;
        manager = std::make_unique<CEquipManager>(std::move(host), std::move(vendor));
    }
    // Lets the manager's tasks end (its destructor waits for them).
    void Finish() { manager.reset(); }

    CTestHost* pHost = nullptr;
    CRecordingDevice* pDevice = nullptr;
    std::unique_ptr<CEquipManager> manager;
};

TEST(EquipManagerTest, NeedDetectEquipComparesStoredAndCurrentAddresses)
{
    struct SCase
    {
        const char* situation;
        QString storedIp, storedMac, currentIp, currentMac;
        bool need;
    };
    const SCase cases[] = {
        {"first start with an adapter", "", "", "10.0.0.7", "00:1A:2B:3C:4D:5E", true},
        {"no adapter, no host address, nothing stored", "", "", "", "", false},
        {"same computer, same network", "10.0.0.7", "00:1A:2B:3C:4D:5E", "10.0.0.7", "00:1A:2B:3C:4D:5E",
         false},
        {"a new network", "10.0.0.7", "00:1A:2B:3C:4D:5E", "10.0.0.8", "00:1A:2B:3C:4D:5E", true},
        {"another adapter", "10.0.0.7", "00:1A:2B:3C:4D:5E", "10.0.0.7", "00:1A:2B:3C:4D:5F", true},
        {"the adapter text differs only in case", "10.0.0.7", "00:1a:2b:3c:4d:5e", "10.0.0.7",
         "00:1A:2B:3C:4D:5E", true},
        {"the adapter went away", "10.0.0.7", "00:1A:2B:3C:4D:5E", "10.0.0.7", "", true},
    };
    for (const SCase& c : cases)
    {
        SFixture fixture;
        // The configuration is shared by the whole process, so every case writes its own stored
        // state. It does so after the manager is built, which means NeedDetectEquip has to read
        // the state when called, not at construction.
        CConfigManager::GetInstance()->SetEquipInfo(c.storedIp, c.storedMac,
                                                    c.storedIp.isEmpty() ? 0 : 1546300800);
        fixture.pHost->SetAddress(c.currentIp, c.currentMac);
        EXPECT_EQ(fixture.manager->NeedDetectEquip(), c.need) << c.situation;
    }
}

TEST(EquipManagerTest, DeviceListsAreStyledJsonInEnumerationOrder)
{
    SFixture fixture;
    // Entries are name, then id, and come out as text and equipid. The quotes in the second name
    // have to be escaped for the list to parse.
    fixture.pDevice->speakers = {{L"扬声器 (内置)", L"扬声器-1"}, {L"HDMI \"Output\"", L"hdmi.monitor"}};
    fixture.pDevice->microphones = {{L"Microphone", L"mic-2"}};

    const QString speakers = fixture.manager->GerSoundspeakerList();
    EXPECT_TRUE(speakers.contains("\n   ")) << "styled text, three blanks of indentation";
    const QJsonArray list = ParseList(speakers);
    ASSERT_EQ(list.size(), 2);
    // Comparing whole objects makes an additional member fail too, while the order of members
    // plays no part.
    EXPECT_EQ(list[0].toObject(), QJsonObject({{"text", "扬声器 (内置)"}, {"equipid", "扬声器-1"}}));
    EXPECT_EQ(list[1].toObject(), QJsonObject({{"text", "HDMI \"Output\""}, {"equipid", "hdmi.monitor"}}));
    EXPECT_EQ(fixture.manager->GerDefSoundspeaker(), QString("扬声器-1"));
    EXPECT_EQ(ParseList(fixture.manager->GetMicrophoneList()).size(), 1);
    EXPECT_EQ(fixture.manager->GetDefMicrophone(), QString("mic-2"));

    // No camera: an empty array and no current camera.
    EXPECT_EQ(ParseList(fixture.manager->GetCameraList()).size(), 0);
    // Trimmed because styled text may end in a line break.
    EXPECT_EQ(fixture.manager->GetCameraList().trimmed(), QString("[]"));
    EXPECT_EQ(fixture.manager->GetDefCamera(), QString());
}

TEST(EquipManagerTest, DeviceCallsReachTheDeviceObjectWithTheirWindows)
{
    SFixture fixture;
    CEquipManager& manager = *fixture.manager;
    manager.SetDefCamera("video0");
    manager.SetDefSoundspeaker("扬声器-1");
    manager.SetDefMicrophone("mic-2");
    manager.SetSoundspeakerVal(64);
    manager.SetMicphoneVal(12);
    manager.PlayBackTestMusic(true);
    // In both directions the preview call is expected before the camera window is shown or hidden.
    manager.RunCamera(true);
    manager.RunCamera(false);
    manager.RunEchoTest(true);
    manager.RunMicTest(false);
    EXPECT_EQ(manager.GetSoundspeakerVal(), 80);
    EXPECT_EQ(manager.GetMicphoneVal(), 35);

    // The preview has no event window and draws into the camera window; volume reports of the
    // echo and microphone tests go to the main window.
    const std::vector<std::string> expected = {
        "SelectCamera(video0)",      "SelectSpeaker(扬声器-1)", "SelectMicrophone(mic-2)",
        "SetSpeakerVolume(64)",      "SetMicrophoneVolume(12)", "TestSpeaker(true)",
        "PreviewCamera(0,202,true)", "ShowCamera(true)",        "PreviewCamera(0,202,false)",
        "ShowCamera(false)",         "EchoTest(231,true)",      "TestMicrophone(231,false)",
    };
    // The whole list is compared, so a wrong order or an extra call fails. It starts empty because
    // this fixture has no devices, which leaves nothing for the constructor to select again. The
    // volume getters do not record, so they leave no entry.
    EXPECT_EQ(fixture.pHost->m_calls, expected);
}

// The devices taken in one run are chosen again in the next, those still there; a device gone is
// left to the engine's default.
TEST(EquipManagerTest, ChosenDevicesAreRememberedAcrossRuns)
{
    const vtVideoAudio::DeviceList cameras = {{L"Cam A", L"/dev/video0"}, {L"Cam B", L"/dev/video2"}};
    const vtVideoAudio::DeviceList microphones = {{L"Mic", L"mic-1"}, {L"Headset", L"headset.mono"}};
    const vtVideoAudio::DeviceList speakers = {{L"Speaker", L"out-1"}, {L"扬声器", L"扬声器-2"}};
    {
        // The scope ends the first manager before the next is built, as between two runs of the
        // program, so a choice can survive only in the configuration. The ids are remembered
        // although this fixture's device lists are empty.
        SFixture first;
        first.manager->SetDefCamera("/dev/video2");
        first.manager->SetDefMicrophone("headset.mono");
        first.manager->SetDefSoundspeaker("扬声器-2");
    }
    struct SCase
    {
        const char* what;
        bool present;
        std::vector<std::string> expected;
    };
    const std::vector<SCase> cases = {
        {"all still there",
         true,
         {"SelectCamera(/dev/video2)", "SelectMicrophone(headset.mono)", "SelectSpeaker(扬声器-2)"}},
        {"all gone", false, {}},
    };
    for (const SCase& c : cases)
    {
        // SFixture would build the manager with empty lists. The remembered devices are selected
        // in the constructor, so here the lists must be filled first.
        auto host = std::make_unique<CTestHost>(nullptr);
        auto vendor = std::make_unique<CRecordingVendor>();
        CTestHost* pHost = host.get();
        vendor->device.pCalls = &pHost->m_calls;
        // When the chosen camera is gone, the other one stays in the list. An empty record then
        // shows that the manager does not pick a remaining device by itself; microphones and
        // speakers work the same way.
        vendor->device.cameras = c.present ? cameras : vtVideoAudio::DeviceList{cameras[0]};
        vendor->device.microphones = c.present ? microphones : vtVideoAudio::DeviceList{microphones[0]};
        vendor->device.speakers = c.present ? speakers : vtVideoAudio::DeviceList{speakers[0]};
        CEquipManager next(std::move(host), std::move(vendor));
        EXPECT_EQ(pHost->m_calls, c.expected) << c.what;
    }
    // The configuration outlives this test, so the choices are cleared to keep later managers from
    // selecting these devices.
    for (const char* kind : {"camera", "microphone", "speaker"})
    {
        CConfigManager::GetInstance()->SetChosenDevice(kind, QString());
    }
}

TEST(EquipManagerTest, SystemInfoArrivesFromAPoolThreadWithSevenMembers)
{
    SFixture fixture;
    QSignalSpy spy(fixture.manager.get(), &CEquipManager::responseGetSystemInfo);
    QThread* pSignalThread = nullptr;
    // A direct connection runs the lambda in the emitting thread. The default kind would queue it
    // to the manager's own thread and so record the wrong one.
    QObject::connect(
        fixture.manager.get(), &CEquipManager::responseGetSystemInfo, fixture.manager.get(),
        [&pSignalThread]() { pSignalThread = QThread::currentThread(); }, Qt::DirectConnection);

    QElapsedTimer timer;
    timer.start();
    fixture.manager->GetSystemInfo();
    // Gathering the data may take longer than this, so the call must hand the work to another
    // thread rather than wait for it.
    EXPECT_LT(timer.elapsed(), 500) << "returns at once";
    // The signal comes straight from the pool thread; one sent before a wait starts is not seen
    // by it, so wait in short steps and look at the count in between.
    const QDeadlineTimer deadline(30000);
    while (spy.isEmpty() && !deadline.hasExpired())
    {
        spy.wait(20);
    }
    ASSERT_FALSE(spy.isEmpty());

    EXPECT_NE(pSignalThread, QCoreApplication::instance()->thread());
    const QString text = spy.at(0).at(0).toString();
    const QJsonObject info = QJsonDocument::fromJson(text.toUtf8()).object();
    // The full sorted list is compared, so a missing member fails as well as an added one.
    QStringList keys = info.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"cpu", "delay", "ip", "mac", "memory", "pakloss", "system"}))
        << text.toStdString();
    for (const QString& key : info.keys())
    {
        EXPECT_TRUE(info[key].isString()) << key.toStdString();
    }
    // These are the defaults of CTestHost, which shows that both addresses come from the host and
    // not from this machine's adapters.
    EXPECT_EQ(info["ip"].toString(), QString("192.168.1.20"));
    EXPECT_EQ(info["mac"].toString(), QString("00:1A:2B:3C:4D:5E"));
    EXPECT_TRUE(info["memory"].toString().endsWith(" GB")) << text.toStdString();
    EXPECT_FALSE(info["system"].toString().isEmpty());
}

TEST(EquipManagerTest, AFailedReportIsRememberedAllTheSame)
{
    // Emptied first, so the addresses found at the end can only come from this upload.
    CConfigManager::GetInstance()->SetEquipInfo("", "", 0);
    // No service object at all: the call fails, the computer is remembered anyway.
    SFixture fixture(nullptr);
    fixture.pHost->SetAddress("10.1.1.1", "AA:BB:CC:DD:EE:FF");
    // Whole seconds, like the stored time, so an upload within the same second gives equal values
    // and both bounds have to allow that.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    fixture.manager->UploadEquipInfo("{}", 1, 2, 0);
    CTestHost* pHost = fixture.pHost;
    fixture.Finish();

    EXPECT_EQ(pHost->m_nLocks, 1);
    EXPECT_EQ(pHost->m_nUnlocks, 1);
    const SStored stored = Stored();
    EXPECT_EQ(stored.ip, QString("10.1.1.1"));
    EXPECT_EQ(stored.mac, QString("AA:BB:CC:DD:EE:FF"));
    EXPECT_GE(stored.time, before);
    EXPECT_LE(stored.time, QDateTime::currentSecsSinceEpoch());
}

// The real device object over the media engine: this machine's virtual sound devices and no camera.
TEST(EquipManagerEngineTest, ListsThisMachinesDevices)
{
    CEquipManager manager(std::make_unique<CTestHost>());
    const QJsonArray cameras = ParseList(manager.GetCameraList());
    if (!cameras.isEmpty())
    {
        // Skipping returns from the test, so with a camera present the sound checks below do not
        // run either.
        GTEST_SKIP() << "a camera is present";
    }
    EXPECT_EQ(manager.GetCameraList().trimmed(), QString("[]"));
    EXPECT_EQ(manager.GetDefCamera(), QString());

    // Without a sound server named in the environment the test ends here as passed, having checked
    // the cameras only.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
    {
        return;
    }
    // The test sound server's null sink and its monitor.
    const QJsonArray speakers = ParseList(manager.GerSoundspeakerList());
    QStringList speakerIds;
    for (const QJsonValue& entry : speakers)
    {
        EXPECT_FALSE(entry.toObject()["text"].toString().isEmpty());
        speakerIds << entry.toObject()["equipid"].toString();
    }
    EXPECT_TRUE(speakerIds.contains("quillon_null")) << speakerIds.join(",").toStdString();
    // Which device is the default is up to the server, so the test asks only that it be one of
    // those listed.
    EXPECT_TRUE(speakerIds.contains(manager.GerDefSoundspeaker()))
        << manager.GerDefSoundspeaker().toStdString();
    EXPECT_FALSE(ParseList(manager.GetMicrophoneList()).isEmpty());
}

// The lesson service on a data folder of its own.
class CLessonService
{
public:
    CLessonService() : m_process(m_data.path().toStdString())
    {
        // ASSERT macros cannot be used in a constructor, so after a failed start the test carries
        // on with an empty address.
        EXPECT_FALSE(m_process.Base().empty()) << "the lesson service did not start";
    }
    std::string Base() const { return m_process.Base(); }

    // The device reports the service keeps, newest first.
    QJsonArray Reports()
    {
        httplib::Client client(Base());
        const httplib::Result result =
            client.Get("/teacher/api/facility", {{"X-Teacher-Secret", CLessondProcess::kSecret}});
        EXPECT_TRUE(result && result->status == 200);
        // Without an answer the result must not be dereferenced. Empty text is parsed instead,
        // which gives an empty object and so an empty list, and the caller's size check fails
        // cleanly.
        const QJsonObject body =
            QJsonDocument::fromJson(result ? QByteArray::fromStdString(result->body) : "").object();
        return body["result"].toObject()["reports"].toArray();
    }

private:
    // Must stay declared before m_process, which takes its path while being built. Destruction
    // runs in reverse, so the folder is removed after the process object is gone.
    QTemporaryDir m_data;
    CLessondProcess m_process;
};

// A student who never answered anything still reports, and the computer is remembered: the
// check stays away until the network changes.
TEST(EquipManagerLessonService, UnansweredReportReachesTheServiceAndIsRemembered)
{
    CLessonService service;
    WriteSettings(service.Base());
    // Created after WriteSettings, since a service object takes its address from the settings when
    // it is made.
    vtHttp::IVTStudentHttpInterface* pHttp = vtHttp::CreateStudentObject("QuillonTest/1.0");
    ASSERT_NE(pHttp, nullptr);
    std::string userInfo;
    ASSERT_EQ(pHttp->LoginByPassword("13800138000", "demo1234", userInfo), 0);
    CConfigManager::GetInstance()->SetAccountInfo(QString::fromStdString(userInfo));
    CConfigManager::GetInstance()->SetEquipInfo("", "", 0);
    // The test needs the token itself only to search the log for it further down.
    const std::string passToken = QJsonDocument::fromJson(QByteArray::fromStdString(userInfo))
                                      .object()["passToken"]
                                      .toString()
                                      .toStdString();
    // An empty text is found in any text, so without this check the search of the log would fail
    // for a misleading reason.
    ASSERT_FALSE(passToken.empty());

    QTemporaryDir logDir;
    const QString logFile = logDir.filePath("equip.txt");
    LogSetLevel(5);
    LogSetFlags(LOG_TO_FILE);
    LogSetFile(QFile::encodeName(logFile).constData());

    {
        SFixture fixture(pHttp);
        EXPECT_TRUE(fixture.manager->NeedDetectEquip());
        fixture.manager->UploadEquipInfo("{}", 0, 0, 0);
        // The upload runs as a task. Ending the manager waits for it, so the report, the stored
        // computer and the log lines are there before the checks below.
        fixture.Finish();
    }
    // Turns logging to the file off again, since the file goes away with logDir at the end of the
    // test.
    LogSetFlags(0);

    const QJsonArray reports = service.Reports();
    // The service began with an empty folder, so a single report must be the one just sent.
    ASSERT_EQ(reports.size(), 1);
    const QJsonObject report = reports[0].toObject();
    EXPECT_EQ(report["system"].toString(), QString("{}"));
    EXPECT_EQ(report["network"].toString(), QString(""));
    // The -1 would come back for a missing member or one that is no number, so 0 proves that the
    // value was really sent and kept.
    EXPECT_EQ(report["camera"].toInt(-1), 0);
    EXPECT_EQ(report["loudspeaker"].toInt(-1), 0);
    EXPECT_EQ(report["microphone"].toInt(-1), 0);

    const SStored stored = Stored();
    EXPECT_EQ(stored.ip, QString("192.168.1.20"));
    EXPECT_EQ(stored.mac, QString("00:1A:2B:3C:4D:5E"));
    EXPECT_GT(stored.time, 0);

    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Finding this line first shows that the upload was logged; in an empty log, the absence of
    // the token would prove nothing.
    EXPECT_TRUE(text.contains("FacilityAdd end \nnRet:0")) << text.constData();
    EXPECT_FALSE(text.contains(QByteArray::fromStdString(passToken)))
        << "the login token stays out of the log";

    {
        // A new manager, so the answer can come only from the configuration. Then the IP address
        // alone changes, with the adapter kept, and that is enough to ask for a check again.
        SFixture fixture(pHttp);
        EXPECT_FALSE(fixture.manager->NeedDetectEquip()) << "remembered";
        fixture.pHost->SetAddress("192.168.7.20", "00:1A:2B:3C:4D:5E");
        EXPECT_TRUE(fixture.manager->NeedDetectEquip()) << "a new network";
    }
    // Freed last, after both fixtures have left their scopes, because their managers reach the
    // object through the host.
    vtHttp::FreeStudentObject(pHttp);
}

} // namespace

// A main of its own is needed because the tests use Qt's application object, which must exist
// before the settings are written and until the last test has ended.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A loopback address to begin with, so managers do not reach an outside service; the lesson
    // service test writes its own.
    WriteSettings("http://127.0.0.1:9");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
