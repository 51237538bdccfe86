/*
 * Shows a QML scene in a frameless window, shrinking it on small screens and optionally shaping
 * the window from a mask image. The shrink factor is fixed at construction and used for the
 * content scale, window size, scene size and mask alike. The mask is built only in resizeEvent, so
 * a path set later takes effect at the next resize.
 */
#include "BaseWindow.h"

#include "DrawingScale.h"

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QRegion>
#include <QResizeEvent>

CBaseWindow::CBaseWindow(QWindow* parent) : QQuickView(parent), m_dShrink(DrawingScale::SceneShrink())
{
    setResizeMode(QQuickView::SizeRootObjectToView);
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    m_services.Install(engine(), rootContext());
    if (m_dShrink < 1.0)
    {
        // Scaling from the top left keeps the scene's origin at the window's corner; the default
        // origin is the item's centre.
        contentItem()->setTransformOrigin(QQuickItem::TopLeft);
        contentItem()->setScale(m_dShrink);
    }
}

void CBaseWindow::ApplySceneShrink()
{
    if (m_dShrink < 1.0)
    {
        // Works on the current size, so a second call would shrink the window again.
        resize(DrawingScale::Shrunk(size(), m_dShrink));
    }
}

void CBaseWindow::FitSceneToView()
{
    QQuickItem* pRoot = rootObject();
    if (m_dShrink < 1.0 && pRoot && resizeMode() == QQuickView::SizeRootObjectToView)
    {
        // Dividing undoes the content scale: at 0.5, a window of 800 by 600 gives the root 1600 by
        // 1200, which fills the window exactly once drawn.
        pRoot->setSize(QSizeF(width() / m_dShrink, height() / m_dShrink));
    }
}

CBaseWindow::~CBaseWindow()
{
    m_sMaskPath.clear();
}

QUrl CBaseWindow::SceneUrl(const QString& sFileName)
{
    return QUrl(QStringLiteral("qrc:/qml/") + sFileName);
}

QRegion CBaseWindow::MaskRegion(const QString& sMaskPath, double shrink)
{
    QImage image = QImage(sMaskPath).convertToFormat(QImage::Format_ARGB32);
    if (!image.isNull() && shrink < 1.0)
    {
        image = image.scaled(DrawingScale::Shrunk(image.size(), shrink), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    if (image.isNull())
    {
        return QRegion();
    }
    // Set pixels are the dark, opaque ones, as a bitmap would read them.
    QImage bits(image.size(), QImage::Format_MonoLSB);
    bits.setColor(0, QColor(Qt::white).rgb());
    bits.setColor(1, QColor(Qt::black).rgb());
    bits.fill(0);
    for (int y = 0; y < image.height(); ++y)
    {
        const QRgb* pLine = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* pBits = bits.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
        {
            if (qAlpha(pLine[x]) >= 128 && qGray(pLine[x]) < 128)
            {
                // MonoLSB puts the leftmost pixel in the lowest bit: x = 10 sets bit 2 of byte 1.
                pBits[x >> 3] |= static_cast<uchar>(1u << (x & 7));
            }
        }
    }
    return QRegion(QBitmap::fromImage(bits));
}

void CBaseWindow::resizeEvent(QResizeEvent* event)
{
    if (!m_sMaskPath.isEmpty())
    {
        const QRegion region = MaskRegion(m_sMaskPath, m_dShrink);
        // An unreadable or fully blank image gives an empty region, and the window then keeps the
        // mask it had.
        if (!region.isEmpty())
        {
            setMask(region);
        }
    }
    // The base class sizes the root to the window first; FitSceneToView must follow, or its larger
    // size would be overwritten.
    QQuickView::resizeEvent(event);
    FitSceneToView();
}
