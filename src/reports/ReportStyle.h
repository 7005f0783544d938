#pragma once

#include <QColor>

// What the three reports share of their look.
namespace ReportStyle {

inline const QColor Navy{0, 0, 128};
// One screen pixel at 96 dots per inch, in millimetres: the unit of rule widths and label lines.
inline constexpr double PixelMm = 25.4 / 96.0;
// A4 less 12.7 mm on each side.
inline constexpr double A4BodyWidthMm = 210.0 - 2 * 12.7;

} // namespace ReportStyle
