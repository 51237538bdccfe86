/*
 * Works out how large the program is drawn and picks the picture files that suit that scale.
 * Choose turns the screen's free area and the desktop's density into one factor. The pixmap
 * functions take such a factor and both ask PictureFor for the file, so they agree on which
 * rendering is used. The one piece of state is the shrink, a plain global without a lock, held
 * above 0 and at most 1.
 */
#include "DrawingScale.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace
{
double g_dSceneShrink = 1.0;
} // namespace

namespace DrawingScale
{
double SceneShrink()
{
    return g_dSceneShrink;
}

void SetSceneShrink(double shrink)
{
    // NaN fails the comparisons, so it ends as 1.0 like zero, negative values and anything from 1
    // up.
    g_dSceneShrink = shrink > 0 && shrink < 1.0 ? shrink : 1.0;
}

QSize Shrunk(const QSize& size, double shrink)
{
    return QSize(qRound(size.width() * shrink), qRound(size.height() * shrink));
}

double Choose(int availableWidth, int availableHeight, double ratio)
{
    if (availableWidth <= 0 || availableHeight <= 0)
    {
        return 1.0;
    }
    // The tighter side decides: 2560 x 1400 gives min(1.777, 1.728), so 1.728.
    const double fit = std::min(double(availableWidth) / kFrameWidth, double(availableHeight) / kFrameHeight);
    // Thousandths, rounded down: the window's device size must not round past the screen.
    const double fitDown = std::floor(fit * 1000.0) / 1000.0;
    if (fit < 1.0)
    {
        return fitDown;
    }
    // At a fit of 1.728 a ratio of 1.5 is taken as it is, while 2.0 is cut to 1.728. A 3840 x 2160
    // area fits 2.666 times, so even ratio 1 grows to 2.
    const double wanted = std::max({1.0, std::isfinite(ratio) ? ratio : 1.0, std::floor(fit)});
    return std::min(wanted, fitDown);
}

QPoint Centred(const QRect& available, const QSize& size)
{
    // Too wide, the window keeps its right edge, where its close button is; too high, its top.
    const int x = size.width() > available.width() ? available.x() + available.width() - size.width()
                                                   : available.x() + (available.width() - size.width()) / 2;
    const int y = available.y() + std::max(0, (available.height() - size.height()) / 2);
    return QPoint(x, y);
}

QString PictureFor(const QString& sPath, double scale)
{
    if (scale <= 1.0)
    {
        return sPath;
    }
    const int nDot = sPath.lastIndexOf(QLatin1Char('.'));
    const int nSlash = sPath.lastIndexOf(QLatin1Char('/'));
    // The dot must follow at least one character of the file name: "a.b/c" and "a/.c" have no
    // extension here, nor has a path without a dot.
    if (nDot <= nSlash + 1)
    {
        return sPath;
    }
    const QString sLarge = sPath.left(nDot) + QStringLiteral("@2x") + sPath.mid(nDot);
    return QFile::exists(sLarge) ? sLarge : sPath;
}

QPixmap Pixmap(const QString& sPath, double scale)
{
    const QString sChosen = PictureFor(sPath, scale);
    QPixmap pixmap(sChosen);
    if (sChosen != sPath)
    {
        pixmap.setDevicePixelRatio(2.0);
    }
    return pixmap;
}

QPixmap StretchedPixmap(const QString& sPath, const QSize& size, double scale)
{
    const QPixmap source(PictureFor(sPath, scale));
    const double ratio = std::max(1.0, scale);
    if (source.isNull() || size.isEmpty())
    {
        return QPixmap();
    }
    // A size of 100 x 40 at 1.5 becomes 150 x 60 real pixels, which the ratio set next lays out as
    // 100 x 40 again.
    QPixmap pixmap = source.scaled(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
} // namespace DrawingScale
