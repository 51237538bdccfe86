/*
 * Gives its callers the computer's cameras, microphones and speakers, their tests and volumes, and
 * reports on the system. Device calls go through Device(), which makes the engine where needed and
 * applies the remembered devices once before handing out the device object. Without a device
 * object, getters return an empty list, empty text or 0, and setters leave the devices alone.
 * Gathering system information and uploading run as counted background tasks, and the destructor
 * waits for them because they use the manager and its host.
 */
#include "EquipManager.h"

#include "ConfigManager.h"
#include "EquipManagerHost.h"
#include "JsonText.h"
#include "LogQt.h"
#include "SystemProbes.h"
#include "VideoAudio.h"
#include "vtHttps.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QtConcurrent>

#include <json/value.h>

namespace
{
// The upload's result when the main window has no service object.
const int kNoServiceObject = -1;
// Kinds of the chosen devices in the store.
const char* const kCamera = "camera";
const char* const kMicrophone = "microphone";
const char* const kSpeaker = "speaker";

QString DeviceListJson(const vtVideoAudio::DeviceList& devices)
{
    // Typed as an array from the start, so that no devices gives an empty array and not null.
    Json::Value list(Json::arrayValue);
    for (const vtVideoAudio::DeviceEntry& device : devices)
    {
        Json::Value entry(Json::objectValue);
        entry["text"] = QString::fromStdWString(device.name).toStdString();
        entry["equipid"] = QString::fromStdWString(device.id).toStdString();
        list.append(entry);
    }
    return QString::fromStdString(AccountJson::StyledText(list));
}
} // namespace

CEquipManager::CEquipManager(std::unique_ptr<IEquipManagerHost> pHost)
    : QObject(nullptr), m_bMakesFacade(true), m_pHost(std::move(pHost))
{
    // The engine and the remembered devices wait for the first device call or PrepareDevices.
}

CEquipManager::CEquipManager(std::unique_ptr<IEquipManagerHost> pHost,
                             std::unique_ptr<vtVideoAudio::IVideoAudioVendor> pVendor)
    : QObject(nullptr), m_pOwnVendor(std::move(pVendor)), m_pHost(std::move(pHost))
{
    // The vendor already exists here, so the remembered devices can be applied at once.
    PrepareDevices();
}

// Works through the side effects of Device(). Both steps there run once, so calling this again, or
// after a device call, changes nothing.
void CEquipManager::PrepareDevices()
{
    (void)Device();
}

// Takes the device object as a parameter because it runs inside the call_once of Device(); calling
// Device() from here would enter the same once flag again and block forever.
void CEquipManager::UseRememberedDevices(vtVideoAudio::IvtDeviceObject* pDevice)
{
    if (pDevice == nullptr)
    {
        return;
    }
    // A remembered device that is gone is not chosen: the engine's default stands in for it.
    auto useIfPresent = [](const char* pKind, const vtVideoAudio::DeviceList& present,
                           const std::function<int(const std::wstring&)>& select)
    {
        const std::wstring id = CConfigManager::GetInstance()->GetChosenDevice(pKind).toStdWString();
        for (const vtVideoAudio::DeviceEntry& device : present)
        {
            // An empty id means there is no choice to restore, and must not match a device that
            // reports an empty id itself.
            if (!id.empty() && device.id == id)
            {
                // Goes straight to the device and not through Remember, as the store already holds
                // this id.
                select(id);
                return;
            }
        }
    };
    useIfPresent(kCamera, pDevice->EnumCameras(),
                 [&](const std::wstring& id) { return pDevice->SelectCamera(id); });
    useIfPresent(kMicrophone, pDevice->EnumMicrophones(),
                 [&](const std::wstring& id) { return pDevice->SelectMicrophone(id); });
    useIfPresent(kSpeaker, pDevice->EnumSpeakers(),
                 [&](const std::wstring& id) { return pDevice->SelectSpeaker(id); });
}

// nResult is what the device's Select call returned, with 0 taken as success. After any other
// result the store keeps the earlier choice, so a device that could not be selected is not tried
// at the next start.
void CEquipManager::Remember(const char* pKind, const QString& sId, int nResult)
{
    if (nResult == 0)
    {
        CConfigManager::GetInstance()->SetChosenDevice(pKind, sId);
    }
}

// Blocks until the last task has finished, since the tasks hold a plain pointer to this object.
// The wait releases m_taskMutex while it sleeps, which lets tasks count themselves down, and the
// loop checks again because each finished task wakes it, not just the last.
CEquipManager::~CEquipManager()
{
    QMutexLocker lock(&m_taskMutex);
    while (m_nRunningTasks > 0)
    {
        m_tasksDone.wait(&m_taskMutex);
    }
}

