#pragma once

#include <QImage>
#include <cstdlib>

// A short fax page with something on every part of its width: bars, a staircase and a run of
// irregular dots, so a lost or shifted row or column shows.
inline QImage faxPattern(int seed, int rows) {
    QImage page(1728, rows, QImage::Format_Mono);
    page.setColor(0, qRgb(255, 255, 255));
    page.setColor(1, qRgb(0, 0, 0));
    page.fill(0);
    quint32 noise = 2463534242u + quint32(seed);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 1728; ++x) {
            bool black = false;
            if (y < 40)
                black = (x / (24 + 8 * seed)) % 2 == 0;
            else if (y < 120)
                black = std::abs(x / 16 - (y - 40) * (seed + 1)) < 2;
            else if (x % 64 == 0) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                black = noise % 3 == 0;
            }
            page.setPixel(x, y, black ? 1 : 0);
        }
    }
    return page;
}

inline bool samePixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (qGray(a.pixel(x, y)) != qGray(b.pixel(x, y)))
                return false;
        }
    }
    return true;
}
