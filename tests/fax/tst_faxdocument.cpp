/*
 * Tests that fax pages survive being written to a TIFF file and read back, and that damaged or
 * foreign files are refused. The round-trip tests draw a pattern page, send it through writeFax,
 * open the result with FaxDocument and compare pixels through blackMask. Files that must be
 * refused are cut from a good fax, filled with random bytes, written with libtiff or assembled
 * byte by byte in WhiteG4Tiff, and then handed to expectFaxError. The tests share no files with
 * each other, because init() gives each run a new directory behind m_dir. The remaining tests
 * cover page building, picture conversion and what a writer leaves on disk when it is finished,
 * abandoned or destroyed.
 */
#include "fax/FaxDocument.h"
#include "fax/FaxDocumentWriter.h"
#include "fax/FaxError.h"
#include "fax/FaxImages.h"
#include "fax/FaxPageBuilder.h"
#include "fax/FaxTestPage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

namespace {

// A page whose every row differs, so lost, repeated or reordered rows all show.
QImage patternPage(int rows, int seed) {
    // Each row gets one black run. Row 2 with seed 1 starts at (2 * 37 + 101) % 1728 = 175 and is
    // 1 + (26 + 1) % 400 = 28 pixels long.
    QImage image(FaxFormat::PageWidth, rows, QImage::Format_Mono);
    // Index 0 is white and index 1 is black, so the setPixel calls below, which take an index for
    // a 1-bit image, draw in black.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // QImage does not clear the memory of a new image, so without this the white parts would hold
    // arbitrary bits.
    image.fill(0);
    for (int y = 0; y < rows; ++y) {
        const int start = (y * 37 + seed * 101) % FaxFormat::PageWidth;
        const int length = 1 + (y * 13 + seed) % 400;
        // The run is cut at the right edge instead of wrapping, because setPixel must be given
        // coordinates inside the image.
        for (int x = start; x < qMin(start + length, FaxFormat::PageWidth); ++x) {
            image.setPixel(x, y, 1);
        }
        // One more pixel moves a column to the right with each row, so a shift sideways or a swap
        // of rows shows even where the runs are short.
        image.setPixel((y + seed) % FaxFormat::PageWidth, y, 1);
    }
    return image;
}

// Black where the image is dark, whatever its format or colour table.
QList<QByteArray> blackMask(const QImage &image) {
    // Holds one string per row with one character per pixel. Going through pixel() resolves the
    // colour table, so images with opposite tables or bit orders compare equal when they look the
    // same.
    QList<QByteArray> rows;
    for (int y = 0; y < image.height(); ++y) {
        QByteArray row(image.width(), '0');
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                row[x] = '1';
            }
        }
        rows.append(row);
    }
    return rows;
}

// QVERIFY and QCOMPARE return only from the function they stand in. A failure here is recorded
// against the running test, but the calling test carries on. The file is closed when `file` goes
// out of scope, so callers can open it at once.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller that
// relies on the content has to check its size.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the pages in list order and returns the path that finish() gives back. Exceptions from
// the writer pass through to the caller.
QString writeFax(const QString &path, const QList<std::pair<QImage, FaxResolution>> &pages,
                 FaxCompression compression = FaxCompression::T4OneD) {
    FaxDocumentWriter writer(path, FaxWriterOptions{compression});
    for (const auto &[image, resolution] : pages) {
        writer.addPage(image, resolution);
    }
    return writer.finish();
}

// A class F file built by hand: `directories` pages that all point at one G4 strip of white
// rows, with the given resolution tags. A white row against a white row above is the one
// G4 code "1" (vertical, no offset), so the strip stays tiny whatever the page's size.
struct WhiteG4Tiff {
    // The defaults describe a small page that is accepted as a fax, so a test changes only the
    // fields it is about.
    uint32_t width = FaxFormat::PageWidth;
    uint32_t rows = 16;
    int directories = 1;
    // Numerator and divisor, as TIFF stores a rational number.
    uint32_t xResolution[2] = {204, 1};
    uint32_t yResolution[2] = {196, 1};
    uint16_t unit = RESUNIT_INCH;

