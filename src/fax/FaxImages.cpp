/*
 * Cuts pictures down to one-bit fax pages in two stages. toFaxPage works out the row count and
 * scales in grey, then passes the result to toFaxBits, which decides black or white and sets the
 * colour table and resolution. A picture already laid out on the fax grid can enter at toFaxBits
 * directly.
 */
#include "fax/FaxImages.h"

#include <QtMath>

namespace FaxImages {

QImage toFaxPage(const QImage &source, FaxResolution resolution) {
    if (source.isNull()) {
        return {};
    }
    // Width over height of one source pixel; Qt's images are square unless told otherwise.
    const double pixelAspect = source.dotsPerMeterX() > 0 && source.dotsPerMeterY() > 0
                                   ? double(source.dotsPerMeterY()) / source.dotsPerMeterX()
                                   : 1.0;
    const double scale = double(FaxFormat::PageWidth) / source.width();
    // A square-pixel 1000 x 1000 picture has scale 1.728 and becomes 1660 rows at fine resolution,
    // 830 at standard.
    const double rows = source.height() * scale / pixelAspect *
                        (FaxFormat::verticalDpi(resolution) / FaxFormat::HorizontalDpi);
    const int height = qBound(1, qRound(rows), FaxFormat::MaxPageRows);

    const bool bilevel = source.depth() == 1;
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    const QImage scaled = grey.scaled(FaxFormat::PageWidth, height, Qt::IgnoreAspectRatio,
                                      bilevel ? Qt::FastTransformation : Qt::SmoothTransformation);
    return toFaxBits(scaled, resolution, bilevel ? Qt::ThresholdDither : Qt::DiffuseDither);
}

QImage toFaxBits(const QImage &page, FaxResolution resolution, Qt::ImageConversionFlags dither) {
    QImage bits = page.convertToFormat(QImage::Format_Mono, dither);
    // Make the colour table the fax convention whatever the conversion chose.
    if (qGray(bits.color(0)) < 128) {
        // Flipping the bits here lets the table set below replace the old one without turning the
        // picture negative.
        bits.invertPixels();
    }
    bits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    bits.setDotsPerMeterX(qRound(FaxFormat::HorizontalDpi / 0.0254));
    bits.setDotsPerMeterY(qRound(FaxFormat::verticalDpi(resolution) / 0.0254));
    return bits;
}

} // namespace FaxImages
