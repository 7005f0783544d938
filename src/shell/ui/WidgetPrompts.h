/*
 * Declares the prompts as Qt dialogs that share two pieces of state: a fallback parent and the
 * depth of nested busy calls. An object can be used before any window exists and be given its
 * parent later, as the program's start does.
 */
#pragma once

#include "common/UserPrompts.h"

class QWidget;

// The user-facing answers to the prompts seam: message boxes, input boxes, file choosers and
// the busy cursor, parented to the given window.
class WidgetPrompts final : public UserPrompts {
public:
    explicit WidgetPrompts(QWidget *parent = nullptr)
        : m_parent(parent) {}
    // Affects only dialogs opened afterwards. The widget is not owned here.
    void setParent(QWidget *parent) { m_parent = parent; }

    void information(const QString &text) override;
    void error(const QString &text) override;
    Answer askYesNo(const QString &text) override;
    Answer askYesNoWithHelp(const QString &text, const std::function<void()> &help) override;
    Answer askOkCancel(const QString &text) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initial) override;
    QString openFileName(const QString &caption, const QString &directory,
                         const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &initialPath,
                         const QString &filter) override;
    void setBusy(bool busy) override;

private:
    QWidget *owner() const;

    QWidget *m_parent;
    // Number of setBusy(true) calls still open; the wait cursor shows while it is above zero.
    int m_busyDepth = 0;
};
