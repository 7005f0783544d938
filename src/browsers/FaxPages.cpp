/*
 * Decodes each directory of a TIFF file into a 1-bit QImage. readPages() installs libtiff error
 * handlers and walks the directories, and readPage() checks a page's tags before it allocates and
 * reads rows. Error text from libtiff travels through lastTiffError into the exception that fail()
 * throws. One bad page fails the whole file.
 */
#include "browsers/FaxPages.h"

#include <tiffio.h>

#include <memory>

namespace {

// Bounds on what a damaged or hostile file can make us allocate: far beyond any real fax page.
constexpr uint32_t MaxWidth = 4864;
// At both limits a row takes 4864 / 8 = 608 bytes and a page 608 * 32768 bytes, which is 19 MiB.
constexpr uint32_t MaxRows = 32768;
constexpr int MaxPages = 1000;

struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

// Holds the latest libtiff message. One per thread, so reads on different threads do not mix their
// messages.
thread_local QString lastTiffError;

void collectError(const char *module, const char *fmt, va_list ap) {
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, fmt, ap);
    lastTiffError = QString::fromLocal8Bit(buffer);
    Q_UNUSED(module)
}

void ignoreWarning(const char *, const char *, va_list) {}

[[noreturn]] void fail(const QString &reason) {
    throw std::runtime_error(reason.toStdString());
}

QImage readPage(TIFF *tiff, int pageNumber) {
    uint32_t width = 0, rows = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE,
             photometric = PHOTOMETRIC_MINISWHITE, resUnit = RESUNIT_INCH;
    // These values stand when the file gives no resolution; a missing width or length stays 0 and
    // is refused below.
    float xRes = 204.0f, yRes = 196.0f;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xRes);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yRes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &resUnit);

    const QString where = "page " + QString::number(pageNumber) + ": ";
    if (bits != 1 || samples != 1)
        fail(where + "not a black and white fax page");
    if (compression != COMPRESSION_CCITTFAX3 && compression != COMPRESSION_CCITTFAX4 &&
        compression != COMPRESSION_CCITTRLE && compression != COMPRESSION_NONE)
        fail(where + "not coded as a fax page");
    if (width == 0 || rows == 0 || width > MaxWidth || rows > MaxRows)
        fail(where + "size out of range");
    // The copy loop takes (width + 7) / 8 bytes from a buffer of the scanline size, so a smaller
    // scanline would be read past its end. A width of 1728 needs 216 bytes.
    if (TIFFScanlineSize(tiff) < tmsize_t((width + 7) / 8))
        fail(where + "damaged row layout");

    QImage image(int(width), int(rows), QImage::Format_Mono);
    if (image.isNull())
        fail(where + "out of memory");
    // Index 0 white, 1 black; a set bit in the file is black unless the page says otherwise.
    const bool setIsBlack = photometric != PHOTOMETRIC_MINISBLACK;
    // The bits are copied unchanged, and the colour table alone decides which of them is black.
    image.setColorTable(
        {setIsBlack ? 0xffffffffu : 0xff000000u, setIsBlack ? 0xff000000u : 0xffffffffu});
    std::unique_ptr<uchar[]> row(new uchar[size_t(TIFFScanlineSize(tiff))]);
    const int rowBytes = int((width + 7) / 8);
    for (uint32_t y = 0; y < rows; ++y) {
        // Cleared for each row, so a message in the exception belongs to the row that failed.
        lastTiffError.clear();
        if (TIFFReadScanline(tiff, row.get(), y, 0) < 0)
            fail(where + "damaged at row " + QString::number(y) +
                 (lastTiffError.isEmpty() ? QString() : " (" + lastTiffError + ")"));
        memcpy(image.scanLine(int(y)), row.get(), size_t(rowBytes));
    }
    // Turns dots per inch or per centimetre into dots per metre, rounded: 196 per inch gives 7717.
    const double perMetre = resUnit == RESUNIT_CENTIMETER ? 100.0 : 1 / 0.0254;
    if (xRes > 0 && yRes > 0) {
        image.setDotsPerMeterX(int(xRes * perMetre + 0.5));
        image.setDotsPerMeterY(int(yRes * perMetre + 0.5));
    }
    return image;
}

} // namespace

QList<QImage> TiffFaxPageReader::readPages(const QString &path) {
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(collectError);
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(ignoreWarning);
    // libtiff's handlers are global to the process. The destructor puts the old ones back on a
    // throw as well as on return. Declared before the TIFF handle, it runs after the file is
    // closed.
    struct Restore {
        TIFFErrorHandler error, warning;
        ~Restore() {
            TIFFSetErrorHandler(error);
            TIFFSetWarningHandler(warning);
        }
    } restore{oldError, oldWarning};

    lastTiffError.clear();
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.toLocal8Bit().constData(), "r"));
    if (!tiff)
        fail(lastTiffError.isEmpty() ? QStringLiteral("not a fax file") : lastTiffError);
    QList<QImage> pages;
    do {
        // Checked before the read, so page 1001 is refused without being decoded.
        if (pages.size() >= MaxPages)
            fail("too many pages");
        pages.append(readPage(tiff.get(), int(pages.size()) + 1));
    } while (TIFFReadDirectory(tiff.get()));
    return pages;
}
