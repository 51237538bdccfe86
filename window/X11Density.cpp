/*
 * Derives a scale from the desktop's Xft.dpi and the primary screen's free area, then either
 * shrinks the scene or restarts the program under QT_SCALE_FACTOR. PrepareEnvironment belongs
 * before the QGuiApplication is built, as Qt reads these variables at startup;
 * ApplyForPrimaryScreen needs that application to exist.
 */
#include "DrawingScale.h"
#include "Platform.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QScreen>

#include <X11/Xlib.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
const char kScaleVariable[] = "QT_SCALE_FACTOR";
} // namespace

namespace DrawingScale
{
// The first usable line wins: "Xft.dpi: 144" gives 144 / 96 = 1.5. An unparsable, non-finite or
// non-positive value is skipped and the search goes on.
double RatioFromResources(const QByteArray& resources)
{
    for (const QByteArray& line : resources.split('\n'))
    {
        const int nColon = line.indexOf(':');
        if (nColon < 0 || line.left(nColon).trimmed() != "Xft.dpi")
        {
            continue;
        }
        bool bOk = false;
        const double dpi = line.mid(nColon + 1).trimmed().toDouble(&bOk);
        if (bOk && std::isfinite(dpi) && dpi > 0)
        {
            return dpi / 96.0;
        }
    }
    return 1.0;
}

double DesktopRatio()
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
    {
        return 1.0;
    }
    // The string belongs to the display connection, so it is parsed before the connection closes.
    const char* szResources = XResourceManagerString(display.get());
    return szResources ? RatioFromResources(QByteArray(szResources)) : 1.0;
}

double PrepareEnvironment()
{
    if (!qEnvironmentVariableIsSet(kScaleVariable))
    {
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
    }
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
    {
        qputenv("QT_FONT_DPI", "96");
    }
    return DesktopRatio();
}

void ApplyForPrimaryScreen(double ratio, char** argv)
{
    // Also ends the restart cycle: the restarted program finds the variable set and stops here.
    if (qEnvironmentVariableIsSet(kScaleVariable))
    {
        return;
    }
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
    {
        return;
    }
    const QRect available = pScreen->availableGeometry();
    const double scale = Choose(available.width(), available.height(), ratio);
    if (scale < 1.0)
    {
        SetSceneShrink(scale);
        return;
    }
    if (scale == 1.0)
    {
        return;
    }
    qputenv(kScaleVariable, QByteArray::number(scale, 'g', 6));
    const std::string program = Platform::ProgramPath();
    // Passes on the current environment, including the new factor, and returns only on failure.
    execv(program.c_str(), argv);
    // Not started again: this process goes on unscaled, and so do the ones it starts.
    qunsetenv(kScaleVariable);
}
} // namespace DrawingScale
