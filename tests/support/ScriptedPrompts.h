#pragma once

#include "common/UserPrompts.h"

#include <QList>

// Answers given in advance, and a record of every message shown. An unanswered question takes
// the negative answer.
class ScriptedPrompts final : public UserPrompts {
public:
    struct Shown {
        QString kind; // "information", "error", "yesno", "okcancel", "input", "file", "help"
        QString text;
    };

    void queueAnswer(Answer answer) { m_answers.append(answer); }
    void queueInput(std::optional<QString> text) { m_inputs.append(text); }
    void queueFileName(const QString &name) { m_files.append(name); }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }
    bool busy() const { return m_busy; }

    void information(const QString &text) override { m_shown.append({"information", text}); }
    void error(const QString &text) override { m_shown.append({"error", text}); }
    Answer askYesNo(const QString &text) override;
    // A queued Help is pressed: the help runs and the question is asked again.
    Answer askYesNoWithHelp(const QString &text, const std::function<void()> &help) override;
    Answer askOkCancel(const QString &text) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initial) override;
    QString openFileName(const QString &caption, const QString &directory,
                         const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &initialPath,
                         const QString &filter) override;
    void setBusy(bool busy) override { m_busy = busy; }

private:
    QList<Shown> m_shown;
    QList<Answer> m_answers;
    QList<std::optional<QString>> m_inputs;
    QStringList m_files;
    bool m_busy = false;
};
