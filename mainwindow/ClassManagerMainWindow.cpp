// The main window as the class manager's owner, and the lesson window the manager drives. Kept in
// the main shell so that the course library knows neither, and programs without the main window
// (the tests) link the manager alone.

#include "ClassManager.h"
#include "ClassManagerHost.h"
#include "CommonAPI.h"
#include "ConfigManager.h"
#include "MainWindowHost.h"
#include "QuillonClassWindow.h"

#include <QApplication>

namespace
{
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
    void SetOwnerVisible(bool bVisible) override { m_pMainWindow->setVisible(bVisible); }
};
} // namespace

CClassManager::CClassManager(CQuillonMainWindow* pMainWindow)
    : CClassManager(std::make_unique<CMainWindowClassHost>(pMainWindow))
{
    connect(pMainWindow, &CQuillonMainWindow::signalAppQuit, this, &CClassManager::onSlotAppquit);
    // The lesson window is a widget; a program without a widget application has none.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        auto* pClassWindow = new CQuillonClassWindow(this);
        connect(pClassWindow, &CQuillonClassWindow::signalClassVisible, this, &CClassManager::onClassVisible);
        m_pClassWindow = pClassWindow;
    }
}
