#pragma once

#include <QImage>
#include <QList>
#include <QPageSize>
#include <QString>

class QIODevice;
class QPagedPaintDevice;

// How a received fax is laid on paper, for the printer and for PDF alike: one fax page per
// sheet with the header "FILE: $F" and the footer "PAGE: $P of $N", the page drawn at its own
// size (its dots per inch mapped to the device's) and shrunk, keeping its shape, only when it
// would not fit between them.
class FaxPageRenderer final {
public:
    // "FILE: $F" and "PAGE: $P of $N" filled in.
    static QString fillPrintLine(const QString &pattern, const QString &file, int page, int count);

    // The paper a page came on: Letter when its length is nearer Letter's 11 inches than A4's
    // 297 mm, A4 otherwise; a page far longer than A4 gets a sheet of its own length.
    static QPageSize pageSizeFor(const QImage &page);

    // Every page onto `device`, which the caller has set up (a printer keeps its own paper).
    // With `choosePaper` each sheet first takes the paper its page came on. False when the
    // device cannot be painted on or there are no pages.
    static bool render(QPagedPaintDevice &device, const QList<QImage> &pages,
                       const QString &fileTitle, bool choosePaper);

    // The pages as a PDF document written to `output`; false when nothing could be written.
    static bool writePdf(QIODevice &output, const QList<QImage> &pages, const QString &fileTitle);
};
