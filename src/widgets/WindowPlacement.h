#pragma once

class QWidget;

// Where windows open: whole on the screen they open on, frames placed rather than client areas.
namespace WindowPlacement {

// Centres `window` (its frame) on the screen that `reference` is on, or the primary screen.
void centreOnScreen(QWidget &window, const QWidget *reference);
// Moves and, if it must, shrinks `window` so its frame lies whole within the available area
// of its screen.
void keepOnScreen(QWidget &window);

} // namespace WindowPlacement
