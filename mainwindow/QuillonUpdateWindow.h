#pragma once

#include "BaseWindow.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

namespace vtHttp
{
class IVTStudentHttpInterface;
}

// The start-up version check: asks the service for the current client version and logs whether
// this program needs an update. It needs no window, so start-up runs it alone and makes the
// update window (a scene and its QML engine) only for a check that takes over the run.
class CUpdateCheck
{
public:
    CUpdateCheck();
    ~CUpdateCheck();
    CUpdateCheck(const CUpdateCheck&) = delete;
    CUpdateCheck& operator=(const CUpdateCheck&) = delete;

    // Runs the check; false means no update is running and the main window should open.
    bool Run();

private:
    vtHttp::IVTStudentHttpInterface* m_pStudentHttp = nullptr;
    std::string m_sDownloadUrl;
    std::string m_sInstallerFileName;
};

// The update progress window of a version check; it never takes over start-up, so the main
// window opens next.
class CQuillonUpdateWindow : public CBaseWindow
{
    Q_OBJECT

public:
    // The window of a check that has run (start-up), or of a check of its own that init() runs.
    explicit CQuillonUpdateWindow(std::unique_ptr<CUpdateCheck> pCheck = std::make_unique<CUpdateCheck>());
    ~CQuillonUpdateWindow() override;

    // Runs the window's version check; false means no update is running and the main window
    // should open.
    bool init();

    // The verdict of the check for a server version text: true when it differs from ours.
    static bool NeedsUpdate(const std::string& sServerVersion, const std::string& sAppVersion);
    // The service's version is a later one than ours: dot-separated whole numbers compared field
    // by field, missing fields counting as 0. False when either is not of that form.
    static bool IsNewerVersion(const QString& sServerVersion, const QString& sAppVersion);

    // The later version the last check found and where it is had (an http or https address,
    // else empty); both empty when the program is up to date or the check had no answer.
    static void NewerClient(QString& sVersion, QString& sDownloadUrl);

    // Installer download progress in percent, shared by the process.
    static std::atomic<int> s_nChangeProgress;

signals:
    void initQml();

public:
    Q_INVOKABLE void Exit();
    Q_INVOKABLE int GetChangeProgressStatus();

protected:
    // The progress scene is loaded when the window is first shown: start-up never shows it.
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<CUpdateCheck> m_pCheck;
};
