#pragma once

// The fax document format: TIFF class F pages, as a fax receiver stores them.

enum class FaxResolution {
    Standard, // 204 x 98 dpi
    Fine,     // 204 x 196 dpi
};

enum class FaxCompression {
    T4OneD, // CCITT Group 3, modified Huffman: every row coded on its own
    T4TwoD, // CCITT Group 3, modified READ: rows coded against the row above
};

namespace FaxFormat {

// A4 width at 204 dpi, the width every Group 3 machine sends.
inline constexpr int PageWidth = 1728;
inline constexpr int RowBytes = PageWidth / 8;
inline constexpr double HorizontalDpi = 204.0;

// A page longer than this is refused: over four metres at fine resolution, far beyond any
// real page, and it bounds what a runaway receiver or a hostile file can make us allocate.
inline constexpr int MaxPageRows = 32768;

constexpr double verticalDpi(FaxResolution resolution) {
    return resolution == FaxResolution::Fine ? 196.0 : 98.0;
}

// The resolution a page read from a file is nearest to.
constexpr FaxResolution resolutionForDpi(double yDpi) {
    return yDpi < 147.0 ? FaxResolution::Standard : FaxResolution::Fine;
}

// Rows of a full A4 page (297 mm) at the given resolution.
constexpr int a4Rows(FaxResolution resolution) {
    return resolution == FaxResolution::Fine ? 2292 : 1146;
}

} // namespace FaxFormat
