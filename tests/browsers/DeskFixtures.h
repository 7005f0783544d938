#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

#include <tiffio.h>

// Small files the desk windows show: wave messages and fax files as the lines write them.
namespace DeskFixtures {

// A short PCM wave file (8 kHz, 16 bits, mono), optionally dated.
inline bool writeWave(const QString &path, const QDateTime &modified = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 samples = 800;
    const quint32 dataBytes = samples * 2;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 i = 0; i < samples; ++i)
        out << qint16((i % 40) < 20 ? 3000 : -3000);
    file.close();
    if (modified.isValid()) {
        if (!file.open(QIODevice::ReadWrite))
            return false;
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return true;
}

// A page of the fax width with a line of text and a box, for eyes and for pixel checks.
inline QImage faxPage(int pageNumber, int rows = 1146) {
    QImage page(1728, rows, QImage::Format_Mono);
    page.setColorTable({0xffffffffu, 0xff000000u});
    page.fill(0);
    QImage drawing(page.size(), QImage::Format_RGB32);
    drawing.fill(Qt::white);
    QPainter painter(&drawing);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawRect(60, 60, 1600, rows - 120);
    QFont font("Sans");
    font.setPixelSize(90);
    painter.setFont(font);
    painter.drawText(150, 300, "Telvoran test fax, page " + QString::number(pageNumber));
    painter.end();
    return drawing.convertToFormat(QImage::Format_Mono, {0xffffffffu, 0xff000000u},
                                   Qt::ThresholdDither);
}

// TIFF class F: CCITT Group 3 one-dimensional, 204 x 98 dpi, min-is-white, one IFD per page.
inline bool writeFax(const QString &path, int pageCount) {
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    for (int p = 0; p < pageCount; ++p) {
        const QImage page = faxPage(p + 1);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(page.width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(page.height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 98.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height()));
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(pageCount));
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
        for (int y = 0; y < page.height(); ++y) {
            QByteArray row(reinterpret_cast<const char *>(page.constScanLine(y)), 1728 / 8);
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) {
                TIFFClose(tiff);
                return false;
            }
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

} // namespace DeskFixtures
