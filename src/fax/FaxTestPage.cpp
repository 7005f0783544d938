#include "fax/FaxTestPage.h"

#include "common/DateFormats.h"
#include "fax/FaxImages.h"

#include <QFont>
#include <QPainter>
#include <QPen>

namespace FaxTestPage {

QImage render(const QDate &date, FaxResolution resolution, const QStringList &extraLines) {
    const int rows = FaxFormat::a4Rows(resolution);
    const double yScale = FaxFormat::verticalDpi(resolution) / FaxFormat::HorizontalDpi;

    // Drawn in grey levels with smooth edges, then cut to black and white: small text stays
    // readable at 98 dpi where drawing straight in one bit would break strokes apart.
    QImage canvas(FaxFormat::PageWidth, rows, QImage::Format_Grayscale8);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Coordinates below are square 204 dpi pixels; the page is 1728 x 2385 of them.
        painter.scale(1.0, yScale);
        painter.setPen(QPen(Qt::black, 6));
        painter.setBrush(Qt::NoBrush);

        QFont heading(QStringLiteral("DejaVu Sans"));
        heading.setPixelSize(110);
        heading.setBold(true);
        painter.setFont(heading);
        painter.drawText(QRect(100, 140, 1528, 160), Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("Telvoran test fax"));

        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPixelSize(48);
        painter.setFont(body);
        painter.drawText(QRect(100, 320, 1528, 70), Qt::AlignHCenter | Qt::AlignVCenter,
                         DateFormats::formatShortDate(date));

        QStringList lines{
            QStringLiteral("This page was sent to check that faxes are received."),
            QStringLiteral("If it arrived whole, fax reception on this line works."),
            QStringLiteral("The box below should be square and its lines straight."),
        };
        lines += extraLines;
        int y = 460;
        for (const QString &line : lines) {
            painter.drawText(QRect(160, y, 1408, 64), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += 72;
        }

        // A square box with a grid and diagonals: a wrong aspect or lost rows show at a glance.
        const QRect box(464, qMax(y + 80, 900), 800, 800);
        painter.drawRect(box);
        painter.setPen(QPen(Qt::black, 3));
        for (int step = 1; step < 4; ++step) {
            const int dx = box.left() + box.width() * step / 4;
            const int dy = box.top() + box.height() * step / 4;
            painter.drawLine(dx, box.top(), dx, box.bottom());
            painter.drawLine(box.left(), dy, box.right(), dy);
        }
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());

        painter.setPen(QPen(Qt::black, 4));
        painter.drawRect(QRect(40, 40, FaxFormat::PageWidth - 80, 2385 - 80));
    }

    return FaxImages::toFaxBits(canvas, resolution, Qt::ThresholdDither);
}

} // namespace FaxTestPage
