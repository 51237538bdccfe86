// The main window as the owner of the account manager's service object. Kept apart from the rest
// of the manager so that programs without the main window (the tests) link the manager alone.

#include "AccountManager.h"

#include "QuillonMainWindow.h"

namespace
{
class CMainWindowHttpHost : public IAccountHttpHost
{
public:
    explicit CMainWindowHttpHost(CQuillonMainWindow* pMainWindow)
        : m_pMainWindow(pMainWindow)
    {
    }
    vtHttp::IVTStudentHttpInterface* GetStudentHttp() override { return m_pMainWindow->GetStudentHttp(); }
    void LockHttp() override { m_pMainWindow->LockHttp(); }
    void UnlockHttp() override { m_pMainWindow->UnlockHttp(); }

private:
    CQuillonMainWindow* m_pMainWindow;
};
} // namespace

CAccountManager::CAccountManager(CQuillonMainWindow* pMainWindow)
    : CAccountManager(std::make_unique<CMainWindowHttpHost>(pMainWindow))
{
}
