#include "fax/FaxDocument.h"

#include "fax/FaxError.h"
#include "fax/TiffFile.h"

#include <QFileInfo>

#include <cstring>
#include <stdexcept>

namespace {

// Wide enough for an A3 page at the finest fax resolution.
constexpr uint32_t MaxPageWidth = 4864;
// Every page is decoded on opening; this bounds what one file can make us hold.
constexpr qsizetype MaxDecodedBytes = qsizetype(512) * 1024 * 1024;

double dotsPerInch(TIFF *tiff, ttag_t tag, uint16_t unit, double fallback) {
    float value = 0;
    if (!TIFFGetField(tiff, tag, &value) || !(value > 0)) {
        return fallback;
    }
    return unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
}

FaxPage readPage(TiffFile &file, int index) {
    TIFF *tiff = file.get();
    const QString where = QStringLiteral("page %1").arg(index + 1);
    auto fail = [&](const QString &reason) -> FaxPage {
        throw FaxError(file.path(), where + QStringLiteral(": ") + reason);
    };

    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);

    if (bitsPerSample != 1 || samplesPerPixel != 1 ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)) {
        return fail(QStringLiteral("not a black-and-white fax page"));
    }
    if (TIFFIsTiled(tiff)) {
        return fail(QStringLiteral("a tiled image, not a fax page"));
    }
    if (width == 0 || height == 0 || width > MaxPageWidth ||
        height > uint32_t(FaxFormat::MaxPageRows)) {
        return fail(QStringLiteral("page size %1 x %2 is not a fax page").arg(width).arg(height));
    }
    if (TIFFScanlineSize(tiff) != tmsize_t((width + 7) / 8)) {
        return fail(QStringLiteral("unexpected row layout"));
    }

    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    FaxPage page;
    page.xDpi = dotsPerInch(tiff, TIFFTAG_XRESOLUTION, unit, FaxFormat::HorizontalDpi);
    // Without a vertical resolution the pixels are taken to be square.
    page.yDpi = dotsPerInch(tiff, TIFFTAG_YRESOLUTION, unit, page.xDpi);

    QImage image(int(width), int(height), QImage::Format_Mono);
    if (image.isNull()) {
        return fail(QStringLiteral("not enough memory for the page"));
    }
    // libtiff hands rows over most significant bit first; a set bit is black when the page is
    // "min is white", as fax pages are.
    const bool setBitIsBlack = photometric == PHOTOMETRIC_MINISWHITE;
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int rowBytes = int((width + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
        uchar *line = image.scanLine(int(y));
        if (TIFFReadScanline(tiff, line, y, 0) < 0 || file.hasErrors()) {
            return fail(file.errorText(QStringLiteral("damaged at row %1").arg(y + 1)));
        }
        if (!setBitIsBlack) {
            for (int i = 0; i < rowBytes; ++i) {
                line[i] = uchar(~line[i]);
            }
        }
    }
    image.setDotsPerMeterX(qRound(page.xDpi / 0.0254));
    image.setDotsPerMeterY(qRound(page.yDpi / 0.0254));
    page.image = image;
    return page;
}

} // namespace

QImage FaxPage::squarePixelImage() const {
    const int height = qMax(1, qRound(image.height() * rowAspect()));
    QImage square =
        image.scaled(image.width(), height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    square.setDotsPerMeterY(square.dotsPerMeterX());
    return square;
}

FaxDocument::FaxDocument(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath()) {
    if (!QFileInfo(m_path).isFile()) {
        throw FaxError(m_path, QFileInfo::exists(m_path) ? QStringLiteral("not a file")
                                                         : QStringLiteral("no such file"));
    }
    TiffFile file(m_path, "rm"); // read, not mapped: the file may sit on a shared drive
    if (file.hasErrors()) {
        throw FaxError(m_path, file.errorText({}));
    }
    qsizetype decodedBytes = 0;
    for (int index = 0;; ++index) {
        m_pages.append(readPage(file, index));
        decodedBytes += m_pages.back().image.sizeInBytes();
        if (decodedBytes > MaxDecodedBytes) {
            throw FaxError(m_path, QStringLiteral("too large for a fax"));
        }
        if (!TIFFReadDirectory(file.get())) {
            break;
        }
    }
    // A directory chain that breaks off (a truncated file) is reported when reading stops.
    if (file.hasErrors()) {
        throw FaxError(m_path, file.errorText({}));
    }
}

const FaxPage &FaxDocument::page(int index) const {
    if (index < 0 || index >= m_pages.size()) {
        throw std::out_of_range("fax page index out of range");
    }
    return m_pages[index];
}
