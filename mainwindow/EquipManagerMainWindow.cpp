// The main window as the equipment manager's owner. Kept apart from the rest of the manager so
// that programs without the main window (the tests) link the manager alone.

#include "EquipManager.h"

#include "EquipManagerHost.h"
#include "QuillonMainWindow.h"

namespace
{
class CMainWindowEquipHost : public IEquipManagerHost
{
public:
    explicit CMainWindowEquipHost(CQuillonMainWindow* pMainWindow) : m_pMainWindow(pMainWindow) {}
    vtHttp::IVTStudentHttpInterface* GetStudentHttp() override { return m_pMainWindow->GetStudentHttp(); }
    void LockHttp() override { m_pMainWindow->LockHttp(); }
    void UnlockHttp() override { m_pMainWindow->UnlockHttp(); }
    vtVideoAudio::WindowHandle GetCameraWindowId() override
    {
        return static_cast<vtVideoAudio::WindowHandle>(m_pMainWindow->GetCameraWindowId());
    }
    void ShowCamera(bool bShow) override { m_pMainWindow->ShowCamera(bShow); }
    vtVideoAudio::WindowHandle GetEventWindowId() override
    {
        return static_cast<vtVideoAudio::WindowHandle>(m_pMainWindow->winId());
    }

private:
    CQuillonMainWindow* m_pMainWindow;
};
} // namespace

CEquipManager::CEquipManager(CQuillonMainWindow* pMainWindow)
    : CEquipManager(std::make_unique<CMainWindowEquipHost>(pMainWindow))
{
}
