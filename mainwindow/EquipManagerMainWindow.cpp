// The main window as the equipment manager's owner. Kept in the main shell so that the equipment
// library does not know the main window, and programs without it (the tests) link the manager
// alone.

#include "EquipManager.h"
#include "EquipManagerHost.h"
#include "MainWindowHost.h"

namespace
{
class CMainWindowEquipHost : public CMainWindowHost<IEquipManagerHost>
{
public:
    using CMainWindowHost::CMainWindowHost;
    vtVideoAudio::WindowHandle GetCameraWindowId() override
    {
        return static_cast<vtVideoAudio::WindowHandle>(m_pMainWindow->GetCameraWindowId());
    }
    void ShowCamera(bool bShow) override { m_pMainWindow->ShowCamera(bShow); }
    vtVideoAudio::WindowHandle GetEventWindowId() override
    {
        return static_cast<vtVideoAudio::WindowHandle>(m_pMainWindow->winId());
    }
};
} // namespace

CEquipManager::CEquipManager(CQuillonMainWindow* pMainWindow)
    : CEquipManager(std::make_unique<CMainWindowEquipHost>(pMainWindow))
{
}
