#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Every message box, input box, file chooser and busy cursor of the program goes through this
// seam, so logic runs without widgets and tests answer dialogs in advance.
class UserPrompts {
public:
    enum class Answer { Yes, No, Ok, Cancel };

    virtual ~UserPrompts() = default;

    virtual void information(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
    // Confirmation with Yes and No.
    virtual Answer askYesNo(const QString &text) = 0;
    // Confirmation with OK and Cancel.
    virtual Answer askOkCancel(const QString &text) = 0;
    // Input box; nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                            const QString &initial) = 0;
    // File chooser; empty when cancelled.
    virtual QString openFileName(const QString &caption, const QString &directory,
                                 const QString &filter) = 0;
    virtual void setBusy(bool busy) = 0;
};

// Answers given in advance, and a record of every message shown, for tests and for runs
// without a person. An unanswered question takes the negative answer.
class ScriptedPrompts final : public UserPrompts {
public:
    struct Shown {
        QString kind; // "information", "error", "yesno", "okcancel", "input", "file"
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
    Answer askOkCancel(const QString &text) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initial) override;
    QString openFileName(const QString &caption, const QString &directory,
                         const QString &filter) override;
    void setBusy(bool busy) override { m_busy = busy; }

private:
    QList<Shown> m_shown;
    QList<Answer> m_answers;
    QList<std::optional<QString>> m_inputs;
    QStringList m_files;
    bool m_busy = false;
};

// Shows the busy cursor for the lifetime of the object, also when an error ends the work.
class BusyCursor final {
    Q_DISABLE_COPY_MOVE(BusyCursor)
public:
    explicit BusyCursor(UserPrompts &prompts)
        : m_prompts(prompts) {
        m_prompts.setBusy(true);
    }
    ~BusyCursor() { m_prompts.setBusy(false); }

private:
    UserPrompts &m_prompts;
};
