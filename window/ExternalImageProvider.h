#pragma once

#include <QObject>
#include <QQuickImageProvider>

// Resolves "image://external/<path>" and "image://external/<path>/<n>,<i>": frame i of an
// n-frame strip, vertical for n > 0 and horizontal for n < 0.
// Where the program is drawn larger than its frame, pictures come as textures from their
// twice-as-large renderings (the name with "@2x" before its extension), sized to the picture itself, so they
// stay sharp.
class ExternalImageProvider : public QObject, public QQuickImageProvider
{
    Q_OBJECT

public:
    // dScale: the drawing scale in force; 0 takes the application's.
    explicit ExternalImageProvider(double dScale = 0);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    double m_dScale;
};
