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
    const double rows = source.height() * scale / pixelAspect *
                        (FaxFormat::verticalDpi(resolution) / FaxFormat::HorizontalDpi);
    const int height = qBound(1, qRound(rows), FaxFormat::MaxPageRows);

    const bool bilevel = source.depth() == 1;
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    const QImage scaled = grey.scaled(FaxFormat::PageWidth, height, Qt::IgnoreAspectRatio,
                                      bilevel ? Qt::FastTransformation : Qt::SmoothTransformation);
    QImage page = scaled.convertToFormat(QImage::Format_Mono,
                                         bilevel ? Qt::ThresholdDither : Qt::DiffuseDither);
    if (qGray(page.color(0)) < 128) {
        page.invertPixels();
    }
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.setDotsPerMeterX(qRound(FaxFormat::HorizontalDpi / 0.0254));
    page.setDotsPerMeterY(qRound(FaxFormat::verticalDpi(resolution) / 0.0254));
    return page;
}

} // namespace FaxImages
