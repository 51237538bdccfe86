#include "BaseWindow.h"

#include <QBitmap>
#include <QImage>
#include <QRegion>
#include <QResizeEvent>

CBaseWindow::CBaseWindow(QWindow* parent)
    : QQuickView(parent)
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
    const QImage image(sMaskPath);
    if (image.isNull()) {
        return QRegion();
    }
    if (image.hasAlphaChannel()) {
        return QRegion(QBitmap::fromImage(image.createAlphaMask()));
    }
    return QRegion(QBitmap::fromImage(image.convertToFormat(QImage::Format_MonoLSB, Qt::ThresholdDither)));
}

void CBaseWindow::resizeEvent(QResizeEvent* event)
{
    if (!m_sMaskPath.isEmpty()) {
        const QRegion region = MaskRegion(m_sMaskPath);
        if (!region.isEmpty()) {
            setMask(region);
        }
    }
    QQuickView::resizeEvent(event);
}
