#include "ExternalImageProvider.h"

#include <QFile>
#include <QImage>
#include <QStringList>

namespace
{
QImage LoadIfExists(const QString& sPath)
{
    if (!QFile::exists(sPath))
    {
        return QImage();
    }
    return QImage(sPath);
}

QImage SelectFrame(const QString& sId)
{
    // A comma in the first character cannot start a frame selector.
    if (sId.indexOf(QLatin1Char(','), 1) < 0)
    {
        return LoadIfExists(sId);
    }
    const int nSlash = sId.lastIndexOf(QLatin1Char('/'));
    const QString sFile = sId.left(nSlash);
    const QStringList listFields = sId.mid(nSlash + 1).split(QLatin1Char(','));
    if (listFields.size() < 2)
    {
        return LoadIfExists(sFile);
    }
    const int nFrames = listFields.at(0).toInt();
    const int nIndex = listFields.at(1).toInt();
    const QImage image = LoadIfExists(sFile);
    if (image.isNull() || nFrames == 0)
    {
        return QImage();
    }
    const int nWidth = image.width();
    const int nHeight = image.height();
    if (nFrames > 0)
    {
        return image.copy(0, nIndex * nHeight / nFrames, nWidth, nHeight / nFrames);
    }
    const int nCount = -nFrames;
    return image.copy(nWidth * nIndex / nCount, 0, nWidth / nCount, nHeight);
}
} // namespace

ExternalImageProvider::ExternalImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ExternalImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    Q_UNUSED(requestedSize)
    const QImage image = SelectFrame(id);
    if (size)
    {
        *size = image.size();
    }
    return image;
}
