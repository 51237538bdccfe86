#include "FirstFrame.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

// The peer: the smallest QML program that shows one window.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("qrc:/bench/Minimal.qml")));
    QuitAfterFirstFrame(&view);
    view.show();
    return app.exec();
}
