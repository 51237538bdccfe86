#include "CrashHandler.h"
#include "DrawingScale.h"
#include "FontConfig.h"
#include "GlShareContext.h"
#include "GlWarmUp.h"
#include "LogQt.h"
#include "QuillonApp.h"
#include "QuillonMainWindow.h"

#include <QDir>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Service calls run on the global pool. Against a service that has gone silent a call waits
// for its time limit (a minute), and destroying the application would wait for it too.
const int kExitGraceMs = 2000;
} // namespace

int main(int argc, char** argv)
{
    GlWarmUp::Start();
    InstallCrashHandler();
    // The arguments as given, for a start at another drawing scale (the application object
    // takes its own options out of argv).
    std::vector<char*> arguments(argv, argv + argc + 1);

    // The QML layers hosted in QQuickWidget and the browser view share GL contexts; Qt only
    // accepts this before the application object exists. The browser itself comes with the
    // lesson module, which registers the lesson pages' scheme before the first browser view.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    GlShareContext::Reserve();

    // One drawing scale for the whole program, holding the desktop's density too (Qt's global
    // scale where it grows, the scenes' own shrink where the screen is smaller than the frame):
    // the platform's own density scaling stays off, and so does its font density, since the
    // scenes are laid out in pixels of their frame.
    const double ratio = DrawingScale::PrepareEnvironment();
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);
    // The scenes' text glyph caches grow through a copy in memory. Grown on the GPU, each cache
    // draws its old texture into the new one with a program of its own, which software GL
    // compiles anew for every cache: most of the sign-in screen's first frame. Same glyphs.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_GLYPH_CACHE_WORKAROUND"))
    {
        qputenv("QT_ENABLE_GLYPH_CACHE_WORKAROUND", "1");
    }
    // The scene graph sizes its picture atlas from the window (2048 x 1024 for the frame), and
    // software GL holds all of it in the process, 8 MB. The sign-in view's small pictures need
    // a quarter of that; pictures that do not fit get textures of their own, drawn the same.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT"))
    {
        qputenv("QSG_ATLAS_WIDTH", "1024");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }

    CQuillonApp app(argc, argv);
    DrawingScale::ApplyForPrimaryScreen(ratio, arguments.data());
    CQuillonMainWindow::PreloadSignInPictures();
    // After the picture threads are started: starting a thread waits while the driver loads.
    GlShareContext::StartMaking();

    const QString fontDir = QCoreApplication::applicationDirPath() + QStringLiteral("/font/");
    CFontConfig::RegisterFontFile(
        QDir::toNativeSeparators(QDir(fontDir).filePath(QStringLiteral("SourceHanSans-Medium.otf"))));

    QCoreApplication::setApplicationName(QStringLiteral("VantorStudent"));

    app.init();
    QLOG(2) << "main: drawing scale"
            << "\nScale" << app.devicePixelRatio() << "\nShrink" << DrawingScale::SceneShrink();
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