    // Lays the file out as an 8-byte header, the strip, two rationals and then the directories.
    // With 16 rows the strip fills bytes 8 to 13, the rationals start at 14 and the first
    // directory at 30.
    QByteArray bytes() const {
        // One bit per row, rounded up to whole bytes: 16 rows take 2 bytes, 17 rows take 3.
        QByteArray strip(int((rows + 7) / 8), char(0));
        for (uint32_t row = 0; row < rows; ++row) {
            // Rows fill each byte from the highest bit down, which is the order TIFF assumes when
            // a file has no fill order tag. Sixteen rows give FF FF.
            strip[int(row / 8)] = char(uchar(strip[int(row / 8)]) | (0x80 >> (row % 8)));
        }
        // The length is passed explicitly because the data begins with a zero byte, where a plain
        // C string would end.
        strip.append("\x00\x10\x01", 3); // end of facsimile block: two EOL codes
        // TIFF wants directories to begin at an even offset. The header and the rationals have
        // even sizes, so evening out the strip is enough: 2 + 3 bytes become 6.
        if (strip.size() % 2 != 0) {
            strip.append('\0');
        }
        QByteArray out;
        // The header declares little-endian order, so the low byte goes first, and put32 likewise
        // writes its low half first.
        auto put16 = [&](uint32_t v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
        auto put32 = [&](uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        // A directory entry is 12 bytes: tag, type, a count of 1 and a 4-byte value field.
        auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
            put16(tag);
            put16(type);
            put32(1);
            // A 16-bit value sits in the first two bytes of the value field and the rest is
            // padding. Other types fill all four bytes, either with the value or with an offset to
            // it.
            if (type == TIFF_SHORT) {
                put16(value);
                put16(0);
            } else {
                put32(value);
            }
        };
        out.append("II*\0", 4);
        put32(0); // first directory, filled in below
        // Taken before the strip is appended, so it is the strip's first byte, just after the
        // header.
        const uint32_t stripOffset = uint32_t(out.size());
        out.append(strip);
        const uint32_t rationals = uint32_t(out.size());
        put32(xResolution[0]);
        put32(xResolution[1]);
        put32(yResolution[0]);
        put32(yResolution[1]);
        // Must equal the number of entry() calls in the loop below. The directory size, and with
        // it the offset of each following directory, is worked out from it.
        constexpr int Entries = 11;
        // A 2-byte count, 11 entries of 12 bytes and a 4-byte link to the next directory: 138
        // bytes.
        constexpr uint32_t DirectorySize = 2 + Entries * 12 + 4;
        const uint32_t first = uint32_t(out.size());
        for (int d = 0; d < directories; ++d) {
            put16(Entries);
            // TIFF requires entries in ascending tag order, so a new tag has to go in at its
            // numeric place and not at the end.
            entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, width);
            entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, rows);
            entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1);
            entry(TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_CCITTFAX4);
            entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISWHITE);
            entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, stripOffset);
            entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, rows);
            entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, uint32_t(strip.size()));
            // A rational takes 8 bytes and does not fit the value field, so the entry holds its
            // offset. The vertical resolution follows 8 bytes after the horizontal one.
            entry(TIFFTAG_XRESOLUTION, TIFF_RATIONAL, rationals);
            entry(TIFFTAG_YRESOLUTION, TIFF_RATIONAL, rationals + 8);
            entry(TIFFTAG_RESOLUTIONUNIT, TIFF_SHORT, unit);
            // Links to the next directory, and 0 ends the chain. With the first directory at 30,
            // the second starts at 30 + 138 = 168.
            put32(d + 1 < directories ? first + uint32_t(d + 1) * DirectorySize : 0);
        }
        // The header's directory offset is known only once the strip and rationals are in place,
        // so its four bytes are overwritten here, lowest first.
        out[4] = char(first & 0xFF);
        out[5] = char((first >> 8) & 0xFF);
        out[6] = char((first >> 16) & 0xFF);
        out[7] = char(first >> 24);
        return out;
    }
};

