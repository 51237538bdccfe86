// A reference for the join and the running lesson: the smallest widget program with the lesson's
// browser view (the same page scheme and the same channel to the client), alone in a 1440 x 810
// window, timing from the navigation to the lesson's page until that page first calls the client
// and until it has loaded (its renderer started as the lesson's first join starts it).
//   bench_minimal_browser FOLDER PAGE [HOLD_SECONDS]
// FOLDER is served to the page as the lesson's unpacked package is. Prints "call MS" at the
// page's first call and "loaded MS" once it has loaded. With HOLD_SECONDS it then also shows a
// minimal QML window, prints "holding", and ends that many seconds later (the peer of a running
// lesson's memory); without, it ends at once.

#include "BrowserView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickView>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: bench_minimal_browser FOLDER PAGE [HOLD_SECONDS]\n");
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CBrowserView::PrepareEnvironment();
    QApplication app(argc, argv);
    const double holdSeconds = argc == 4 ? QString::fromLocal8Bit(argv[3]).toDouble() : -1.0;
    QWidget window;
    window.resize(1440, 810);
    auto* view = new CBrowserView(QString(), &window);
    view->setGeometry(0, 0, 1440, 810);
    view->SetTrustedFolder(QString::fromLocal8Bit(argv[1]));
    window.show();

    QElapsedTimer timer;
    bool bCalled = false;
    bool bLoaded = false;
    std::unique_ptr<QQuickView> qml;
    const auto finishWhenDone = [&]()
    {
        if (!bCalled || !bLoaded)
        {
            return;
        }
        if (holdSeconds < 0)
        {
            QCoreApplication::exit(0);
            return;
        }
        qml = std::make_unique<QQuickView>();
        qml->setColor(QColor(0x33, 0x66, 0x99));
        qml->resize(200, 100);
        qml->show();
        std::printf("holding\n");
        std::fflush(stdout);
        QTimer::singleShot(static_cast<int>(holdSeconds * 1000), &app, []() { QCoreApplication::exit(0); });
    };
    QObject::connect(view, &CBrowserView::signalinvokeMethodNotify, &app,
                     [&](int, int, const QString&, const QVariantList&)
                     {
                         if (bCalled)
                         {
                             return;
                         }
                         bCalled = true;
                         std::printf("call %.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
                         std::fflush(stdout);
                         finishWhenDone();
                     });
    QObject::connect(view->WebView(), &QWebEngineView::loadFinished, &app,
                     [&](bool bOk)
                     {
                         if (bLoaded)
                         {
                             return;
                         }
                         bLoaded = true;
                         std::printf("%s %.3f\n", bOk ? "loaded" : "failed",
                                     static_cast<double>(timer.nsecsElapsed()) / 1e6);
                         std::fflush(stdout);
                         if (!bOk)
                         {
                             QCoreApplication::exit(1);
                             return;
                         }
                         finishWhenDone();
                     });
    const QString page = QString::fromLocal8Bit(argv[2]);
    // Navigates once the window is up, as the lesson window is when its join opens the page.
    QTimer::singleShot(0, view,
                       [view, &timer, page]()
                       {
                           timer.start();
                           view->navigateToUrl(page);
                       });
    return app.exec();
}
