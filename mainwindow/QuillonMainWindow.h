#pragma once

#include "BaseWindow.h"

#include <QObject>
#include <QString>
#include <QWindow>

class QTimer;

class CAccountManager;
class CClassManager;
class CEquipManager;
class QMutex;

namespace vtHttp
{
class IVTStudentHttpInterface;
}

// The program's main window: owns the shared service object and its call lock, the managers
// and the camera preview, and runs the commands of the main scene.
class CQuillonMainWindow : public CBaseWindow
{
    Q_OBJECT

public:
    CQuillonMainWindow();
    // Starts decoding the main scene's largest pictures, early in the start, beside the rest.
    static void PreloadSignInPictures();
    ~CQuillonMainWindow() override;

    // Creates the service object, managers and camera window, then loads and shows the scene.
    void init();

    // For the managers. The lock is not recursive: take it once around each service call.
    vtHttp::IVTStudentHttpInterface* GetStudentHttp();
    void LockHttp();
    void UnlockHttp();
    WId GetCameraWindowId();
    // Hands the memory the program has freed back to the system after that delay, off the GUI
    // thread: handing it back locks the allocator, so not while a step's own work still needs it.
    void ReturnFreedMemoryAfter(int nDelayMs);

    // The scene object with that objectName; one the scene makes at its first need is made now.
    QObject* SceneObject(const QString& sObjectName);

    // Total volume 0..255 of a volume notice as the percentage the scene shows.
    static int VolumePercent(int nTotalVolume);

signals:
    void initQml();
    void signalAppQuit();
    void signalNotifyAudioVal(int vol);
    void signalAutoLoginWithPhoneCode(QString sPhone, QString sPass);
    void signalCloseEquipNoticePopup();

public slots:
    void slotShowCamera();

public:
    Q_INVOKABLE void Exit();
    Q_INVOKABLE QString GetAppVersion();
    // A later client the start-up check found: {"version", "downloadUrl"} as JSON text, or empty.
    Q_INVOKABLE QString GetNewerClient();
    Q_INVOKABLE void ShowLoading(QString sText);
    Q_INVOKABLE void HideLoading();
    Q_INVOKABLE void DelayShowLoading(QString sText, int nDelay);
    Q_INVOKABLE void ShowCamera(bool bShow);
    Q_INVOKABLE void ShowEquipClosePopup(bool bShow);
    Q_INVOKABLE void ShowLogoutPopup(bool bShow);
    Q_INVOKABLE void ShowBookingView(bool bShow);
    Q_INVOKABLE void ShowPhoneUnregPopup(bool bShow, QString sPhone);
    Q_INVOKABLE void ShowPhoneRegedPopup(bool bShow, QString sPhone);
    Q_INVOKABLE void ShowAutoClosePopup(bool bShow, QString sMessage);
    Q_INVOKABLE void ShowLoginView(QString sPhone, QString sPass);
    Q_INVOKABLE void closeEquipNoticePopup();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void onFirstFrame();
    // Calls the QML function of the scene object with that objectName; nothing when it is missing.
    void InvokeScene(const char* szObjectName, const char* szFunction, const QVariantList& listArgs);

    QMutex* m_httpMutex = nullptr;
    vtHttp::IVTStudentHttpInterface* m_studentHttp = nullptr;
    CAccountManager* m_accountMgr = nullptr;
    CEquipManager* m_equipMgr = nullptr;
    QWindow* m_cameraWindow = nullptr;
    // The delayed show of the camera window; a hide stops it.
    QTimer* m_cameraShowTimer = nullptr;
    CClassManager* m_classMgr = nullptr;
};
