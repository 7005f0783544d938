/*
 * Stacks docked windows in a vertical layout and shows a caption while none is docked. No list of
 * docked windows is kept: a window counts as docked when its parent is the site and it is not a
 * top-level window, so reparenting is what docks and undocks it. Each such change is followed by
 * updateCaption and then by a signal.
 */
#include "line/ui/DockSite.h"

#include <QLabel>
#include <QVBoxLayout>

DockSite::DockSite(const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_caption(new QLabel(caption, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_caption->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_caption);
    m_caption->setVisible(!caption.isEmpty());
}

DockSite *DockSite::siteOf(QWidget *window) {
    if (!window || window->isWindow())
        return nullptr;
    return qobject_cast<DockSite *>(window->parentWidget());
}

bool DockSite::holds(QWidget *window) const {
    return window && !window->isWindow() && window->parentWidget() == this;
}

int DockSite::dockedCount() const {
    int n = 0;
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child); w && w != m_caption)
            ++n;
    return n;
}

bool DockSite::dock(QWidget *window) {
    if (!accepts(window) || window == this || window->isAncestorOf(this))
        return false;
    if (holds(window))
        return true;
    if (DockSite *old = siteOf(window)) {
        old->m_layout->removeWidget(window);
        // Unparented before updateCaption, as dockedCount reads the site's children and would
        // still count the window.
        window->setParent(nullptr);
        old->updateCaption();
        emit old->takenOut(window);
    }
    // Qt::Widget clears the window flag, without which holds would stay false; setParent also
    // hides the window, hence the show below.
    window->setParent(this, Qt::Widget);
    m_layout->addWidget(window, 1);
    window->show();
    updateCaption();
    emit dropped(window);
    return true;
}

void DockSite::undock(QWidget *window, QWidget *owner, const QRect &rect) {
    if (!holds(window))
        return;
    m_layout->removeWidget(window);
    window->setParent(owner, Qt::Tool);
    window->setGeometry(rect);
    updateCaption();
    emit takenOut(window);
}

void DockSite::floatWindow(QWidget *window, QWidget *owner, const QRect &rect) {
    if (DockSite *site = siteOf(window)) {
        site->undock(window, owner, rect);
    } else {
        window->setGeometry(rect);
    }
    window->show();
}

void DockSite::updateCaption() {
    m_caption->setVisible(!m_caption->text().isEmpty() && dockedCount() == 0);
}
