#pragma once

// The main window as the owner of one manager: the shared service object and its lock, with
// whatever else the manager's host interface (THost) asks for added by the deriving class.

#include "QuillonMainWindow.h"

template <class THost> class CMainWindowHost : public THost
{
public:
    explicit CMainWindowHost(CQuillonMainWindow* pMainWindow) : m_pMainWindow(pMainWindow) {}
    vtHttp::IVTStudentHttpInterface* GetStudentHttp() override { return m_pMainWindow->GetStudentHttp(); }
    void LockHttp() override { m_pMainWindow->LockHttp(); }
    void UnlockHttp() override { m_pMainWindow->UnlockHttp(); }

protected:
    CQuillonMainWindow* m_pMainWindow;
};