// The peak resident size of this process in kB since the last resetPeakMemory().
qint64 peakMemoryKb() {
    // Returns -1 where the file or the line is absent, as on systems without Linux's /proc.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The line holds the label, padding, a number and a unit. Dropping the 6 characters of
            // the label and trimming leaves the number as the first word.
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Writing 5 to this file makes Linux set the peak back to the current resident size. The result is
// false where the file cannot be opened for writing.
bool resetPeakMemory() {
    QFile clearRefs("/proc/self/clear_refs");
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

// Registers the two types with Qt's meta-type system, through which addColumn and QFETCH store and
// check test data.
Q_DECLARE_METATYPE(FaxResolution)
Q_DECLARE_METATYPE(FaxCompression)

class TestFaxDocument : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again for each data row. Assigning the new
    // directory destroys the previous one together with its files, so tests can reuse names such
    // as fax.fax.
    void init() {
        m_dirOwner = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dirOwner->isValid());
    }

    void roundTrip_data() {
        QTest::addColumn<QList<FaxResolution>>("resolutions");
        QTest::addColumn<FaxCompression>("compression");
        using R = FaxResolution;
        QTest::newRow("one standard page, 1-D") << QList<R>{R::Standard} << FaxCompression::T4OneD;
        QTest::newRow("one fine page, 2-D") << QList<R>{R::Fine} << FaxCompression::T4TwoD;
        QTest::newRow("three standard pages, 2-D")
            << QList<R>{R::Standard, R::Standard, R::Standard} << FaxCompression::T4TwoD;
        QTest::newRow("three fine pages, 1-D")
            << QList<R>{R::Fine, R::Fine, R::Fine} << FaxCompression::T4OneD;
        QTest::newRow("three pages, mixed resolutions")
            << QList<R>{R::Fine, R::Standard, R::Fine} << FaxCompression::T4TwoD;
    }
    void roundTrip() {
        QFETCH(QList<FaxResolution>, resolutions);
        QFETCH(FaxCompression, compression);
        QList<std::pair<QImage, FaxResolution>> pages;
        for (int i = 0; i < resolutions.size(); ++i) {
            // Each later page is 7 rows shorter and has its own seed, so swapped or repeated pages
            // fail both the size and the pixel comparison.
            pages.append(
                {patternPage(FaxFormat::a4Rows(resolutions[i]) - 7 * i, i), resolutions[i]});
        }
        const QString path = m_dir.filePath("fax.fax");
        QCOMPARE(writeFax(path, pages, compression), path);

        const FaxDocument document(path);
        QCOMPARE(document.pageCount(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            const FaxPage &page = document.page(i);
            QCOMPARE(page.resolution(), resolutions[i]);
            QCOMPARE(page.xDpi, 204.0);
            QCOMPARE(page.yDpi, FaxFormat::verticalDpi(resolutions[i]));
            QCOMPARE(page.image.size(), pages[i].first.size());
            QCOMPARE(blackMask(page.image), blackMask(pages[i].first));
            // Qt keeps resolution as whole dots per metre. For 196 dpi that is 196 / 0.0254 =
            // 7716.5, rounded to 7717.
            QCOMPARE(page.image.dotsPerMeterY(), qRound(page.yDpi / 0.0254));
        }
        // Page numbers start at 0, so the page count itself is the first number out of range.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, document.page(pages.size()));
    }

    // The bits of an input image count by its colour table, not by their value: a Qt default
    // mono image (0 black), an inverted table and least-significant-bit-first rows all give
    // the same page.
    void imageFormatsAndColourTables_data() {
        QTest::addColumn<QImage>("image");
        const QImage reference = patternPage(60, 3);
        QImage qtDefault = reference;
        // Flipping the bits and then swapping the table cancel out: the picture looks the same but
        // its stored bits are the opposite.
        qtDefault.invertPixels();
        qtDefault.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        QTest::newRow("Mono, 0 white") << reference;
        QTest::newRow("Mono, 0 black") << qtDefault;
        QTest::newRow("MonoLSB") << reference.convertToFormat(QImage::Format_MonoLSB);
        QTest::newRow("MonoLSB, 0 black") << qtDefault.convertToFormat(QImage::Format_MonoLSB);
    }
    void imageFormatsAndColourTables() {
        QFETCH(QImage, image);
        const QString path = m_dir.filePath("fax.fax");
        writeFax(path, {{image, FaxResolution::Fine}});
        // The expected page is drawn again with the same 60 rows and seed 3 as the reference in
        // the data function, so the two calls have to stay in step.
        QCOMPARE(blackMask(FaxDocument(path).page(0).image), blackMask(patternPage(60, 3)));
    }

    void rowsFromReceiver() {
        FaxPageBuilder page(FaxResolution::Standard);
        QByteArray msbRow(FaxFormat::RowBytes, '\0');
        msbRow[0] = char(0x80); // leftmost pixel
        QByteArray lsbRow(FaxFormat::RowBytes, '\0');
        // Read lowest bit first, 0x01 in the second byte is pixel 8. Read the other way round it
        // would be pixel 15.
        lsbRow[1] = char(0x01); // ninth pixel, sent first in its byte
        page.appendRow(msbRow);
        page.appendRow(lsbRow, FaxPageBuilder::BitOrder::LsbFirst);
        // Repeats the row as it was stored, after its bits were put in order, so the third row is
        // also black at pixel 8.
        page.repeatLastRow();
        page.appendWhiteRows(2);
        // 1728 pixels at 8 per byte need 216 bytes, so this row is one byte short. The height of 5
        // checked below shows that it added nothing.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, page.appendRow(QByteArray(215, '\0')));

        const QString path = m_dir.filePath("fax.fax");
        FaxDocumentWriter writer(path);
        writer.addPage(page);
        writer.finish();
        const QImage image = FaxDocument(path).page(0).image;
        QCOMPARE(image.height(), 5);
        const QList<QByteArray> mask = blackMask(image);
        // Builds the expected row with one black pixel, or an all-white row for a negative
        // position.
        const auto blackAt = [](int x) {
            QByteArray row(FaxFormat::PageWidth, '0');
            if (x >= 0) {
                row[x] = '1';
            }
            return row;
        };
        QCOMPARE(mask,
                 (QList<QByteArray>{blackAt(0), blackAt(8), blackAt(8), blackAt(-1), blackAt(-1)}));
    }

    void refusedPages_data() {
        QTest::addColumn<QImage>("image");
        QImage narrow(1000, 10, QImage::Format_Mono);
        narrow.fill(0);
        QImage colour(FaxFormat::PageWidth, 10, QImage::Format_RGB32);
        colour.fill(Qt::white);
        QTest::newRow("narrower than 1728") << narrow;
        QTest::newRow("not 1-bit") << colour;
        // Qt returns a null image for a height of 0, so this image reports a width of 0 as well.
        QTest::newRow("no rows") << QImage(FaxFormat::PageWidth, 0, QImage::Format_Mono);
    }
    void refusedPages() {
        QFETCH(QImage, image);
        FaxDocumentWriter writer(m_dir.filePath("fax.fax"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 writer.addPage(image, FaxResolution::Standard));
        // The writer is still usable after a refused page.
        writer.addPage(patternPage(10, 1), FaxResolution::Standard);
        // A count of 1 shows that the refused page left no page of its own in the file.
        QCOMPARE(FaxDocument(writer.finish()).pageCount(), 1);
    }

    void pageTooLong() {
        FaxPageBuilder page(FaxResolution::Fine);
        // Filling the page exactly to the limit is allowed. The next row is the first to throw,
        // and the row count stays as it was.
        page.appendWhiteRows(FaxFormat::MaxPageRows);
        QVERIFY_THROWS_EXCEPTION(std::length_error, page.repeatLastRow());
        QCOMPARE(page.rowCount(), FaxFormat::MaxPageRows);
    }

    // What a class F reader relies on, read back with libtiff itself.
    void classFTags_data() {
        QTest::addColumn<FaxCompression>("compression");
        QTest::addColumn<uint32_t>("group3Options");
        QTest::newRow("1-D") << FaxCompression::T4OneD << uint32_t(0);
        QTest::newRow("2-D") << FaxCompression::T4TwoD << uint32_t(GROUP3OPT_2DENCODING);
    }
    void classFTags() {
        QFETCH(FaxCompression, compression);
        QFETCH(uint32_t, group3Options);
        const QString path = m_dir.filePath("fax.fax");
        writeFax(path,
                 {{patternPage(100, 0), FaxResolution::Standard},
                  {patternPage(120, 1), FaxResolution::Fine},
                  {patternPage(140, 2), FaxResolution::Standard}},
                 compression);

        // encodeName turns the path into the byte form the file system uses, which libtiff's C
        // interface expects.
        TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
        QVERIFY(tiff);
        QCOMPARE(int(TIFFNumberOfDirectories(tiff)), 3);
        const uint32_t heights[] = {100, 120, 140};
        const float yResolutions[] = {98.f, 196.f, 98.f};
        for (uint16_t page = 0; page < 3; ++page) {
            // TIFFGetField reads from the current directory, so the page has to be selected before
            // its tags are read.
            QVERIFY(TIFFSetDirectory(tiff, page));
            // TIFFGetField writes through untyped pointers, so each variable must have the exact
            // type libtiff uses for the tag. A 16-bit variable passed for a 32-bit tag would be
            // written past its end.
            uint32_t u32 = 0;
            uint16_t u16 = 0;
            uint16_t total = 0;
            float f = 0;
            QVERIFY(TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &u32));
            QCOMPARE(u32, uint32_t(FILETYPE_PAGE));
            QVERIFY(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &u32));
            QCOMPARE(u32, uint32_t(1728));
            QVERIFY(TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &u32));
            QCOMPARE(u32, heights[page]);
            QVERIFY(TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &u16));
            QCOMPARE(u16, uint16_t(1));
            QVERIFY(TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &u16));
            QCOMPARE(u16, uint16_t(1));
            QVERIFY(TIFFGetField(tiff, TIFFTAG_COMPRESSION, &u16));
            QCOMPARE(u16, uint16_t(COMPRESSION_CCITTFAX3));
            QVERIFY(TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &u32));
            QCOMPARE(u32, group3Options);
            QVERIFY(TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &u16));
            QCOMPARE(u16, uint16_t(PHOTOMETRIC_MINISWHITE));
            QVERIFY(TIFFGetField(tiff, TIFFTAG_FILLORDER, &u16));
            QCOMPARE(u16, uint16_t(FILLORDER_LSB2MSB));
            QVERIFY(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &u16));
            QCOMPARE(u16, uint16_t(RESUNIT_INCH));
            QVERIFY(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &f));
            QCOMPARE(f, 204.f);
            QVERIFY(TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &f));
            QCOMPARE(f, yResolutions[page]);
            // This tag yields two values, the page's number counted from 0 and the total. The
            // total is 3 even on page 0, which was added before the other two.
            QVERIFY(TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &u16, &total));
            QCOMPARE(u16, page);
            QCOMPARE(total, uint16_t(3));
        }
        TIFFClose(tiff);
    }

    void generatedTestPage_data() {
        QTest::addColumn<FaxResolution>("resolution");
        QTest::addColumn<int>("rows");
        QTest::newRow("standard") << FaxResolution::Standard << 1146;
        QTest::newRow("fine") << FaxResolution::Fine << 2292;
    }
    void generatedTestPage() {
        QFETCH(FaxResolution, resolution);
        QFETCH(int, rows);
        const QImage page = FaxTestPage::render(QDate(2026, 12, 21), resolution, {"Line 1"});
        QCOMPARE(page.format(), QImage::Format_Mono);
        QCOMPARE(page.size(), QSize(1728, rows));

        // Ink in the heading band and along the border, white paper in between.
        const QList<QByteArray> mask = blackMask(page);
        // Counts black pixels from row `top` up to but not including row `bottom`, over the full
        // width.
        const auto inkIn = [&](int top, int bottom) {
            int count = 0;
            for (int y = top; y < bottom; ++y) {
                count += int(mask[y].count('1'));
            }
            return count;
        };
        // Scales the band to the page height: rows 134 to 287 on the fine page and 67 to 143 on
        // the standard one.
        const int headingTop = rows * 140 / 2385;
        const int headingBottom = rows * 300 / 2385;
        QVERIFY(inkIn(headingTop, headingBottom) > 5000);
        QCOMPARE(mask[rows / 2][40], '1');
        // The limits allow for differences in text rendering. On the fine page of 3,960,576 pixels
        // they ask for roughly 39,600 to 792,100 black ones.
        const double blackShare = double(inkIn(0, rows)) / (1728.0 * rows);
        QVERIFY2(blackShare > 0.01 && blackShare < 0.2, QByteArray::number(blackShare));

        const QString path = m_dir.filePath("test.fax");
        writeFax(path, {{page, resolution}}, FaxCompression::T4TwoD);
        QCOMPARE(blackMask(FaxDocument(path).page(0).image), mask);
    }

    // Pictures given to be sent: any size and format ends as a page the writer takes, with
    // the picture's proportions and its dark half still dark.
    void picturesMadeIntoPages_data() {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<FaxResolution>("resolution");
        QTest::addColumn<int>("rows");
        // Paints the left half black in full colour first and converts last, so each source format
        // shows the same picture.
        const auto halfBlack = [](QSize size, QImage::Format format) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::white);
            // The painter is a temporary that ends with this statement, so it is no longer active
            // on the image when the conversion reads it.
            QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::black);
            return image.convertToFormat(format);
        };
        // Doubling 864 to 1728 makes 600 rows 1200 at 204 dpi. At 98 dpi down the page that is
        // 1200 * 98 / 204 = 576, and at 196 dpi it is 1153.
        QTest::newRow("colour, square pixels, standard")
            << halfBlack({864, 600}, QImage::Format_RGB32) << FaxResolution::Standard << 576;
        QTest::newRow("colour, square pixels, fine")
            << halfBlack({864, 600}, QImage::Format_RGB32) << FaxResolution::Fine << 1153;
        // Shrinking 2048 to 1728 turns 300 rows into 253 at the same resolution. At the fine one
        // the same height needs twice as many, 506 after rounding.
        QImage wideStandardFax = halfBlack({2048, 300}, QImage::Format_Mono);
        // Marks the pixels as taller than wide. Taken as square they would give a different row
        // count.
        wideStandardFax.setDotsPerMeterX(qRound(204 / 0.0254));
        wideStandardFax.setDotsPerMeterY(qRound(98 / 0.0254));
        QTest::newRow("2048-wide standard fax page, standard")
            << wideStandardFax << FaxResolution::Standard << 253;
        QTest::newRow("2048-wide standard fax page, fine")
            << wideStandardFax << FaxResolution::Fine << 506;
    }
    void picturesMadeIntoPages() {
        QFETCH(QImage, source);
        QFETCH(FaxResolution, resolution);
        QFETCH(int, rows);
        const QImage page = FaxImages::toFaxPage(source, resolution);
        QCOMPARE(page.size(), QSize(1728, rows));
        const QList<QByteArray> mask = blackMask(page);
        // The black half ends at column 864, half of 1728. Four columns on either side are left
        // unchecked, so scaling may blur the edge a little.
        for (int y : {0, rows / 2, rows - 1}) {
            QCOMPARE(mask[y].left(860).count('1'), 860);
            QCOMPARE(mask[y].mid(868).count('1'), 0);
        }
        FaxDocumentWriter writer(m_dir.filePath("sent.fax"));
        writer.addPage(page, resolution);
        QCOMPARE(FaxDocument(writer.finish()).page(0).image.height(), rows);
    }

    void greyIsDithered() {
        QImage grey(400, 400, QImage::Format_RGB32);
        // Middle grey is where a plain threshold would turn the page wholly black or wholly white,
        // a share of 1 or 0. Only a mix of dots lands between the limits below.
        grey.fill(QColor(128, 128, 128));
        const QList<QByteArray> mask = blackMask(FaxImages::toFaxPage(grey, FaxResolution::Fine));
        qsizetype black = 0;
        for (const QByteArray &row : mask) {
            black += row.count('1');
        }
        const double share = double(black) / (1728.0 * mask.size());
        QVERIFY2(share > 0.35 && share < 0.65, QByteArray::number(share));
    }

    // A standard page shown in square pixels is twice as tall as its row count.
    void squarePixels() {
        const QString path = m_dir.filePath("fax.fax");
        writeFax(path, {{patternPage(100, 0), FaxResolution::Standard},
                        {patternPage(100, 0), FaxResolution::Fine}});
        const FaxDocument document(path);
        // 100 rows at 98 dpi shown at 204 dpi become 100 * 204 / 98 = 208 rows. At 196 dpi they
        // become 104.
        QCOMPARE(document.page(0).squarePixelImage().size(), QSize(1728, 208));
        QCOMPARE(document.page(1).squarePixelImage().size(), QSize(1728, 104));
    }

    void notAFax_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");

        // Uses m_fixtures and not m_dir, because Qt Test runs a data function before init() has
        // made a directory for its rows.
        const QString faxPath = m_fixtures.filePath("good.fax");
        writeFax(faxPath,
                 {{patternPage(300, 0), FaxResolution::Fine},
                  {patternPage(300, 1), FaxResolution::Fine},
                  {patternPage(300, 2), FaxResolution::Fine}},
                 FaxCompression::T4TwoD);
        const QByteArray fax = readBytes(faxPath);
        // Stops here if the fax could not be read back. The cuts below would otherwise all be
        // empty and test the same thing.
        QVERIFY(fax.size() > 1000);

        QByteArray random(4096, '\0');
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator generator(42);
        for (char &c : random) {
            c = char(generator.bounded(256));
        }
        QImage colour(64, 48, QImage::Format_RGB32);
        colour.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(colour.save(&buffer, "PNG"));

        QTest::newRow("empty file") << "empty.fax" << QByteArray();
        // These 8 bytes are a complete TIFF header, but the directory it points to is gone.
        QTest::newRow("header only") << "header.fax" << fax.left(8);
        QTest::newRow("truncated to a tenth") << "tenth.fax" << fax.left(fax.size() / 10);
        QTest::newRow("truncated to half") << "half.fax" << fax.left(fax.size() / 2);
        QTest::newRow("last byte missing") << "short.fax" << fax.left(fax.size() - 1);
        QTest::newRow("random bytes") << "random.fax" << random;
        // The valid first four bytes get past a check of the file's signature, so the random rest
        // is read as an offset and directories.
        QTest::newRow("TIFF magic, random rest") << "magic.fax" << QByteArray("II*\0", 4) + random;
        QTest::newRow("colour PNG renamed") << "picture.fax" << png;
    }
    void notAFax() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(name);
        writeBytes(path, content);
        expectFaxError(path);
    }

    // Cut anywhere, a fax is refused rather than shown with pages or tags missing.
    void everyTruncationIsAnError() {
        const QString source = m_dir.filePath("whole.fax");
        writeFax(source, {{patternPage(120, 0), FaxResolution::Standard},
                          {patternPage(120, 1), FaxResolution::Fine}});
        const QByteArray fax = readBytes(source);
        const QString path = m_dir.filePath("cut.fax");
        // Steps by 37 bytes until fewer than 65 are left, then by single bytes. For a 1000-byte
        // file the sizes are 0, 37 and so on up to 962, then each one to 999. The whole file is
        // not among them.
        for (qsizetype size = 0; size < fax.size(); size += size < fax.size() - 64 ? 37 : 1) {
            writeBytes(path, fax.left(size));
            // Only FaxError counts as a refusal. Another exception type is not caught here and
            // fails the test.
            try {
                FaxDocument document(path);
                QFAIL(qPrintable(
                    QString("opened when cut to %1 of %2 bytes").arg(size).arg(fax.size())));
            } catch (const FaxError &) {
            }
        }
    }

    void colourTiffIsNotAFax() {
        const QString path = m_dir.filePath("colour.fax");
        TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
        QVERIFY(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        // One row of 16 pixels with three 8-bit samples each, all zero.
        unsigned char row[16 * 3] = {};
        for (uint32_t y = 0; y < 4; ++y) {
            QVERIFY(TIFFWriteScanline(tiff, row, y, 0) >= 0);
        }
        // Closing writes the directory to disk, so it has to come before the file is opened as a
        // fax.
        TIFFClose(tiff);
        expectFaxError(path, "black-and-white");
    }

    void resolutionTags_data() {
        QTest::addColumn<QList<uint32_t>>("resolution"); // x, its divisor, y, its divisor
        QTest::addColumn<uint16_t>("unit");
        QTest::addColumn<double>("yDpi"); // 0: the file is refused
        const uint16_t inch = RESUNIT_INCH;
        const uint16_t cm = RESUNIT_CENTIMETER;
        QTest::newRow("fine") << QList<uint32_t>{204, 1, 196, 1} << inch << 196.0;
        // 77 rows per centimetre are 77 * 2.54 = 195.58 dpi, so this file is accepted only if the
        // unit tag is applied.
        QTest::newRow("fine, per centimetre") << QList<uint32_t>{80, 1, 77, 1} << cm << 195.58;
        QTest::newRow("300 dpi scan") << QList<uint32_t>{300, 1, 300, 1} << inch << 300.0;
        QTest::newRow("superfine") << QList<uint32_t>{408, 1, 391, 1} << inch << 391.0;
        // 4294967295 dpi would be about 1.7e11 dots per metre, far beyond a 32-bit int.
        QTest::newRow("huge across") << QList<uint32_t>{4294967295u, 1, 196, 1} << inch << 0.0;
        QTest::newRow("huge down, per centimetre")
            << QList<uint32_t>{80, 1, 2000000000u, 1} << cm << 0.0;
        QTest::newRow("zero") << QList<uint32_t>{0, 1, 196, 1} << inch << 0.0;
        QTest::newRow("a thousandth") << QList<uint32_t>{204, 1, 1, 1000} << inch << 0.0;
        // 204 / 25 is 8.16. Here it is the ratio of the two resolutions that makes the file
        // unacceptable.
        QTest::newRow("rows eight times taller than wide")
            << QList<uint32_t>{204, 1, 25, 1} << inch << 0.0;
    }
    // A resolution outside what any fax or scanner uses is a damaged file; a huge one would
    // overflow the page's dots per metre.
    void resolutionTags() {
        QFETCH(QList<uint32_t>, resolution);
        QFETCH(uint16_t, unit);
        QFETCH(double, yDpi);
        WhiteG4Tiff tiff;
        // The list holds both fractions in a row: the first two values go to the horizontal
        // resolution and the last two to the vertical one.
        std::copy(resolution.begin(), resolution.begin() + 2, tiff.xResolution);
        std::copy(resolution.begin() + 2, resolution.end(), tiff.yResolution);
        tiff.unit = unit;
        const QString path = m_dir.filePath("resolution.fax");
        writeBytes(path, tiff.bytes());
        if (yDpi == 0) {
            expectFaxError(path, "not a fax resolution");
            return;
        }
        const FaxDocument document(path);
        QCOMPARE(document.pageCount(), 1);
        // The small tolerance allows for rounding in the stored and converted value, as with
        // 195.58.
        QVERIFY2(qAbs(document.page(0).yDpi - yDpi) < 0.01, qPrintable(QString::number(yDpi)));
        QCOMPARE(document.page(0).image.pixelIndex(100, 5), 0);
    }

    // 8 KB of directories that all declare the largest page a fax may have: refused from
    // what they declare, before hundreds of MB are decoded.
    void hugePagesAreRefusedBeforeDecoding() {
        WhiteG4Tiff tiff;
        tiff.width = 4864;
        tiff.rows = uint32_t(FaxFormat::MaxPageRows);
        const QString path = m_dir.filePath("huge.fax");
        writeBytes(path, tiff.bytes());
        const FaxDocument one(path); // one such page is a fax
        QCOMPARE(one.page(0).image.size(), QSize(4864, FaxFormat::MaxPageRows));

        // All 40 directories share the one strip, so each further page adds only its 138 directory
        // bytes to the file.
        tiff.directories = 40;
        const QByteArray many = tiff.bytes();
        QVERIFY(many.size() < 12 * 1024);
        writeBytes(path, many);
        // The refusal is checked only together with the memory it takes, so where the peak cannot
        // be reset the test ends here as skipped.
        if (!resetPeakMemory()) {
            QSKIP("the peak memory of a process cannot be reset here");
        }
        // Right after the reset the peak equals the memory now in use, which includes whatever
        // `one` still holds. Growth from here on comes from opening the file below.
        const qint64 before = peakMemoryKb();
        expectFaxError(path, "too large for a fax");
        const qint64 grownMb = (peakMemoryKb() - before) / 1024;
        QVERIFY2(grownMb < 64, qPrintable(QString("%1 MB more at the peak").arg(grownMb)));
    }

    void missingFile() { expectFaxError(m_dir.filePath("none.fax"), "no such file"); }

    void abandonedWriteLeavesNothing_data() {
        QTest::addColumn<int>("pagesWritten");
        QTest::addColumn<bool>("explicitAbandon");
        QTest::newRow("destroyed after two pages") << 2 << false;
        QTest::newRow("abandoned after one page") << 1 << true;
        QTest::newRow("destroyed before any page") << 0 << false;
    }
    void abandonedWriteLeavesNothing() {
        QFETCH(int, pagesWritten);
        QFETCH(bool, explicitAbandon);
        const QString path = m_dir.filePath("fax.fax");
        QString temporary;
        {
            // The writer lives in an inner block so that its destructor has run before the
            // directory is examined.
            FaxDocumentWriter writer(path);
            for (int i = 0; i < pagesWritten; ++i) {
                writer.addPage(patternPage(200, i), FaxResolution::Fine);
            }
            // The path is fetched while the writer exists. The file is already there even when no
            // page was added, since the constructor creates it.
            temporary = writer.temporaryPath();
            QVERIFY(QFile::exists(temporary));
            QVERIFY(!QFile::exists(path));
            // A listing of *.fax files must not show a fax that is still being written.
            QCOMPARE(QDir(m_dir.path()).entryList({"*.fax"}, QDir::Files), QStringList());
            if (explicitAbandon) {
                // After abandon() the writer is spent, and finishing it is an error by the caller,
                // reported as std::logic_error and not as FaxError.
                writer.abandon();
                QVERIFY_THROWS_EXCEPTION(std::logic_error, writer.finish());
            }
        }
        QVERIFY(!QFile::exists(path));
        // Hidden entries are included, so a leftover whose name begins with a dot would be found
        // too.
        QCOMPARE(
            QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // What a writer in a process that died leaves behind is cleared once it is old; a fax
    // being written right now and finished faxes stay.
    void staleTemporaryFiles() {
        const QString finished =
            writeFax(m_dir.filePath("12210001.fax"), {{patternPage(10, 0), FaxResolution::Fine}});
        QString orphan;
        {
            // The destructor removes the temporary file, so a copy is set aside first and renamed
            // back afterwards. The result is what a killed process would leave, under a name the
            // writer itself chose.
            FaxDocumentWriter dead(m_dir.filePath("x.fax"));
            orphan = dead.temporaryPath();
            QFile::copy(orphan, orphan + ".keep");
        }
        QVERIFY(QFile::rename(orphan + ".keep", orphan));
        QFile file(orphan);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Two days old against a limit of one day makes the orphan stale, while the file of `live`
        // has just been created. Qt can set the time only on an open file.
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2),
                                 QFileDevice::FileModificationTime));
        file.close();

        FaxDocumentWriter live(m_dir.filePath("y.fax"));
        // Returns how many files were removed, here the orphan alone.
        QCOMPARE(FaxDocumentWriter::removeStaleTemporaryFiles(
                     m_dir.path(), QDateTime::currentDateTimeUtc().addDays(-1)),
                 1);
        QVERIFY(!QFile::exists(orphan));
        QVERIFY(QFile::exists(live.temporaryPath()));
        QVERIFY(QFile::exists(finished));
    }

    // An unfinished rewrite of an existing fax leaves the old one whole.
    void abandonedRewriteKeepsOldFile() {
        const QString path = m_dir.filePath("fax.fax");
        writeFax(path, {{patternPage(50, 0), FaxResolution::Fine}});
        const QByteArray before = readBytes(path);
        {
            FaxDocumentWriter writer(path);
            writer.addPage(patternPage(70, 1), FaxResolution::Standard);
        }
        // Comparing bytes, not pages, shows that the old file was not touched at all.
        QCOMPARE(readBytes(path), before);
        // A rewrite that is finished does replace the old file, and the new one has two pages
        // where the old had one.
        writeFax(path, {{patternPage(70, 1), FaxResolution::Standard},
                        {patternPage(70, 2), FaxResolution::Standard}});
        QCOMPARE(FaxDocument(path).pageCount(), 2);
    }

    void finishWithoutPages() {
        const QString path = m_dir.filePath("fax.fax");
        FaxDocumentWriter writer(path);
        const QString temporary = writer.temporaryPath();
        QVERIFY_THROWS_EXCEPTION(FaxError, writer.finish());
        QVERIFY(!QFile::exists(path));
        // The writer is still in scope, so it is the failed finish() and not the destructor that
        // removed the file.
        QVERIFY(!QFile::exists(temporary));
    }

    void unwritableDirectory() {
        // The constructor throws by itself, so a caller learns of a bad location before any page
        // is added.
        QVERIFY_THROWS_EXCEPTION(FaxError,
                                 FaxDocumentWriter(m_dir.filePath("missing/dir/fax.fax")));
        writeBytes(m_dir.filePath("plainfile"), "x");
        // The path lies below a plain file, so no directory can exist there or be created. The
        // constructor that takes a date must report this as a FaxError too.
        QVERIFY_THROWS_EXCEPTION(
            FaxError, FaxDocumentWriter(m_dir.filePath("plainfile/sub"), QDate(2026, 1, 2)));
    }

