#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include "fax/FaxDocumentWriter.h"
#include "fax/FaxTestPage.h"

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

// A fax file as a line writes it: TIFF class F, standard resolution, the fax library's test
// page with the page number under it.
inline bool writeFax(const QString &path, int pageCount) {
    try {
        FaxDocumentWriter writer(path);
        for (int p = 1; p <= pageCount; ++p)
            writer.addPage(FaxTestPage::render(QDate(2026, 12, 21), FaxResolution::Standard,
                                               {"Page " + QString::number(p)}),
                           FaxResolution::Standard);
        writer.finish();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace DeskFixtures
