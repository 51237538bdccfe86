#pragma once

// A transparent QML layer over the lesson window. On this platform a layer is a QQuickWidget
// child drawn above the page (a native child window would be drawn opaque), with the same QML
// services every scene window has.

#include "QmlServices.h"

#include <QQuickWidget>
#include <QString>

class QWidget;

class CQmlLayer : public QQuickWidget
{
    Q_OBJECT

public:
    explicit CQmlLayer(QWidget* parent);
    ~CQmlLayer() override;

protected:
    // Title, context property name = this layer, the scene below "qrc:/qml/", full lesson size.
    void Load(const QString& sTitle, const QString& sPropertyName, const QString& sScene);

private:
    CQmlServices m_services;
};