private:
    // Passes only if opening throws a FaxError that carries this path, a reason that is not empty,
    // and a message starting with the path. With reasonPart given, the reason must also contain
    // that text, which ties the refusal to the intended check. Other exceptions pass through and
    // fail the test.
    void expectFaxError(const QString &path, const char *reasonPart = nullptr) {
        try {
            FaxDocument document(path);
            QFAIL(qPrintable("opened as a fax with " + QString::number(document.pageCount()) +
                             " pages"));
        } catch (const FaxError &error) {
            QCOMPARE(error.path(), path);
            QVERIFY(!error.reason().isEmpty());
            QVERIFY(QString::fromStdString(error.what()).startsWith(path));
            if (reasonPart != nullptr) {
                QVERIFY2(error.reason().contains(reasonPart), qPrintable(error.reason()));
            }
        }
    }

    // Refers to the owning pointer and not to the directory, so m_dir follows along when init()
    // replaces the directory. Before the first init() the pointer is null and neither method may
    // be called.
    struct DirRef {
        std::unique_ptr<QTemporaryDir> &owner;
        QString filePath(const QString &name) const { return owner->filePath(name); }
        QString path() const { return owner->path(); }
    };
    // Declared before m_dir, which binds a reference to it while the test object is being
    // constructed.
    std::unique_ptr<QTemporaryDir> m_dirOwner;
    DirRef m_dir{m_dirOwner}; // a fresh directory for every test
    // Lives as long as the test object and is not replaced by init(), so it is there for data
    // functions.
    QTemporaryDir m_fixtures;
};

// Supplies main(), with the application object that drawing text and images in Qt needs. The
// include after it brings in the meta-object code that Q_OBJECT requires when the class is defined
// in a source file.
QTEST_MAIN(TestFaxDocument)
#include "tst_faxdocument.moc"
