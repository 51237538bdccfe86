#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QRect>
#include <QString>

class QWidget;
class QWindow;

// The one scale at which every window of the program is drawn. Windows, scenes, tiles and the
// lesson page keep their coordinates in the 1440 x 810 frame; only the drawing grows or shrinks.
namespace DrawingScale
{
constexpr int kFrameWidth = 1440;
constexpr int kFrameHeight = 810;

// availableWidth x availableHeight: the primary screen's free area in device pixels;
// ratio: the pixel density the desktop asks for (1 at 96 dots per inch). Below the frame the
// program shrinks to fit whole; on a large screen it grows by whole steps, or to the density's
// ratio, as far as the screen holds it.
double Choose(int availableWidth, int availableHeight, double ratio);

// Top-left corner of a window of the given size centred in the available area. A window larger
// than the area keeps its top edge and its right edge (its close button) inside it.
QPoint Centred(const QRect& available, const QSize& size);

// The pixel density the desktop asks for, from the "Xft.dpi" line of the X resources text
// (dots per inch / 96); 1 without a usable line.
double RatioFromResources(const QByteArray& resources);

// The same, read from the display the program starts on; 1 without one.
double DesktopRatio();

// Before the application object: the platform's own scales stay off where the program chooses
// its scale (no QT_SCALE_FACTOR given), and text keeps the frame's density (QT_FONT_DPI 96
// unless given), since the chosen scale holds the desktop's density. Returns that density.
double PrepareEnvironment();

// Chooses the scale for the primary screen of the application object that exists (its
// platform density scaling off, so it measures device pixels). A larger scale starts the
// program again with it in QT_SCALE_FACTOR (Qt takes a global scale only before its
// application object exists; one set in the environment is kept as given). A smaller one
// becomes the scenes' shrink (below), since Qt 5 does not draw widget windows right under a
// global scale below 1. argv: the arguments as main received them.
void ApplyForPrimaryScreen(double ratio, char** argv);

// The shrink of every QML window's scene where the screen is smaller than the frame: the
// scene keeps its 1440 x 810 frame and is drawn smaller; 1 otherwise.
double SceneShrink();
void SetSceneShrink(double shrink);

// A size of the frame as the shrunk window has it.
QSize Shrunk(const QSize& size, double shrink);

// The twice-as-large rendering of a picture (beside it, "@2x" before its extension) where the
// drawing is grown and it exists; the picture itself otherwise.
QString PictureFor(const QString& sPath, double scale);

// The picture as a pixmap of its own size in the widget's pixels, read from the larger rendering
// where PictureFor chooses it.
QPixmap Pixmap(const QString& sPath, double scale);

// The picture stretched to size (aspect ignored, smooth), with every device pixel of the scale.
QPixmap StretchedPixmap(const QString& sPath, const QSize& size, double scale);
} // namespace DrawingScale
