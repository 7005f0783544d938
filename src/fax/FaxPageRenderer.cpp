/*
 * Paints fax images onto a paged device, one per sheet, and offers the same painting as a PDF.
 * render does the layout: it takes the paper from pageSizeFor when told to, opens the painter,
 * then for each page measures the device, writes the text lines and fits the image between them.
 * writePdf prepares a QPdfWriter and leaves the rest to render. Images without dots per metre are
 * measured as fine fax pages.
 */
#include "fax/FaxPageRenderer.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace {

constexpr double MmPerInch = 25.4;
constexpr double A4LengthMm = 297.0;
constexpr double LetterLengthMm = 279.4;
// Pages up to this much longer than A4 are A4 pages with a few extra rows from the sender.
constexpr double LongPageMm = A4LengthMm * 1.05;

// Dots per metre are whole numbers, so 204 dpi is stored as 8031 and comes back as about 203.99.
double dpiOf(int dotsPerMeter, double fallback) {
    return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : fallback;
}

double pageDpiX(const QImage &page) {
    return dpiOf(page.dotsPerMeterX(), 204.0);
}

double pageDpiY(const QImage &page) {
    return dpiOf(page.dotsPerMeterY(), 196.0);
}

} // namespace

QString FaxPageRenderer::fillPrintLine(const QString &pattern, const QString &file, int page,
                                       int count) {
    QString line = pattern;
    line.replace("$F", file);
    line.replace("$P", QString::number(page));
    line.replace("$N", QString::number(count));
    return line;
}

QPageSize FaxPageRenderer::pageSizeFor(const QImage &page) {
    const double lengthMm = page.height() / pageDpiY(page) * MmPerInch;
    if (lengthMm > LongPageMm) {
        const double widthMm = page.width() / pageDpiX(page) * MmPerInch;
        return QPageSize(QSizeF(std::max(widthMm, 210.0), lengthMm), QPageSize::Millimeter,
                         QStringLiteral("Fax page"), QPageSize::ExactMatch);
    }
    const bool letter = std::abs(lengthMm - LetterLengthMm) < std::abs(lengthMm - A4LengthMm);
    return QPageSize(letter ? QPageSize::Letter : QPageSize::A4);
}

bool FaxPageRenderer::render(QPagedPaintDevice &device, const QList<QImage> &pages,
                             const QString &fileTitle, bool choosePaper) {
    if (pages.isEmpty())
        return false;
    // The first sheet's paper must be set before the painter begins; later ones are set before
    // newPage(), which starts a sheet with the size then in force.
    if (choosePaper)
        device.setPageSize(pageSizeFor(pages.first()));
    QPainter painter(&device);
    if (!painter.isActive())
        return false;
    const int count = int(pages.size());
    for (int i = 0; i < count; ++i) {
        const QImage &page = pages.at(i);
        if (i > 0) {
            if (choosePaper)
                device.setPageSize(pageSizeFor(page));
            device.newPage();
        }
        const double deviceDpiX = device.logicalDpiX();
        const double deviceDpiY = device.logicalDpiY();
        const QRect area(0, 0, device.width(), device.height());
        // Text needs the fonts of a graphical application; the windowless attendant has none,
        // so its PDFs carry the pages without header and footer.
        const bool text = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        const int lineHeight = text ? QFontMetrics(painter.font()).height() : 0;
        if (text) {
            painter.drawText(area.left(), area.top(), area.width(), lineHeight, Qt::AlignLeft,
                             fillPrintLine("FILE: $F", fileTitle, i + 1, count));
            painter.drawText(area.left(), area.bottom() - lineHeight, area.width(), lineHeight,
                             Qt::AlignLeft,
                             fillPrintLine("PAGE: $P of $N", fileTitle, i + 1, count));
        }
        // The page at its own size: a standard-resolution row is twice as tall as a fine one.
        QRectF target(area.left(), area.top() + lineHeight * 1.5,
                      page.width() * deviceDpiX / pageDpiX(page),
                      page.height() * deviceDpiY / pageDpiY(page));
        // One and a half lines stay free above the page and as much below. Without text lineHeight
        // is 0 and the page gets the full height.
        const double room = area.height() - lineHeight * 3.0;
        if (target.height() > room || target.width() > area.width()) {
            // The smaller ratio serves both directions, so the shape holds. On A4 with 5 mm
            // margins and no text, 215 mm of width into 200 gives 0.93 and 297 mm of height into
            // 287 gives 0.97, so 0.93 is taken.
            const double scale = qMin(room / target.height(), area.width() / target.width());
            target.setSize(target.size() * scale);
        }
        target.moveLeft(area.left() + (area.width() - target.width()) / 2.0);
        painter.drawImage(target, page);
    }
    return true;
}

bool FaxPageRenderer::writePdf(QIODevice &output, const QList<QImage> &pages,
                               const QString &fileTitle) {
    if (pages.isEmpty())
        return false;
    QPdfWriter writer(&output);
    writer.setTitle(fileTitle);
    writer.setCreator(QStringLiteral("Telvoran"));
    // Fine enough that a fine-resolution fax row maps onto whole device rows.
    writer.setResolution(600);
    writer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    return render(writer, pages, fileTitle, true);
}
