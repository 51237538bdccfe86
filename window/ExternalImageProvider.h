#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>

// Resolves "image://external/<path>" and "image://external/<path>/<n>,<i>": frame i of an
// n-frame strip, vertical for n > 0 and horizontal for n < 0.
// Pictures come as textures whose decoded copy is let go once the texture is made. Where the
// program is drawn larger than its frame, they come from their twice-as-large renderings (the
// name with "@2x" before its extension), sized to the picture itself, so they stay sharp.
class ExternalImageProvider : public QObject, public QQuickImageProvider
{
    Q_OBJECT

public:
    // dScale: the drawing scale in force; 0 takes the application's.
    explicit ExternalImageProvider(double dScale = 0);

    // Starts decoding these pictures (as the scenes name them, ":Res/<file>") each on a thread
    // of its own, so that the scene made next finds them decoded instead of decoding them one
    // by one; each is handed out once. DropPreloaded lets go of those no scene took.
    static void Preload(const QStringList& listIds);
    static void DropPreloaded();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    // The picture of sId at dScale, its frame cut out where sId names one; frames of one sheet
    // share its decoding.
    QImage SelectFrame(const QString& sId, double dScale, bool* pLarge);
    // The frames of one sheet are asked for one after another while a scene is made: the sheet
    // is decoded once for all of them and let go when the event loop next turns.
    QImage Sheet(const QString& sPath);

    double m_dScale;
    QMutex m_sheetMutex;
    QHash<QString, QImage> m_sheets;
};
