#pragma once

#include "fax/FaxFormat.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <memory>

class FaxPageBuilder;
class TiffFile;

struct FaxWriterOptions {
    FaxCompression compression = FaxCompression::T4OneD;
};

// Writes a fax document: a TIFF class F file, one bilevel CCITT Group 3 page per directory,
// 1728 pixels wide, 204 dpi across and 98 or 196 dpi down.
//
// The pages go into a hidden temporary file in the target directory; finish() gives that file
// its final name in one step. Until then nothing exists under the final name, so a call that
// breaks off, a full disk or a crash never leaves half a fax where the viewer would find it.
// A writer destroyed without finish() removes its temporary file.
class FaxDocumentWriter final {
public:
    using Options = FaxWriterOptions;

    // Writes the document to `path`; finish() replaces any file already there.
    explicit FaxDocumentWriter(const QString &path, Options options = {});
    // Writes a received fax into `directory` (made if missing) under the first free name for
    // `receivingDate` (see FaxFileNames), chosen when the fax is finished.
    FaxDocumentWriter(const QString &directory, const QDate &receivingDate, Options options = {});
    ~FaxDocumentWriter();
    FaxDocumentWriter(const FaxDocumentWriter &) = delete;
    FaxDocumentWriter &operator=(const FaxDocumentWriter &) = delete;

    // Appends a page from a Format_Mono or Format_MonoLSB image 1728 pixels wide; throws
    // std::invalid_argument for another image. Throws FaxError when the page cannot be written,
    // after which the writer is abandoned.
    void addPage(const QImage &image, FaxResolution resolution);
    // Appends the page a receiver has gathered. An empty page is refused.
    void addPage(const FaxPageBuilder &page);

    int pageCount() const { return m_pageCount; }
    bool isOpen() const { return m_tiff != nullptr; }

    // Completes the file and moves it to its final name, which it returns. Throws FaxError
    // when there is no page or the file cannot be completed; the temporary file is then gone.
    QString finish();
    // Drops everything written so far. Nothing is left behind.
    void abandon();

    // Removes the temporary files that writers of a process that died left in `directory`,
    // those last changed before `olderThan`; returns how many went. Finished faxes and other
    // files are never touched.
    static int removeStaleTemporaryFiles(const QString &directory, const QDateTime &olderThan);

    // The temporary file being written, for tests and diagnostics.
    QString temporaryPath() const { return m_temporaryPath; }

private:
    void open(const QString &directory);
    void writePage(const QByteArray &rows, int rowCount, FaxResolution resolution);
    void completePageNumbers();
    [[noreturn]] void fail(const QString &reason);
    void checkOpen() const;

    Options m_options;
    QString m_finalPath;
    QString m_directory;
    QDate m_receivingDate;
    QString m_temporaryPath;
    std::unique_ptr<TiffFile> m_tiff;
    int m_pageCount = 0;
};
