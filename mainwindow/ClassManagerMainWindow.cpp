// The main window as the class manager's owner, and the lesson window the manager drives. Kept in
// the main shell so that the course library knows neither, and programs without the main window
// (the tests) link the manager alone.

#include "ClassManager.h"
#include "ClassManagerHost.h"
#include "ClassWindowFactory.h"
#include "CommonAPI.h"
#include "ConfigManager.h"
#include "MainWindowHost.h"

#include <QApplication>
#include <QTimer>

namespace
{
const int kSettledJoinMs = 5000;

class CMainWindowClassHost : public CMainWindowHost<IClassManagerHost>
{
public:
    using CMainWindowHost::CMainWindowHost;
    QString GetAccountInfo() override
    {
        QString userInfo;
        CConfigManager::GetInstance()->GetAccountInfo(userInfo);
        return userInfo;
    }
    std::string ClientIdString() override { return CommonAPI::MakeClientIdString().toStdString(); }
    void SetOwnerVisible(bool bVisible) override
    {
        m_pMainWindow->setVisible(bVisible);
        if (!bVisible)
        {
            // The hidden window's scene graph and pictures, and the join's passing buffers, go
            // back to the system once the join has settled: handing them back locks the
            // allocator while the join's own work needs it.
            m_pMainWindow->ReturnFreedMemoryAfter(kSettledJoinMs);
        }
    }
    QObject* CreateClassWindow() override
    {
        // The lesson window is a widget; a program without a widget application has none.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || m_pManager == nullptr)
        {
            return nullptr;
        }
        return ::CreateClassWindow(m_pManager);
    }
    CClassManager* m_pManager = nullptr;
};

// The lesson window is never on screen before a join: it is made once the lesson map has come
// and the screen had time to draw it, or at the join if that comes first.
const int kClassWindowDelayMs = 1000;
} // namespace

CClassManager::CClassManager(CQuillonMainWindow* pMainWindow)
    : CClassManager(std::make_unique<CMainWindowClassHost>(pMainWindow))
{
    static_cast<CMainWindowClassHost*>(m_pHost.get())->m_pManager = this;
    connect(pMainWindow, &CQuillonMainWindow::signalAppQuit, this, &CClassManager::onSlotAppquit);
    connect(this, &CClassManager::responseInitClassInfo, this,
            [this](bool bSucceeded)
            {
                if (bSucceeded && m_pClassWindow == nullptr)
                {
                    QTimer::singleShot(kClassWindowDelayMs, this, &CClassManager::EnsureClassWindow);
                }
            });
}
