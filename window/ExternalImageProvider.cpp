#include "ExternalImageProvider.h"

#include "DrawingScale.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QStringList>

#include <functional>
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

// The picture of sId at dScale, its frame cut out where sId names one; sheet decodes a file.
// bLarge tells whether it is the twice-as-large rendering.
QImage PictureOf(const QString& sId, double dScale, bool* pLarge,
                 const std::function<QImage(const QString&)>& sheet)
{
    *pLarge = false;
    const auto choose = [dScale, pLarge](const QString& sPath)
    {
        const QString sChosen = DrawingScale::PictureFor(sPath, dScale);
        *pLarge = sChosen != sPath;
        return sChosen;
    };
    // A comma in the first character cannot start a frame selector.
    if (sId.indexOf(QLatin1Char(','), 1) < 0)
    {
        return LoadIfExists(choose(sId));
    }
    const int nSlash = sId.lastIndexOf(QLatin1Char('/'));
    const QString sFile = sId.left(nSlash);
    const QStringList listFields = sId.mid(nSlash + 1).split(QLatin1Char(','));
    if (listFields.size() < 2)
    {
        return LoadIfExists(choose(sFile));
    }
    const int nFrames = listFields.at(0).toInt();
    const int nIndex = listFields.at(1).toInt();
    const QImage image = sheet(choose(sFile));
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

// At the drawing scale of the frame pictures are handed over as Qt Quick's own image factory
// keeps them (premultiplied, in the shared atlas where they fit); larger renderings are drawn
// at the size of the picture they render, the texture keeping every pixel.
QImage ForTexture(const QImage& image, bool bLarge)
{
    if (bLarge || image.format() == QImage::Format_ARGB32_Premultiplied ||
        image.format() == QImage::Format_RGB32)
    {
        return image;
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Once the picture is a texture its decoded copy is let go: the texture holds the pixels. Asked
// again (another window shows it, or a scene graph is made anew) it is decoded once more and
// then kept, since a picture several windows show would otherwise be decoded for each.
class CPictureTextureFactory : public QQuickTextureFactory
{
public:
    CPictureTextureFactory(const QImage& image, const QString& sId, double dScale, bool bLarge)
        : m_image(ForTexture(image, bLarge)),
          m_size(bLarge ? QSize(image.width() / 2, image.height() / 2) : image.size()),
          m_nBytes(int(m_image.sizeInBytes())), m_sId(sId), m_dScale(dScale), m_bLarge(bLarge)
    {
    }

    QSGTexture* createTexture(QQuickWindow* pWindow) const override
    {
        QImage image;
        {
            QMutexLocker lock(&m_mutex);
            if (m_bKeep && m_image.isNull())
            {
                m_image = Decode();
            }
            image = m_image;
            if (!m_bKeep)
            {
                m_image = QImage();
                m_bKeep = true;
            }
        }
        return pWindow->createTextureFromImage(image, m_bLarge ? QQuickWindow::CreateTextureOptions()
                                                               : QQuickWindow::TextureCanUseAtlas);
    }
    QSize textureSize() const override { return m_size; }
    int textureByteCount() const override { return m_nBytes; }
    QImage image() const override
    {
        {
            QMutexLocker lock(&m_mutex);
            if (!m_image.isNull())
            {
                return m_image;
            }
        }
        return Decode();
    }

private:
    QImage Decode() const
    {
        bool bLarge = false;
        return ForTexture(PictureOf(m_sId, m_dScale, &bLarge, LoadIfExists), m_bLarge);
    }

    mutable QMutex m_mutex;
    mutable QImage m_image;
    mutable bool m_bKeep = false;
    const QSize m_size;
    const int m_nBytes;
    const QString m_sId;
    const double m_dScale;
    const bool m_bLarge;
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
    : QQuickImageProvider(QQuickImageProvider::Texture), m_dScale(ScaleInForce(dScale))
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

QImage ExternalImageProvider::SelectFrame(const QString& sId, double dScale, bool* pLarge)
{
    return PictureOf(sId, dScale, pLarge, [this](const QString& sPath) { return Sheet(sPath); });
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
    return new CPictureTextureFactory(image, id, m_dScale, bLarge);
}
