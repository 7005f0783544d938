#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

// The keys of a window that reach two things at once, so that neither reliably acts: the
// access keys of its buttons, labels, group boxes, tabs and menu bar titles, and the shortcuts
// of its actions, counted over everything shown in the window (windows docked into it
// included); and, separately for each menu, the access letters of its items. One line per
// clash: "Alt+M: &Messages | &Menu"; none when every key is the window's own.
namespace KeyClashes {

inline QString accessKey(const QString &text) {
    return QKeySequence::mnemonic(text).toString();
}

// Who takes a key, and where: everywhere in the window, or only within some of its widgets
// (an action whose shortcut holds for the widgets it was added to and their children).
struct Owner {
    QString what;
    QList<QWidget *> within; // empty: the whole window
};

inline bool overlap(const Owner &a, const Owner &b) {
    if (a.within.isEmpty() || b.within.isEmpty())
        return true;
    for (QWidget *x : a.within)
        for (QWidget *y : b.within)
            if (x == y || x->isAncestorOf(y) || y->isAncestorOf(x))
                return true;
    return false;
}

inline QStringList clashes(const QMultiMap<QString, Owner> &keys, const QString &where) {
    QStringList out;
    for (const QString &key : keys.uniqueKeys()) {
        const QList<Owner> owners = keys.values(key);
        QStringList clashing;
        for (qsizetype i = 0; i < owners.size(); ++i)
            for (qsizetype j = 0; j < owners.size(); ++j)
                if (i != j && overlap(owners[i], owners[j])) {
                    clashing << owners[i].what;
                    break;
                }
        if (clashing.size() > 1)
            out << where + key + ": " + clashing.join(" | ");
    }
    return out;
}

inline QStringList ofMenu(QMenu *menu) {
    QMultiMap<QString, Owner> keys;
    QStringList out;
    for (QAction *action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        if (const QString key = accessKey(action->text()); !key.isEmpty())
            keys.insert(key, {action->text(), {}});
        if (QMenu *sub = action->menu())
            out += ofMenu(sub);
    }
    return clashes(keys, "menu " + menu->title() + ": ") + out;
}

inline QStringList of(QWidget *window) {
    QMultiMap<QString, Owner> keys;
    // Shown in this window: not in a window of its own, floating or not, that it owns.
    const auto shown = [window](QWidget *w) {
        return w->window() == window && w->isVisibleTo(window);
    };
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!shown(button))
            continue;
        // A tool bar's button takes its key from its action, counted below.
        if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->defaultAction())
            continue;
        if (!button->shortcut().isEmpty())
            keys.insert(button->shortcut().toString(), {button->text(), {}});
    }
    for (QLabel *label : window->findChildren<QLabel *>())
        if (shown(label) && label->buddy())
            if (const QString key = accessKey(label->text()); !key.isEmpty())
                keys.insert(key, {label->text(), {}});
    for (QGroupBox *box : window->findChildren<QGroupBox *>())
        if (shown(box))
            if (const QString key = accessKey(box->title()); !key.isEmpty())
                keys.insert(key, {box->title(), {}});
    for (QTabBar *tabs : window->findChildren<QTabBar *>())
        if (shown(tabs))
            for (int i = 0; i < tabs->count(); ++i)
                if (const QString key = accessKey(tabs->tabText(i)); !key.isEmpty())
                    keys.insert(key, {tabs->tabText(i), {}});
    QStringList menus;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        if (!shown(bar))
            continue;
        for (QAction *title : bar->actions()) {
            if (!title->isVisible())
                continue;
            if (const QString key = accessKey(title->text()); !key.isEmpty())
                keys.insert(key, {title->text(), {}});
            if (QMenu *menu = title->menu())
                menus += ofMenu(menu);
        }
    }
    // Every action's own shortcuts, once each: an action may sit in a menu and a tool bar.
    QList<QAction *> actions = window->findChildren<QAction *>();
    for (QWidget *w : window->findChildren<QWidget *>())
        if (shown(w))
            actions += w->actions();
    std::sort(actions.begin(), actions.end());
    actions.erase(std::unique(actions.begin(), actions.end()), actions.end());
    for (QAction *action : actions) {
        if (!action->isVisible() || action->shortcutContext() == Qt::WidgetShortcut)
            continue;
        Owner owner{action->text().isEmpty() ? action->objectName() : action->text(), {}};
        if (action->shortcutContext() == Qt::WidgetWithChildrenShortcut)
            for (QObject *o : action->associatedObjects())
                if (auto *w = qobject_cast<QWidget *>(o); w && !qobject_cast<QMenu *>(w))
                    owner.within << w;
        for (const QKeySequence &key : action->shortcuts())
            keys.insert(key.toString(), owner);
    }
    return clashes(keys, "") + menus;
}

} // namespace KeyClashes
