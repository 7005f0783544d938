#include "widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

QScreen *screenOf(const QWidget *widget) {
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

// The frame's margins as the window manager told them. QWidget::frameGeometry() may keep the
// empty margins it found before the window was framed, so the native window is asked.
QMargins frameMargins(const QWidget &window) {
    if (const QWindow *handle = window.windowHandle())
        return handle->frameMargins();
    return {};
}

// The frame's extra size around the client area; nothing before the window is shown.
QSize frameExtra(const QWidget &window) {
    const QMargins m = frameMargins(window);
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Where the frame's top-left corner is, and putting it there, through the native window once
// there is one (QWidget::move() would take the stale margins for the frame).
QPoint framePosition(const QWidget &window) {
    if (const QWindow *handle = window.windowHandle())
        return handle->framePosition();
    return window.pos();
}

void moveFrame(QWidget &window, const QPoint &frameTopLeft) {
    if (QWindow *handle = window.windowHandle())
        handle->setFramePosition(frameTopLeft);
    else
        window.move(frameTopLeft);
}

} // namespace

void WindowPlacement::centreOnScreen(QWidget &window, const QWidget *reference) {
    QScreen *screen = screenOf(reference);
    if (!screen)
        return;
    window.adjustSize();
    const QRect area = screen->availableGeometry();
    const QSize frame = window.size() + frameExtra(window);
    moveFrame(window, QPoint(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                             area.y() + std::max(0, (area.height() - frame.height()) / 2)));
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
    const QSize frame = size + extra;
    const QPoint at = framePosition(window);
    const int x = std::clamp(at.x(), area.left(), area.left() + area.width() - frame.width());
    const int y = std::clamp(at.y(), area.top(), area.top() + area.height() - frame.height());
    if (QPoint(x, y) != at)
        moveFrame(window, QPoint(x, y));
}

namespace {

// The frame is asked after every 50 ms, for a second at most; a window without a frame (no
// window manager) is placed as it is.
void placeWhenKnown(QPointer<QWidget> window, QPoint frameTopLeft, int triesLeft) {
    if (!window)
        return;
    const bool known = !frameMargins(*window).isNull();
    if (!known && triesLeft > 0) {
        QTimer::singleShot(50, window, [window, frameTopLeft, triesLeft] {
            placeWhenKnown(window, frameTopLeft, triesLeft - 1);
        });
        return;
    }
    moveFrame(*window, frameTopLeft);
    WindowPlacement::keepOnScreen(*window);
}

} // namespace

void WindowPlacement::placeFrameWhenKnown(QWidget &window, const QPoint &frameTopLeft) {
    placeWhenKnown(&window, frameTopLeft, 20);
}
