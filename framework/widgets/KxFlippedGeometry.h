#pragma once

// Geometry given with the origin at the bottom left and y growing upwards (the way the
// window layouts and saved frames of the first version of this framework were written)
// turned into Qt's, with the origin at the top left and y growing downwards. Every such
// conversion of the window kit goes through here.

#include <QRect>
#include <QRectF>
#include <QString>

class QWidget;

namespace kxgeometry {

// A rectangle given from the bottom left of a container of the given height, given from
// the container's top left instead. The conversion is its own inverse.
QRectF flipped(const QRectF &rect, double containerHeight);

// The height of the screen area whose bottom left is the origin of saved frames: the
// primary screen's bottom edge (in Qt's global coordinates). 0 without a screen.
double flippedScreenHeight();

// A window's saved-frame string: "x y w h sx sy sw sh " (integers, bottom-left origin at
// the primary screen): the window's position and size, then the available area of its
// screen. Empty for a null window.
QString savedFrameString(const QWidget *window);

// Moves and resizes the window to the frame of a saved-frame string (the first four
// numbers; the screen numbers are not needed). A frame whose top edge no screen shows is
// moved to the top left of the primary screen and shrunk to fit it. False, and nothing
// changed, when the text holds fewer than four numbers, a size below 1 or a number beyond
// a million.
bool setFrameFromSavedFrameString(QWidget *window, const QString &savedFrame);

}  // namespace kxgeometry
