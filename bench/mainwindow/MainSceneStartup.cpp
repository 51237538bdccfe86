#include "FirstFrame.h"
#include "QuillonMainWindow.h"
#include "QuillonUpdateWindow.h"

#include <QApplication>

// The program's window start-up: the version check, then the main window with its managers,
// the service object and the main scene, up to the scene's first frame.
int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    auto* pUpdateCheck = new CUpdateCheck();
    if (pUpdateCheck->Run())
    {
        return 1;
    }
    auto* pMainWindow = new CQuillonMainWindow();
    QuitAfterFirstFrame(pMainWindow);
    pMainWindow->init();
    const int nResult = app.exec();
    // Windows live until the process ends, as in the program.
    std::fflush(stdout);
    std::_Exit(nResult);
}
