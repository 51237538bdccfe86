#pragma once

#include <QObject>
#include <QQuickImageProvider>

// Resolves "image://external/<path>" and "image://external/<path>/<n>,<i>": frame i of an
// n-frame strip, vertical for n > 0 and horizontal for n < 0.
class ExternalImageProvider : public QObject, public QQuickImageProvider
{
    Q_OBJECT

public:
    ExternalImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
