/*
 * Turns each prompt into a modal Qt dialog and hands back the answer once the user has closed it.
 * The dialogs run their own event loop, so timers and other events of the program are still
 * handled while a call waits. Every dialog asks for its owner afresh, and the busy cursor is
 * counted apart from them.
 */
#include "shell/ui/WidgetPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QString title() {
    // Falls back to the application name while no display name is set, so the start's
    // setApplicationName is enough to head the boxes.
    return QGuiApplication::applicationDisplayName();
}
} // namespace

QWidget *WidgetPrompts::owner() const {
    // Over the window that raised the message, when one of ours is active.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    // Reached when no window of the program has the focus; may be null, which gives a box without
    // a parent.
    return m_parent;
}

void WidgetPrompts::information(const QString &text) {
    QMessageBox::information(owner(), title(), text);
}

void WidgetPrompts::error(const QString &text) {
    QMessageBox::critical(owner(), title(), text);
}

UserPrompts::Answer WidgetPrompts::askYesNo(const QString &text) {
    return QMessageBox::question(owner(), title(), text, QMessageBox::Yes | QMessageBox::No) ==
                   QMessageBox::Yes
               ? Answer::Yes
               : Answer::No;
}

UserPrompts::Answer WidgetPrompts::askYesNoWithHelp(const QString &text,
                                                    const std::function<void()> &help) {
    // Help doesn't answer the question: it runs the callback, which must not be empty, and asks
    // again. The owner is looked up each round, so the new box lies over a help window that has
    // become active.
    for (;;) {
        const QMessageBox::StandardButton pressed = QMessageBox::question(
            owner(), title(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Help);
        if (pressed != QMessageBox::Help)
            return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
        help();
    }
}

UserPrompts::Answer WidgetPrompts::askOkCancel(const QString &text) {
    return QMessageBox::question(owner(), title(), text, QMessageBox::Ok | QMessageBox::Cancel) ==
                   QMessageBox::Ok
               ? Answer::Ok
               : Answer::Cancel;
}

std::optional<QString> WidgetPrompts::inputBox(const QString &caption, const QString &prompt,
                                               const QString &initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner(), caption, prompt, QLineEdit::Normal, initial, &ok);
    // Cancel gives nullopt, while OK on an empty field gives an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

QString WidgetPrompts::openFileName(const QString &caption, const QString &directory,
                                    const QString &filter) {
    // An empty string means that the user cancelled.
    return QFileDialog::getOpenFileName(owner(), caption, directory, filter);
}

QString WidgetPrompts::saveFileName(const QString &caption, const QString &initialPath,
                                    const QString &filter) {
    return QFileDialog::getSaveFileName(owner(), caption, initialPath, filter);
}

// Calls nest: true, true, false, false sets the cursor at the first and restores it at the fourth.
// A false without a matching true is ignored, so the depth never drops below zero.
void WidgetPrompts::setBusy(bool busy) {
    if (busy) {
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0 && --m_busyDepth == 0) {
        QApplication::restoreOverrideCursor();
    }
}
