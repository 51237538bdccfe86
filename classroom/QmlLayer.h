#pragma once

// A transparent QML layer over the lesson window. On this platform a layer is a QQuickWidget
// child drawn above the page (a native child window would be drawn opaque), with the same QML
// services every scene window has.

#include "FrameMap.h"
#include "QmlServices.h"

#include <QObject>
#include <QQuickWidget>
#include <QString>
#include <QTimer>

class QWidget;

// Qt keeps a hidden QQuickWidget's scene graph, its framebuffer and its GL context; with software GL
// that is some 20 MB for a full-window layer, held for as long as it stays hidden. A while after the
// widget hides, this lets go of all three; its next showing makes them anew and draws the same.
class CHiddenSceneRelease : public QObject
{
    Q_OBJECT

public:
    // Owned by the widget.
    explicit CHiddenSceneRelease(QQuickWidget* pWidget);

    // Frees them now if the widget is hidden and holds them.
    void Release();
    void SetDelay(int nMs) { m_timer.setInterval(nMs); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QQuickWidget* m_pWidget;
    QTimer m_timer;
};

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
