#pragma once

// The native side of the equipment check, published to QML as "EquipMgr": camera, speaker and
// microphone operations of the device object in a QML-friendly form (device lists as styled
// JSON with "text" and "equipid", ids as strings, volumes 0..100), the system probe on a pool
// thread, whether the check must run after sign-in, and the device report to the service.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <mutex>

class CQuillonMainWindow;
class IEquipManagerHost;

namespace vtVideoAudio
{
class CVTVideoAudio;
class IVideoAudioVendor;
class IvtDeviceObject;
} // namespace vtVideoAudio

class CEquipManager : public QObject
{
    Q_OBJECT

public:
    explicit CEquipManager(CQuillonMainWindow* pMainWindow);
    // The owner behind an interface; the window constructor above wraps the main window in one.
    explicit CEquipManager(std::unique_ptr<IEquipManagerHost> pHost);
    // A vendor of the caller's in place of the media engine's.
    CEquipManager(std::unique_ptr<IEquipManagerHost> pHost,
                  std::unique_ptr<vtVideoAudio::IVideoAudioVendor> pVendor);
    // Waits for running probe and upload tasks, which use the host.
    ~CEquipManager() override;

signals:
    void responseGetSystemInfo(QString res);

public:
    Q_INVOKABLE bool NeedDetectEquip();
    Q_INVOKABLE void GetSystemInfo();
    Q_INVOKABLE QString GetCameraList();
    Q_INVOKABLE QString GetDefCamera();
    Q_INVOKABLE void SetDefCamera(QString sCamera);
    Q_INVOKABLE void RunCamera(bool bRun);
    Q_INVOKABLE QString GerSoundspeakerList();
    Q_INVOKABLE QString GerDefSoundspeaker();
    Q_INVOKABLE void SetDefSoundspeaker(QString sLoadspeaker);
    Q_INVOKABLE int GetSoundspeakerVal();
    Q_INVOKABLE void SetSoundspeakerVal(int nVal);
    Q_INVOKABLE int GetMicphoneVal();
    Q_INVOKABLE void SetMicphoneVal(int nVal);
    Q_INVOKABLE void PlayBackTestMusic(bool bRun);
    Q_INVOKABLE QString GetMicrophoneList();
    Q_INVOKABLE QString GetDefMicrophone();
    Q_INVOKABLE void SetDefMicrophone(QString sMicrophpne);
    Q_INVOKABLE void RunMicTest(bool bRun);
    Q_INVOKABLE void RunEchoTest(bool bRun);
    Q_INVOKABLE void UploadEquipInfo(QString sSystem, int nCamera, int nLoudspeaker, int nMicroPhone);
    // Makes the media engine and chooses the remembered devices now, unless a device call did.
    void PrepareDevices();

private:
    void onGetSystemInfo();
    void onUploadEquipInfo(QString sSystem, int nCamera, int nLoudspeaker, int nMicroPhone);
    // Runs the task on the global pool and counts it until it ends.
    void StartTask(std::function<void()> task);
    vtVideoAudio::IvtDeviceObject* Device() const;
    // The devices chosen in an earlier run, those still present, are chosen again.
    static void UseRememberedDevices(vtVideoAudio::IvtDeviceObject* pDevice);
    // A device the engine took is remembered for the next run.
    static void Remember(const char* pKind, const QString& sId, int nResult);

    // The media engine is made at its first need (it reads every GStreamer plug-in when the
    // registry is empty), once, from whichever thread needs it.
    bool m_bMakesFacade = false;
    mutable std::once_flag m_facadeOnce;
    // Before the device object is first handed out.
    mutable std::once_flag m_rememberedOnce;
    mutable std::unique_ptr<vtVideoAudio::CVTVideoAudio> m_pFacade;
    std::unique_ptr<vtVideoAudio::IVideoAudioVendor> m_pOwnVendor;
    std::unique_ptr<IEquipManagerHost> m_pHost;

    QMutex m_taskMutex;
    QWaitCondition m_tasksDone;
    int m_nRunningTasks = 0;
};
