#include "BrowserView.h"
#include "CrashHandler.h"
#include "QuillonApp.h"

#include <QDir>
#include <QFontDatabase>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace
{
// Service calls run on the global pool. Against a service that has gone silent a call waits
// for its time limit (a minute), and destroying the application would wait for it too.
const int kExitGraceMs = 2000;
} // namespace

int main(int argc, char** argv)
{
    InstallCrashHandler();

    // The QML layers hosted in QQuickWidget and the browser view share GL contexts; Qt only
    // accepts this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    // The lesson pages' scheme exists only if registered before the application object.
    CBrowserView::PrepareEnvironment();

    CQuillonApp app(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);

    const QString fontDir = QCoreApplication::applicationDirPath() + QStringLiteral("/font/");
    QFontDatabase::addApplicationFont(
        QDir::toNativeSeparators(QDir(fontDir).filePath(QStringLiteral("SourceHanSans-Medium.otf"))));

    QCoreApplication::setApplicationName(QStringLiteral("VantorStudent"));

    app.init();
    const int code = app.exec();
    if (!QThreadPool::globalInstance()->waitForDone(kExitGraceMs))
    {
        // The windows are gone and a call's late answer has no one to go to: end now. The log
        // and the store are written whole as they go, so nothing is left half-done on disk.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
