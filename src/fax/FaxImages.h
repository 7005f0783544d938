#pragma once

#include "fax/FaxFormat.h"

#include <QImage>

namespace FaxImages {

// Any picture made ready to be sent as a fax page: scaled to 1728 pixels across, rows
// stretched or squeezed for `resolution` (the source's own dots per metre give its pixel
// shape), and cut to black and white, Format_Mono with index 0 white. One-bit sources are
// thresholded, others dithered so that grey areas stay grey to the eye. A null image stays
// null.
QImage toFaxPage(const QImage &source, FaxResolution resolution);

// A picture already 1728 pixels across and laid out for `resolution`, cut to black and white
// with `dither` and given the fax colour table (index 0 white) and dots per metre.
QImage toFaxBits(const QImage &page, FaxResolution resolution, Qt::ImageConversionFlags dither);

} // namespace FaxImages
