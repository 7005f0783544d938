#include "fax/FaxDocument.h"

#include "fax/FaxError.h"
#include "fax/TiffFile.h"

#include <QFileInfo>

#include <cstring>
#include <stdexcept>

namespace {

// Wide enough for an A3 page at the finest fax resolution.
constexpr uint32_t MaxPageWidth = 4864;
// Every page is decoded on opening; this bounds what one file can make us hold. A fine A4 page
// takes 0.5 MB, so this is over 250 such pages.
constexpr qsizetype MaxDecodedBytes = qsizetype(128) * 1024 * 1024;
// Fax machines send 98 to 1200 lines per inch, scanners up to 2400; anything outside this is a
// damaged tag, and a huge one would overflow the image's dots per metre.
constexpr double MinDpi = 25;
constexpr double MaxDpi = 2400;
// Standard resolution is 204 x 98, about 2; a page drawn with square pixels grows by this
// factor, so it is bounded as well.
constexpr double MaxRowAspect = 4;

// What a page's directory declares, checked before anything is decoded.
struct PageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    double xDpi = FaxFormat::HorizontalDpi;
    double yDpi = FaxFormat::HorizontalDpi;

    // What the decoded page will take: QImage::Format_Mono rows are padded to 32 bits.
    qsizetype decodedBytes() const { return qsizetype((width + 31) / 32) * 4 * height; }
};

[[noreturn]] void failPage(const TiffFile &file, int index, const QString &reason) {
    throw FaxError(file.path(), QStringLiteral("page %1: %2").arg(index + 1).arg(reason));
}

// The tag's resolution in dots per inch, `fallback` when the file has none.
double dotsPerInch(const TiffFile &file, int index, ttag_t tag, uint16_t unit, double fallback) {
    float value = 0;
    if (!TIFFGetField(file.get(), tag, &value)) {
        return fallback;
    }
    const double dpi = unit == RESUNIT_CENTIMETER ? double(value) * 2.54 : double(value);
    if (!(dpi >= MinDpi && dpi <= MaxDpi)) { // NaN is refused as well
        failPage(file, index, QStringLiteral("resolution %1 dpi is not a fax resolution").arg(dpi));
    }
    return dpi;
}

PageHeader readHeader(const TiffFile &file, int index) {
    TIFF *tiff = file.get();
    PageHeader page;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric);

    if (bitsPerSample != 1 || samplesPerPixel != 1 ||
        (page.photometric != PHOTOMETRIC_MINISWHITE &&
         page.photometric != PHOTOMETRIC_MINISBLACK)) {
        failPage(file, index, QStringLiteral("not a black-and-white fax page"));
    }
    if (TIFFIsTiled(tiff)) {
        failPage(file, index, QStringLiteral("a tiled image, not a fax page"));
    }
    if (page.width == 0 || page.height == 0 || page.width > MaxPageWidth ||
        page.height > uint32_t(FaxFormat::MaxPageRows)) {
        failPage(
            file, index,
            QStringLiteral("page size %1 x %2 is not a fax page").arg(page.width).arg(page.height));
    }
    if (TIFFScanlineSize(tiff) != tmsize_t((page.width + 7) / 8)) {
        failPage(file, index, QStringLiteral("unexpected row layout"));
    }

    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    page.xDpi = dotsPerInch(file, index, TIFFTAG_XRESOLUTION, unit, FaxFormat::HorizontalDpi);
    // Without a vertical resolution the pixels are taken to be square.
    page.yDpi = dotsPerInch(file, index, TIFFTAG_YRESOLUTION, unit, page.xDpi);
    const double aspect = page.xDpi / page.yDpi;
    if (aspect > MaxRowAspect || aspect < 1 / MaxRowAspect) {
        failPage(file, index,
                 QStringLiteral("resolution %1 x %2 dpi is not a fax resolution")
                     .arg(page.xDpi)
                     .arg(page.yDpi));
    }
    return page;
}

FaxPage decodePage(TiffFile &file, int index, const PageHeader &header) {
    TIFF *tiff = file.get();
    FaxPage page;
    page.xDpi = header.xDpi;
    page.yDpi = header.yDpi;

    QImage image(int(header.width), int(header.height), QImage::Format_Mono);
    if (image.isNull()) {
        failPage(file, index, QStringLiteral("not enough memory for the page"));
    }
    // libtiff hands rows over most significant bit first; a set bit is black when the page is
    // "min is white", as fax pages are.
    const bool setBitIsBlack = header.photometric == PHOTOMETRIC_MINISWHITE;
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int rowBytes = int((header.width + 7) / 8);
    for (uint32_t y = 0; y < header.height; ++y) {
        uchar *line = image.scanLine(int(y));
        if (TIFFReadScanline(tiff, line, y, 0) < 0 || file.hasErrors()) {
            failPage(file, index, file.errorText(QStringLiteral("damaged at row %1").arg(y + 1)));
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
    // Every directory is checked first, so that a small file declaring huge pages is refused
    // before any of them is decoded.
    QList<PageHeader> headers;
    qsizetype declaredBytes = 0;
    do {
        headers.append(readHeader(file, int(headers.size())));
        declaredBytes += headers.back().decodedBytes();
        if (declaredBytes > MaxDecodedBytes) {
            throw FaxError(m_path, QStringLiteral("too large for a fax: its pages would take "
                                                  "more than %1 MB")
                                       .arg(MaxDecodedBytes / (1024 * 1024)));
        }
    } while (TIFFReadDirectory(file.get()));
    // A directory chain that breaks off (a truncated file) is reported when reading stops.
    if (file.hasErrors()) {
        throw FaxError(m_path, file.errorText({}));
    }
    // Then the pages, walking the directories again from the first.
    for (int index = 0; index < headers.size(); ++index) {
        const bool positioned =
            index == 0 ? TIFFSetDirectory(file.get(), 0) != 0 : TIFFReadDirectory(file.get()) != 0;
        if (!positioned) {
            failPage(file, index, file.errorText(QStringLiteral("cannot be read again")));
        }
        m_pages.append(decodePage(file, index, headers[index]));
    }
}

const FaxPage &FaxDocument::page(int index) const {
    if (index < 0 || index >= m_pages.size()) {
        throw std::out_of_range("fax page index out of range");
    }
    return m_pages[index];
}