void CEquipManager::StartTask(std::function<void()> task)
{
    {
        // Counted before the task is queued, not when it begins: a destructor that runs while the
        // task still waits for a pool thread would otherwise see 0 and return too early.
        QMutexLocker lock(&m_taskMutex);
        ++m_nRunningTasks;
    }
    QtConcurrent::run(
        [this, task]()
        {
            // Runs without the mutex, so tasks can overlap and a long one does not hold up
            // StartTask.
            task();
            // The count and the wake-up share one lock. The destructor can leave its wait only
            // after this lock is released, so the condition is not destroyed while wakeAll still
            // uses it.
            QMutexLocker lock(&m_taskMutex);
            --m_nRunningTasks;
            m_tasksDone.wakeAll();
        });
}

vtVideoAudio::IvtDeviceObject* CEquipManager::Device() const
{
    if (m_bMakesFacade)
    {
        // Device calls may come from several threads; the later ones wait here until the first has
        // finished making the engine.
        std::call_once(m_facadeOnce,
                       [this]() { m_pFacade = std::make_unique<vtVideoAudio::CVTVideoAudio>(0); });
    }
    // The vendor comes from the facade where one was made, otherwise from the constructor's
    // argument.
    vtVideoAudio::IVideoAudioVendor* pVendor = m_pFacade ? m_pFacade->GetVendor() : m_pOwnVendor.get();
    vtVideoAudio::IvtDeviceObject* pDevice = pVendor ? pVendor->GetDeviceObject() : nullptr;
    // Has its own flag because a manager with a vendor passed in needs this step too. It runs
    // before the pointer is returned, so even the first caller asking for the current camera sees
    // the remembered one.
    std::call_once(m_rememberedOnce, [pDevice]() { UseRememberedDevices(pDevice); });
    return pDevice;
}

// Either address differing is enough, so the same computer is checked again after its IP address
// changes. The stored time is fetched along with the addresses but plays no part: a check does not
// expire with age.
bool CEquipManager::NeedDetectEquip()
{
    QString sStoredIp;
    QString sStoredMac;
    int nTime = 0;
    CConfigManager::GetInstance()->GetEquipInfo(sStoredIp, sStoredMac, nTime);
    const QString sIp = m_pHost->CurrentIPAddress();
    const QString sMac = m_pHost->CurrentMACAddress();
    return sStoredIp != sIp || sStoredMac != sMac;
}

// Returns at once; the answer arrives through responseGetSystemInfo.
void CEquipManager::GetSystemInfo()
{
    StartTask([this]() { onGetSystemInfo(); });
}

// Runs on a pool thread and emits from there, so a receiver living on another thread gets the
// signal queued under Qt's default connection type.
void CEquipManager::onGetSystemInfo()
{
    const QString sSystem = GetOSName();
    const QString sCpu = GetCPUName();
    const QString sMemory = GetTotalMemory();
    const QString sIp = m_pHost->CurrentIPAddress();
    const QString sMac = m_pHost->CurrentMACAddress();
    QString sDelay;
    QString sLoss;
    PingService(sDelay, sLoss);

    Json::Value info(Json::objectValue);
    info["system"] = sSystem.toStdString();
    info["cpu"] = sCpu.toStdString();
    info["memory"] = sMemory.toStdString();
    info["ip"] = sIp.toStdString();
    info["mac"] = sMac.toStdString();
    info["delay"] = sDelay.toStdString();
    info["pakloss"] = sLoss.toStdString();
    emit responseGetSystemInfo(QString::fromStdString(AccountJson::StyledText(info)));
}

QString CEquipManager::GetCameraList()
{
    vtVideoAudio::IvtDeviceObject* pDevice = Device();
    return DeviceListJson(pDevice ? pDevice->EnumCameras() : vtVideoAudio::DeviceList());
}

QString CEquipManager::GetDefCamera()
{
    vtVideoAudio::IvtDeviceObject* pDevice = Device();
    return pDevice ? QString::fromStdWString(pDevice->CurrentCamera()) : QString();
}

void CEquipManager::SetDefCamera(QString sCamera)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        // The selection is an argument, so it is done before Remember starts and its result
        // decides whether the choice is stored.
        Remember(kCamera, sCamera, pDevice->SelectCamera(sCamera.toStdWString()));
    }
}

void CEquipManager::RunCamera(bool bRun)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        pDevice->PreviewCamera(0, m_pHost->GetCameraWindowId(), bRun);
    }
    // Outside the device check: the camera window follows bRun even when there is no device to
    // preview.
    m_pHost->ShowCamera(bRun);
}

