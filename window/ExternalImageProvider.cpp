#include "ExternalImageProvider.h"

#include "DrawingScale.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QStringList>

#include <future>

namespace
{
QMutex g_preloadMutex;
QHash<QString, std::shared_future<QImage>> g_preloaded;

QImage LoadIfExists(const QString& sPath)
{
    {
        QMutexLocker lock(&g_preloadMutex);
        const auto found = g_preloaded.find(sPath);
        if (found != g_preloaded.end())
        {
            const std::shared_future<QImage> image = found.value();
            g_preloaded.erase(found);
            lock.unlock();
            return image.get();
        }
    }
    if (!QFile::exists(sPath))
    {
        return QImage();
    }
    return QImage(sPath);
}

// A large rendering drawn at the size of the picture it renders: items lay it out at that size,
// the texture keeps every pixel.
class CLargeTextureFactory : public QQuickTextureFactory
{
public:
    CLargeTextureFactory(const QImage& image, const QSize& size) : m_image(image), m_size(size) {}

    QSGTexture* createTexture(QQuickWindow* pWindow) const override
    {
        return pWindow->createTextureFromImage(m_image);
    }
    QSize textureSize() const override { return m_size; }
    int textureByteCount() const override { return int(m_image.sizeInBytes()); }
    QImage image() const override { return m_image; }

private:
    QImage m_image;
    QSize m_size;
};

double ScaleInForce(double dScale)
{
    if (dScale > 0)
    {
        return dScale;
    }
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}
} // namespace

ExternalImageProvider::ExternalImageProvider(double dScale)
    : QQuickImageProvider(ScaleInForce(dScale) > 1.0 ? QQuickImageProvider::Texture
                                                     : QQuickImageProvider::Image),
      m_dScale(ScaleInForce(dScale))
{
}

void ExternalImageProvider::Preload(const QStringList& listIds)
{
    const double dScale = ScaleInForce(0);
    QMutexLocker lock(&g_preloadMutex);
    for (const QString& sId : listIds)
    {
        const QString sPath = DrawingScale::PictureFor(sId, dScale);
        if (!g_preloaded.contains(sPath) && QFile::exists(sPath))
        {
            g_preloaded.insert(sPath,
                               std::async(std::launch::async, [sPath]() { return QImage(sPath); }).share());
        }
    }
}

void ExternalImageProvider::DropPreloaded()
{
    QHash<QString, std::shared_future<QImage>> dropped;
    {
        QMutexLocker lock(&g_preloadMutex);
        dropped.swap(g_preloaded);
    }
    // Each unfinished decoding is waited for as its last future goes.
}

// dScale above 1 reads the twice-as-large rendering of the file where there is one; bLarge
// tells whether it did.
QImage ExternalImageProvider::SelectFrame(const QString& sId, double dScale, bool* pLarge)
{
    *pLarge = false;
    const auto choose = [dScale, pLarge](const QString& sPath)
    {
        const QString sChosen = DrawingScale::PictureFor(sPath, dScale);
        *pLarge = sChosen != sPath;
        return sChosen;
    };
    const auto load = [&choose](const QString& sPath) { return LoadIfExists(choose(sPath)); };
    // A comma in the first character cannot start a frame selector.
    if (sId.indexOf(QLatin1Char(','), 1) < 0)
    {
        return load(sId);
    }
    const int nSlash = sId.lastIndexOf(QLatin1Char('/'));
    const QString sFile = sId.left(nSlash);
    const QStringList listFields = sId.mid(nSlash + 1).split(QLatin1Char(','));
    if (listFields.size() < 2)
    {
        return load(sFile);
    }
    const int nFrames = listFields.at(0).toInt();
    const int nIndex = listFields.at(1).toInt();
    const QImage image = Sheet(choose(sFile));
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
QImage ExternalImageProvider::Sheet(const QString& sPath)
{
    QMutexLocker lock(&m_sheetMutex);
    const auto found = m_sheets.constFind(sPath);
    if (found != m_sheets.constEnd())
    {
        return *found;
    }
    if (m_sheets.isEmpty())
    {
        QMetaObject::invokeMethod(
            this,
            [this]()
            {
                QMutexLocker clearLock(&m_sheetMutex);
                m_sheets.clear();
            },
            Qt::QueuedConnection);
    }
    const QImage image = LoadIfExists(sPath);
    m_sheets.insert(sPath, image);
    return image;
}

QImage ExternalImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    Q_UNUSED(requestedSize)
    bool bLarge = false;
    const QImage image = SelectFrame(id, 1.0, &bLarge);
    if (size)
    {
        *size = image.size();
    }
    return image;
}

QQuickTextureFactory* ExternalImageProvider::requestTexture(const QString& id, QSize* size,
                                                            const QSize& requestedSize)
{
    Q_UNUSED(requestedSize)
    bool bLarge = false;
    const QImage image = SelectFrame(id, m_dScale, &bLarge);
    const QSize logical = bLarge ? QSize(image.width() / 2, image.height() / 2) : image.size();
    if (size)
    {
        *size = logical;
    }
    if (image.isNull())
    {
        return nullptr;
    }
    return new CLargeTextureFactory(image, logical);
}
