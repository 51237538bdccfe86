// A reference for the join: the smallest widget program with a browser view, timing from the
// navigation to the lesson's page until that page has loaded (its renderer started as the
// lesson's first join starts it).
//   bench_minimal_browser PAGE
// Prints "loaded MS" once the page has loaded, then ends.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: bench_minimal_browser PAGE\n");
        return 2;
    }
    // As the lesson's browser view runs as root here.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    view.resize(1440, 810);
    view.show();
    QElapsedTimer timer;
    QObject::connect(&view, &QWebEngineView::loadFinished, &app,
                     [&timer](bool bOk)
                     {
                         std::printf("%s %.3f\n", bOk ? "loaded" : "failed",
                                     static_cast<double>(timer.nsecsElapsed()) / 1e6);
                         std::fflush(stdout);
                         QCoreApplication::exit(bOk ? 0 : 1);
                     });
    const QUrl page = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    // Navigates once the window is up, as the lesson window is when its join opens the page.
    QTimer::singleShot(0, &view,
                       [&view, &timer, page]()
                       {
                           timer.start();
                           view.setUrl(page);
                       });
    return app.exec();
}