QString CEquipManager::GerSoundspeakerList()
{
    vtVideoAudio::IvtDeviceObject* pDevice = Device();
    return DeviceListJson(pDevice ? pDevice->EnumSpeakers() : vtVideoAudio::DeviceList());
}

QString CEquipManager::GerDefSoundspeaker()
{
    vtVideoAudio::IvtDeviceObject* pDevice = Device();
    return pDevice ? QString::fromStdWString(pDevice->CurrentSpeaker()) : QString();
}

void CEquipManager::SetDefSoundspeaker(QString sLoadspeaker)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        Remember(kSpeaker, sLoadspeaker, pDevice->SelectSpeaker(sLoadspeaker.toStdWString()));
    }
}

int CEquipManager::GetSoundspeakerVal()
{
    vtVideoAudio::IvtDeviceObject* pDevice = Device();
    // 0 also stands for no device, so a caller cannot tell that from a volume of 0.
    return pDevice ? pDevice->GetSpeakerVolume() : 0;
}

void CEquipManager::SetSoundspeakerVal(int nVal)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        // Passed on as given; no range is applied here.
        pDevice->SetSpeakerVolume(nVal);
    }
}

int CEquipManager::GetMicphoneVal()
{
    vtVideoAudio::IvtDeviceObject* pDevice = Device();
    return pDevice ? pDevice->GetMicrophoneVolume() : 0;
}

void CEquipManager::SetMicphoneVal(int nVal)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        pDevice->SetMicrophoneVolume(nVal);
    }
}

void CEquipManager::PlayBackTestMusic(bool bRun)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        pDevice->TestSpeaker(bRun);
    }
}

QString CEquipManager::GetMicrophoneList()
{
    vtVideoAudio::IvtDeviceObject* pDevice = Device();
    return DeviceListJson(pDevice ? pDevice->EnumMicrophones() : vtVideoAudio::DeviceList());
}

QString CEquipManager::GetDefMicrophone()
{
    vtVideoAudio::IvtDeviceObject* pDevice = Device();
    return pDevice ? QString::fromStdWString(pDevice->CurrentMicrophone()) : QString();
}

void CEquipManager::SetDefMicrophone(QString sMicrophpne)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        Remember(kMicrophone, sMicrophpne, pDevice->SelectMicrophone(sMicrophpne.toStdWString()));
    }
}

void CEquipManager::RunMicTest(bool bRun)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        pDevice->TestMicrophone(m_pHost->GetEventWindowId(), bRun);
    }
}

void CEquipManager::RunEchoTest(bool bRun)
{
    if (vtVideoAudio::IvtDeviceObject* pDevice = Device())
    {
        pDevice->EchoTest(m_pHost->GetEventWindowId(), bRun);
    }
}

void CEquipManager::UploadEquipInfo(QString sSystem, int nCamera, int nLoudspeaker, int nMicroPhone)
{
    // Captured by value, because the arguments are gone by the time the task runs.
    StartTask([this, sSystem, nCamera, nLoudspeaker, nMicroPhone]()
              { onUploadEquipInfo(sSystem, nCamera, nLoudspeaker, nMicroPhone); });
}

void CEquipManager::onUploadEquipInfo(QString sSystem, int nCamera, int nLoudspeaker, int nMicroPhone)
{
    QString userInfo;
    CConfigManager::GetInstance()->GetAccountInfo(userInfo);

    {
        // Held across fetching the service object and calling it, and released at the end of this
        // block, before the store is written.
        CHttpLock lock(*m_pHost);
        // The user information carries the login tokens: it stays out of the log.
        QLOG(2) << "CEquipManager::onUploadEquipInfo FacilityAdd start "
                << "\nsSystem: " << sSystem << "\nnCamera: " << nCamera << "\nnLoudspeaker: " << nLoudspeaker
                << "\nnMicroPhone: " << nMicroPhone;
        // Stays in place when there is no service object, so the closing log line shows that no
        // call was made.
        int nRet = kNoServiceObject;
        if (vtHttp::IVTStudentHttpInterface* pHttp = m_pHost->GetStudentHttp())
        {
            nRet = pHttp->FacilityAdd(userInfo.toStdString(), sSystem.toStdString(), std::string(), nCamera,
                                      nLoudspeaker, nMicroPhone);
        }
        QLOG(2) << "CEquipManager::onUploadEquipInfo FacilityAdd end \nnRet:" << nRet;
    }

    // Remembered whatever the service said, so the check does not come back on this computer.
    const int nTime = static_cast<int>(QDateTime::currentSecsSinceEpoch());
    // These are the two addresses NeedDetectEquip compares, so it answers false until one of them
    // changes.
    CConfigManager::GetInstance()->SetEquipInfo(m_pHost->CurrentIPAddress(), m_pHost->CurrentMACAddress(),
                                                nTime);
}
