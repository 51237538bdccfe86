#pragma once

// The lesson window's one conversion between the 1440 x 810 frame, in which the page, the class
// state and the service place everything, and the window's own pixels, which are the frame times
// the shrink where the screen is smaller than the frame (see DrawingScale::SceneShrink).

#include <QPoint>
#include <QRect>
#include <QSize>

class CFrameMap
{
public:
    // shrink outside (0, 1) draws the frame as it is.
    explicit CFrameMap(double shrink);

    double Shrink() const { return m_dShrink; }
    int ToWindow(int frameLength) const;
    QPoint ToWindow(const QPoint& frame) const;
    QSize ToWindow(const QSize& frame) const;
    // Each edge rounded: what lies inside the frame or side by side in it does so in the window.
    QRect ToWindow(const QRect& frame) const;
    QPoint ToFrame(const QPoint& window) const;
    // The browser's zoom for a page laid out in the frame over the whole window: the page still
    // measures the frame's size (its window.innerWidth is 1440, not a pixel less), drawn whole.
    double PageZoom() const;
    // The whole window, from (0, 0).
    QRect WindowRect() const;

private:
    double m_dShrink;
};
