#include "FrameMap.h"

#include "DrawingScale.h"

#include <algorithm>

CFrameMap::CFrameMap(double shrink) : m_dShrink(shrink > 0 && shrink < 1.0 ? shrink : 1.0) {}

int CFrameMap::ToWindow(int frameLength) const
{
    return qRound(frameLength * m_dShrink);
}

QPoint CFrameMap::ToWindow(const QPoint& frame) const
{
    return QPoint(ToWindow(frame.x()), ToWindow(frame.y()));
}

QSize CFrameMap::ToWindow(const QSize& frame) const
{
    return DrawingScale::Shrunk(frame, m_dShrink);
}

QRect CFrameMap::ToWindow(const QRect& frame) const
{
    const int left = ToWindow(frame.x());
    const int top = ToWindow(frame.y());
    return QRect(left, top, ToWindow(frame.x() + frame.width()) - left,
                 ToWindow(frame.y() + frame.height()) - top);
}

QPoint CFrameMap::ToFrame(const QPoint& window) const
{
    return QPoint(qRound(window.x() / m_dShrink), qRound(window.y() / m_dShrink));
}

QRect CFrameMap::WindowRect() const
{
    return QRect(QPoint(0, 0), ToWindow(QSize(DrawingScale::kFrameWidth, DrawingScale::kFrameHeight)));
}

double CFrameMap::PageZoom() const
{
    if (m_dShrink == 1.0)
    {
        return 1.0;
    }
    // The window is the frame rounded to pixels; a hair below its ratio keeps the page's
    // measure, which the browser rounds down, from falling short of the frame.
    const QRect window = WindowRect();
    const double fit = std::min(double(window.width()) / DrawingScale::kFrameWidth,
                                double(window.height()) / DrawingScale::kFrameHeight);
    return fit * (1.0 - 1e-5);
}
