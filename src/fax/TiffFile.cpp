#include "fax/TiffFile.h"

#include "fax/FaxError.h"

#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Generous for any fax page, small enough that a hostile file cannot exhaust memory.
constexpr tmsize_t MaxSingleAllocation = 64 * 1024 * 1024;

QString formatMessage(const char *module, const char *fmt, va_list ap) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    const QString text = QString::fromLocal8Bit(buffer);
    if (module == nullptr || *module == '\0') {
        return text;
    }
    return QString::fromLocal8Bit(module) + QStringLiteral(": ") + text;
}

// Messages that libtiff sends without a handle never reach stderr either.
void silentHandler(const char *, const char *, va_list) {}

void silenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(silentHandler);
        TIFFSetWarningHandler(silentHandler);
    });
}

} // namespace

TiffFile::TiffFile(const QString &path, const char *mode)
    : m_path(path) {
    silenceGlobalHandlers();
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffFile::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffFile::onWarning, this);
    m_tiff = TIFFOpenExt(QFile::encodeName(path).constData(), mode, options);
    TIFFOpenOptionsFree(options);
    if (m_tiff == nullptr) {
        throw FaxError(path, errorText(QStringLiteral("cannot open the file")));
    }
}

TiffFile::~TiffFile() {
    close();
}

bool TiffFile::close() {
    if (m_tiff != nullptr) {
        TIFF *tiff = m_tiff;
        m_tiff = nullptr;
        TIFFClose(tiff);
    }
    return m_errors.isEmpty();
}

QString TiffFile::errorText(const QString &fallback) const {
    return m_errors.isEmpty() ? fallback : m_errors.join(QStringLiteral("; "));
}

int TiffFile::onError(TIFF *, void *self, const char *module, const char *fmt, va_list ap) {
    static_cast<TiffFile *>(self)->m_errors.append(formatMessage(module, fmt, ap));
    return 1;
}

int TiffFile::onWarning(TIFF *, void *self, const char *module, const char *fmt, va_list ap) {
    // Warnings (a bad row in a received page, an unknown tag) do not stop a fax from being
    // shown and are dropped. A tag whose value lies past the end of the file is the one
    // warning that means the file itself is cut short.
    const QString text = formatMessage(module, fmt, ap);
    if (text.contains(QLatin1String("IO error"))) {
        static_cast<TiffFile *>(self)->m_errors.append(text);
    }
    return 1;
}
