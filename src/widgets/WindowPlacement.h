#pragma once

#include <QPoint>

class QWidget;

// Where windows open: whole on the screen they open on, frames placed rather than client areas.
namespace WindowPlacement {

// Centres `window` (its frame) on the screen that `reference` is on, or the primary screen.
void centreOnScreen(QWidget &window, const QWidget *reference);
// Moves and, if it must, shrinks `window` so its frame lies whole within the available area
// of its screen.
void keepOnScreen(QWidget &window);
// For a window just shown: once the window manager has told its frame (it does so a moment
// after the window appears), puts the frame's top-left corner at `frameTopLeft` and keeps the
// window on the screen. Before that, a position places only the client area, and the title bar
// would sit above it.
void placeFrameWhenKnown(QWidget &window, const QPoint &frameTopLeft);

} // namespace WindowPlacement
