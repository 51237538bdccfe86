#pragma once

// A transparent QML layer over the lesson window. On this platform a layer is a QQuickWidget
// child drawn above the page (a native child window would be drawn opaque), with the same QML
// services every scene window has.

#include "FrameMap.h"
#include "HiddenSceneRelease.h"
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

    CHiddenSceneRelease* SceneRelease() const { return m_pRelease; }

protected:
    // Title, context property name = this layer, the scene below "qrc:/qml/", over the whole
    // lesson window; the scene keeps the frame's size and is drawn at the window's shrink.
    void Load(const QString& sTitle, const QString& sPropertyName, const QString& sScene,
              const CFrameMap& frameMap);
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The scene at the frame's size: the layer always covers the whole window.
    void FitSceneToFrame();

    CQmlServices m_services;
    CHiddenSceneRelease* m_pRelease = nullptr;
    double m_dShrink = 1.0;
};
