/*
 * Collects a fax page as one flat byte array, FaxFormat::RowBytes bytes per row with no gaps, and
 * turns it into an image on request. Rows arrive as raw bytes, blank rows, repeats or a whole
 * image, and each route ends in the same layout: most significant bit first, set bit black. The
 * append methods pass the reserveRows check before they touch the array, so a refused call leaves
 * the page as it was.
 */
#include "fax/FaxPageBuilder.h"

#include <QColor>

#include <cstring>

#include <stdexcept>

namespace {

// Mirrors the bits by swapping halves, then pairs, then neighbours: 0x01 becomes 0x10, then 0x40,
// then 0x80.
unsigned char reversedBits(unsigned char byte) {
    byte = static_cast<unsigned char>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<unsigned char>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    byte = static_cast<unsigned char>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
    return byte;
}

bool isDark(QRgb colour) {
    return qGray(colour) < 128;
}

} // namespace

FaxPageBuilder::FaxPageBuilder(FaxResolution resolution)
    : m_resolution(resolution) {}

// Checks the limit and allocates nothing. Subtracting count from the limit, instead of adding it
// to rowCount(), keeps a huge count from overflowing int.
void FaxPageBuilder::reserveRows(int count) const {
    if (count < 0 || rowCount() > FaxFormat::MaxPageRows - count) {
        throw std::length_error("fax page longer than " + std::to_string(FaxFormat::MaxPageRows) +
                                " rows");
    }
}

void FaxPageBuilder::appendRow(QByteArrayView row, BitOrder order) {
    if (row.size() != FaxFormat::RowBytes) {
        throw std::invalid_argument("fax row of " + std::to_string(row.size()) +
                                    " bytes, expected " + std::to_string(FaxFormat::RowBytes));
    }
    reserveRows(1);
    if (order == BitOrder::MsbFirst) {
        m_rows.append(row.data(), row.size());
        return;
    }
    const qsizetype start = m_rows.size();
    m_rows.resize(start + row.size());
    for (qsizetype i = 0; i < row.size(); ++i) {
        m_rows[start + i] = static_cast<char>(reversedBits(static_cast<unsigned char>(row[i])));
    }
}

void FaxPageBuilder::appendWhiteRows(int count) {
    reserveRows(count);
    m_rows.append(qsizetype(count) * FaxFormat::RowBytes, '\0');
}

void FaxPageBuilder::repeatLastRow() {
    if (m_rows.isEmpty()) {
        appendWhiteRows(1);
        return;
    }
    reserveRows(1);
    // A copy of its own, so that growing m_rows cannot move the bytes while they are being read.
    const QByteArray last = m_rows.right(FaxFormat::RowBytes);
    m_rows.append(last);
}

void FaxPageBuilder::appendImage(const QImage &image) {
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_MonoLSB) {
        throw std::invalid_argument("fax page image must be a 1-bit image");
    }
    if (image.width() != FaxFormat::PageWidth) {
        throw std::invalid_argument("fax page image must be " +
                                    std::to_string(FaxFormat::PageWidth) + " pixels wide, not " +
                                    std::to_string(image.width()));
    }
    reserveRows(image.height());

    // Brings Format_MonoLSB to the bit order of m_rows, so the loop below can work on whole bytes.
    const QImage mono = image.convertToFormat(QImage::Format_Mono);
    const QList<QRgb> colours = mono.colorTable();
    // Bit value v is black when colour table entry v is dark. Without a table Qt's own
    // default holds: 0 black, 1 white.
    const bool zeroIsBlack = colours.size() > 0 ? isDark(colours[0]) : true;
    const bool oneIsBlack = colours.size() > 1 ? isDark(colours[1]) : false;

    const qsizetype start = m_rows.size();
    m_rows.resize(start + qsizetype(mono.height()) * FaxFormat::RowBytes);
    char *out = m_rows.data() + start;
    for (int y = 0; y < mono.height(); ++y, out += FaxFormat::RowBytes) {
        const uchar *in = mono.constScanLine(y);
        for (int i = 0; i < FaxFormat::RowBytes; ++i) {
            unsigned char bits;
            // Index 1 dark and index 0 light is already the fax layout; the reverse table needs
            // each byte inverted.
            if (oneIsBlack && !zeroIsBlack) {
                bits = in[i];
            } else if (zeroIsBlack && !oneIsBlack) {
                bits = static_cast<unsigned char>(~in[i]);
            } else {
                bits = oneIsBlack ? 0xFF : 0x00; // both entries the same colour
            }
            out[i] = static_cast<char>(bits);
        }
    }
}

// With no rows the image has height 0, which Qt treats as a null image. Rows are copied singly
// because scanLine() places them by Qt's own stride.
QImage FaxPageBuilder::image() const {
    QImage page(FaxFormat::PageWidth, rowCount(), QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const char *in = m_rows.constData();
    for (int y = 0; y < page.height(); ++y, in += FaxFormat::RowBytes) {
        std::memcpy(page.scanLine(y), in, FaxFormat::RowBytes);
    }
    page.setDotsPerMeterX(qRound(FaxFormat::HorizontalDpi / 0.0254));
    page.setDotsPerMeterY(qRound(FaxFormat::verticalDpi(m_resolution) / 0.0254));
    return page;
}
