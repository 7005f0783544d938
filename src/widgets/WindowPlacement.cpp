#include "widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

QScreen *screenOf(const QWidget *widget) {
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

// The frame's extra size around the client area; nothing before the window is shown.
QSize frameExtra(const QWidget &window) {
    return window.frameGeometry().size() - window.geometry().size();
}

} // namespace

void WindowPlacement::centreOnScreen(QWidget &window, const QWidget *reference) {
    QScreen *screen = screenOf(reference);
    if (!screen)
        return;
    window.adjustSize();
    const QRect area = screen->availableGeometry();
    const QSize frame = window.size() + frameExtra(window);
    window.move(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                area.y() + std::max(0, (area.height() - frame.height()) / 2));
    keepOnScreen(window);
}

void WindowPlacement::keepOnScreen(QWidget &window) {
    QScreen *screen = screenOf(&window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize extra = frameExtra(window);
    QSize size = window.size();
    size.setWidth(std::min(size.width(), area.width() - extra.width()));
    size.setHeight(std::min(size.height(), area.height() - extra.height()));
    if (size != window.size())
        window.resize(size);
    // move() places the frame's top-left corner.
    const QSize frame = size + extra;
    const int x = std::clamp(window.x(), area.left(), area.left() + area.width() - frame.width());
    const int y = std::clamp(window.y(), area.top(), area.top() + area.height() - frame.height());
    window.move(x, y);
}

namespace {

// The frame is asked after every 50 ms, for a second at most; a window without a frame (no
// window manager) is placed as it is.
void placeWhenKnown(QPointer<QWidget> window, QPoint frameTopLeft, int triesLeft) {
    if (!window)
        return;
    const bool known = window->frameGeometry() != window->geometry();
    if (!known && triesLeft > 0) {
        QTimer::singleShot(50, window, [window, frameTopLeft, triesLeft] {
            placeWhenKnown(window, frameTopLeft, triesLeft - 1);
        });
        return;
    }
    // Once the window exists, move() places its frame.
    window->move(frameTopLeft);
    WindowPlacement::keepOnScreen(*window);
}

} // namespace

void WindowPlacement::placeFrameWhenKnown(QWidget &window, const QPoint &frameTopLeft) {
    placeWhenKnown(&window, frameTopLeft, 20);
}
