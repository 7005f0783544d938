#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

// A panel other windows dock into: docked windows stack in it, top to bottom, and fill it.
// It accepts only the windows its filter lets in, and tells its owner when one is dropped on it
// or taken out of it.
class DockSite final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DockSite)
public:
    explicit DockSite(const QString &caption = QString(), QWidget *parent = nullptr);

    void setAccepts(std::function<bool(QWidget *)> accepts) { m_accepts = std::move(accepts); }
    bool accepts(QWidget *window) const { return m_accepts && m_accepts(window); }

    // Docks the window here, taking it out of the site it was docked in before. False when the
    // site does not accept it.
    bool dock(QWidget *window);
    // Takes a docked window out and floats it as a tool window of `owner` in `rect`.
    void undock(QWidget *window, QWidget *owner, const QRect &rect);
    bool holds(QWidget *window) const;
    int dockedCount() const;

    // The site a window is docked in; null when it floats.
    static DockSite *siteOf(QWidget *window);
    // Floats a window wherever it is (docked or not) as a tool window of `owner` in `rect`.
    static void floatWindow(QWidget *window, QWidget *owner, const QRect &rect);

signals:
    void dropped(QWidget *window);
    void takenOut(QWidget *window);

private:
    void updateCaption();

    std::function<bool(QWidget *)> m_accepts;
    QVBoxLayout *m_layout;
    QLabel *m_caption;
};
