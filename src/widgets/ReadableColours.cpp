#include "widgets/ReadableColours.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <cmath>

namespace ReadableColours {

namespace {

double luminance(const QColor &c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

constexpr double Readable = 3.0;

} // namespace

double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor onWindow(const QColor &designed, const QPalette &palette) {
    const QColor background = palette.color(QPalette::Window);
    if (contrast(designed, background) >= Readable)
        return designed;
    const QColor link = palette.color(QPalette::Link);
    const QColor text = palette.color(QPalette::WindowText);
    return contrast(link, background) >= Readable ? link : text;
}

QIcon forButton(const QIcon &icon, const QPalette &palette, int size) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    // The picture's colour, from its opaque pixels; a picture of several colours stays.
    double r = 0, g = 0, b = 0, weight = 0, spread = 0;
    QColor first;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alphaF() < 0.5)
                continue;
            if (!first.isValid())
                first = c;
            spread = std::max(spread, std::abs(luminance(c) - luminance(first)));
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
            weight += 1;
        }
    if (weight == 0 || spread > 0.2)
        return icon;
    const QColor colour = QColor::fromRgbF(float(r / weight), float(g / weight), float(b / weight));
    const QColor button = palette.color(QPalette::Button);
    if (contrast(colour, button) >= Readable)
        return icon;
    QImage tinted = image;
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), palette.color(QPalette::ButtonText));
    painter.end();
    return QIcon(QPixmap::fromImage(tinted));
}

} // namespace ReadableColours
