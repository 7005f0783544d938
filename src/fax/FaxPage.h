#pragma once

#include "fax/FaxFormat.h"

#include <QImage>

// One page read from a fax file. The image is Format_Mono, index 0 white and 1 black, with
// the page's resolution also in its dots per metre.
struct FaxPage {
    QImage image;
    double xDpi = FaxFormat::HorizontalDpi;
    double yDpi = FaxFormat::HorizontalDpi;

    FaxResolution resolution() const { return FaxFormat::resolutionForDpi(yDpi); }

    // How much taller each row must be drawn for the page to keep its proportions on a
    // square-pixel screen or printer: about 2 for a standard page, 1 for a fine one.
    double rowAspect() const { return yDpi > 0 ? xDpi / yDpi : 1.0; }

    // The page as it looks on paper, in square pixels of xDpi (rows repeated or merged).
    QImage squarePixelImage() const;
};
