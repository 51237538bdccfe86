#include "CrashHandler.h"
#include "QuillonApp.h"

#include <QDir>
#include <QFontDatabase>

int main(int argc, char** argv)
{
    InstallCrashHandler();

    // The QML layers hosted in QQuickWidget and the browser view share GL contexts; Qt only
    // accepts this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);

    CQuillonApp app(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);

    const QString fontDir = QCoreApplication::applicationDirPath() + QStringLiteral("/font/");
    QFontDatabase::addApplicationFont(
        QDir::toNativeSeparators(QDir(fontDir).filePath(QStringLiteral("SourceHanSans-Medium.otf"))));

    QCoreApplication::setApplicationName(QStringLiteral("VantorStudent"));

    app.init();
    return app.exec();
}
