#pragma once

#include <QCoreApplication>
#include <QQuickWindow>

#include <cstdio>

// Prints "first-frame" once the window has shown its first frame, then ends the run.
inline void QuitAfterFirstFrame(QQuickWindow* pWindow)
{
    QObject::connect(
        pWindow, &QQuickWindow::frameSwapped, pWindow,
        []()
        {
            static bool s_bDone = false;
            if (s_bDone)
            {
                return;
            }
            s_bDone = true;
            std::printf("first-frame\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}
