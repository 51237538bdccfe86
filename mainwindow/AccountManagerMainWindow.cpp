// The main window as the owner of the account manager's service object. Kept in the main shell so
// that the account library does not know the main window, and programs without it (the tests)
// link the manager alone.

#include "AccountManager.h"
#include "MainWindowHost.h"

CAccountManager::CAccountManager(CQuillonMainWindow* pMainWindow)
    : CAccountManager(std::make_unique<CMainWindowHost<IServiceHost>>(pMainWindow))
{
}
