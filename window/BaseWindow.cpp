#include "BaseWindow.h"

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <QRegion>
#include <QResizeEvent>

CBaseWindow::CBaseWindow(QWindow* parent) : QQuickView(parent)
{
    setResizeMode(QQuickView::SizeRootObjectToView);
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    m_services.Install(engine(), rootContext());
}

CBaseWindow::~CBaseWindow()
{
    m_sMaskPath.clear();
}

QUrl CBaseWindow::SceneUrl(const QString& sFileName)
{
    return QUrl(QStringLiteral("qrc:/qml/") + sFileName);
}

QRegion CBaseWindow::MaskRegion(const QString& sMaskPath)
{
    const QImage image = QImage(sMaskPath).convertToFormat(QImage::Format_ARGB32);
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
        const QRegion region = MaskRegion(m_sMaskPath);
        if (!region.isEmpty())
        {
            setMask(region);
        }
    }
    QQuickView::resizeEvent(event);
}
