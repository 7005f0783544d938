/*
 * Paints finished report pages by scaling the layout's 1200-per-inch dots to the resolution of the
 * target. drawPage does the drawing for the rest: pageImage calls it for a bitmap, renderPages for
 * a run of pages on a paged device, and writePdf hands renderPages a PDF writer. pageImage needs a
 * page that is already laid out, while renderPages completes the layout itself before it counts
 * pages.
 */
#include "reports/ReportRenderer.h"

#include "reports/ReportLayout.h"

#include <QCoreApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace ReportRenderer {

void drawPage(QPainter &painter, const ReportLayout &layout, int index) {
    const ReportPage &page = layout.page(index);
    // Style indexes are unsigned, so -1 matches none and the first text item sets font and pen.
    int current = -1;
    for (const PageItem &item : page.items) {
        const ItemStyle &style = layout.style(item.style);
        if (item.kind == PageItem::Kind::Line) {
            // The pen is as thick as the rectangle is high and runs along its middle, so with flat
            // caps the stroke fills just that rectangle; square caps would make it longer at both
            // ends.
            QPen pen(style.color, item.rect.height());
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            const double y = item.rect.center().y();
            painter.drawLine(QPointF(item.rect.left(), y), QPointF(item.rect.right(), y));
            // The rule replaced the pen, so the next text must set its style again, even an
            // unchanged one.
            current = -1;
            continue;
        }
        if (item.style != current) {
            painter.setFont(style.font);
            painter.setPen(style.color);
            current = item.style;
        }
        if (item.kind == PageItem::Kind::Text)
            painter.drawText(item.rect, item.flags, item.text);
        else
            painter.drawText(item.rect, item.flags, layout.systemText(item, index));
    }
}

QImage pageImage(const ReportLayout &layout, int index, double dpi) {
    const double scale = dpi / ReportLayout::DotsPerInch;
    const QSizeF size = layout.pageSizeDots() * scale;
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    drawPage(painter, layout, index);
    return image;
}

bool renderPages(ReportLayout &layout, QPagedPaintDevice &device, int from, int to,
                 const Progress &progress, QString *error) {
    layout.layoutAll();
    const int last = to < 0 ? layout.pageCount() - 1 : std::min(to, layout.pageCount() - 1);
    const int first = std::max(0, from);
    const PageSetup &setup = layout.definition().page;
    device.setPageSize(
        QPageSize(setup.sizeMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    device.setPageMargins(QMarginsF(0, 0, 0, 0));

    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QCoreApplication::translate("ReportRenderer", "Cannot open the output.");
        return false;
    }
    const QPageLayout pageLayout = device.pageLayout();
    const int dpi = device.logicalDpiX();
    // If the device keeps margins of its own, its origin lies inside the paper; this is that
    // distance in device pixels.
    const QPoint offset =
        pageLayout.paintRectPixels(dpi).topLeft() - pageLayout.fullRectPixels(dpi).topLeft();
    const double scale = dpi / ReportLayout::DotsPerInch;
    const int total = std::max(0, last - first + 1);
    for (int i = first; i <= last; ++i) {
        // Beginning the painter opened the first page, so only later ones ask for a new page.
        if (i > first && !device.newPage()) {
            if (error)
                *error = QCoreApplication::translate("ReportRenderer", "Cannot start a page.");
            painter.end();
            return false;
        }
        painter.resetTransform();
        // The shift comes before the scaling because it is in device pixels: at 600 dpi with an
        // offset of 100, dot 1200 lands on pixel 1200 * 0.5 - 100 = 500.
        painter.translate(-offset);
        painter.scale(scale, scale);
        drawPage(painter, layout, i);
        if (progress && !progress(i - first + 1, total)) {
            if (error)
                *error = QCoreApplication::translate("ReportRenderer", "Stopped.");
            painter.end();
            return false;
        }
    }
    painter.end();
    return true;
}

bool writePdf(ReportLayout &layout, const QString &path, QString *error) {
    QPdfWriter writer(path);
    writer.setResolution(int(ReportLayout::DotsPerInch));
    writer.setTitle(layout.definition().title);
    writer.setCreator(QStringLiteral("Telvoran"));
    return renderPages(layout, writer, 0, -1, {}, error);
}

} // namespace ReportRenderer
