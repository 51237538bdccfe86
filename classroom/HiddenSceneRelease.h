#pragma once

#include <QObject>
#include <QTimer>

class QEvent;
class QQuickWidget;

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
