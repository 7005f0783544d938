#pragma once

#include <QString>
#include <QStringList>

#include <tiffio.h>

// One open libtiff handle whose warnings and errors are collected here instead of going to
// stderr, so that a failure can be reported with libtiff's own reason. Internal to the fax
// library.
class TiffFile final {
public:
    // Throws FaxError when the file cannot be opened. `mode` as for TIFFOpen.
    TiffFile(const QString &path, const char *mode);
    ~TiffFile();
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;

    TIFF *get() const { return m_tiff; }
    const QString &path() const { return m_path; }

    // Closes the handle (flushing a file being written); true when no error was reported.
    bool close();

    bool hasErrors() const { return !m_errors.isEmpty(); }
    // The collected errors, or `fallback` when libtiff said nothing.
    QString errorText(const QString &fallback) const;

    void addError(const QString &text) { m_errors.append(text); }

private:
    static int onError(TIFF *, void *self, const char *module, const char *fmt, va_list ap);
    static int onWarning(TIFF *, void *self, const char *module, const char *fmt, va_list ap);

    QString m_path;
    TIFF *m_tiff = nullptr;
    QStringList m_errors;
};
