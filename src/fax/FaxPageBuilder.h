#pragma once

#include "fax/FaxFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

// One fax page gathered row by row, as a fax receiver decodes it: each row is 1728 pixels
// packed eight to a byte, a set bit a black pixel (the T.4 convention).
class FaxPageBuilder final {
public:
    // Fax modems hand bits over least significant first, the order of the line; most
    // significant first is the order of a packed image row.
    enum class BitOrder { MsbFirst, LsbFirst };

    explicit FaxPageBuilder(FaxResolution resolution);

    // Appends one row of FaxFormat::RowBytes bytes. Throws std::invalid_argument for a row of
    // another length and std::length_error past FaxFormat::MaxPageRows.
    void appendRow(QByteArrayView row, BitOrder order = BitOrder::MsbFirst);
    void appendWhiteRows(int count);
    // Repeats the row above (white on the first row): how a receiver fills in a row that
    // arrived damaged.
    void repeatLastRow();

    // The rows of a 1-bit image, black where the image's colour is dark. Accepts
    // Format_Mono and Format_MonoLSB images FaxFormat::PageWidth wide; throws
    // std::invalid_argument for any other.
    void appendImage(const QImage &image);

    FaxResolution resolution() const { return m_resolution; }
    int rowCount() const { return int(m_rows.size() / FaxFormat::RowBytes); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // Packed rows, most significant bit first, set bit black.
    const QByteArray &rows() const { return m_rows; }

    // The page so far as a Format_Mono image (index 0 white, 1 black) carrying its
    // resolution.
    QImage image() const;

    void clear() { m_rows.clear(); }

private:
    void reserveRows(int count) const;

    FaxResolution m_resolution;
    QByteArray m_rows;
};
