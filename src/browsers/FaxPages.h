#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <stdexcept>

// Reads the pages of a received fax file for showing and printing.
class FaxPageReader {
public:
    virtual ~FaxPageReader() = default;
    // Every page as a 1-bit image carrying its resolution. Throws std::runtime_error saying why
    // when the file is not a fax file or is damaged.
    virtual QList<QImage> readPages(const QString &path) = 0;
};

// Fax files in TIFF class F, read with libtiff.
class TiffFaxPageReader final : public FaxPageReader {
public:
    QList<QImage> readPages(const QString &path) override;
};
