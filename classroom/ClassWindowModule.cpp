#include "BrowserView.h"
#include "ClassManager.h"
#include "ClassWindowFactory.h"
#include "QuillonClassWindow.h"

extern "C" Q_DECL_EXPORT QObject* quillon_lesson_create_window(CClassManager* pManager)
{
    // Loaded after the application object: the pages' scheme is registered here, before the
    // window's browser makes the first profile.
    CBrowserView::PrepareEnvironment();
    auto* pClassWindow = new CQuillonClassWindow(pManager);
    QObject::connect(pClassWindow, &CQuillonClassWindow::signalClassVisible, pManager,
                     &CClassManager::onClassVisible);
    return pClassWindow;
}
