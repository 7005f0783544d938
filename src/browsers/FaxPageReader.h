#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Reads the pages of a received fax file for showing and printing.
class FaxPageReader {
public:
    virtual ~FaxPageReader() = default;
    // Every page as a 1-bit image carrying its resolution in its dots per metre. Throws an
    // exception derived from std::exception saying why when the file is not a fax file or is
    // damaged.
    virtual QList<QImage> readPages(const QString &path) = 0;
};

// Fax files as the lines write them (TIFF class F), read through the fax documents library.
class FaxDocumentPageReader final : public FaxPageReader {
public:
    QList<QImage> readPages(const QString &path) override;
};
