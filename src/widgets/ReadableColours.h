#pragma once

#include <QColor>
#include <QIcon>

class QPalette;

// Colours and pictures that stay readable on the desktop's palette, light or dark: a window
// keeps its designed colour (the navy line number, the teal dock site) where it stands out
// from the background, and takes the palette's own text colour where it would not.
namespace ReadableColours {

// The contrast ratio of two colours (1 to 21, as the web's accessibility guidelines count it).
double contrast(const QColor &a, const QColor &b);

// `designed` when it contrasts with the palette's window colour by 3 or more; otherwise the
// palette's link colour, or its window text colour when that contrasts better.
QColor onWindow(const QColor &designed, const QPalette &palette);

// A one-colour picture (the style's media buttons are black) redrawn in the palette's button
// text colour when it would hardly show on the button; other icons as they are.
QIcon forButton(const QIcon &icon, const QPalette &palette, int size = 16);

} // namespace ReadableColours
