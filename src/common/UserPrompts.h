#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Every message box, input box, file chooser and busy cursor of the program goes through this
// seam, so logic runs without widgets and tests answer dialogs in advance.
class UserPrompts {
public:
    enum class Answer { Yes, No, Ok, Cancel, Help };

    virtual ~UserPrompts() = default;

    virtual void information(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
    // Confirmation with Yes and No.
    virtual Answer askYesNo(const QString &text) = 0;
    // Confirmation with Yes, No and Help: Help runs `help` and asks again; the answer is Yes or
    // No. Where no one can read help (no screen) it is a plain confirmation.
    virtual Answer askYesNoWithHelp(const QString &text, const std::function<void()> &help) {
        Q_UNUSED(help)
        return askYesNo(text);
    }
    // Confirmation with OK and Cancel.
    virtual Answer askOkCancel(const QString &text) = 0;
    // Input box; nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                            const QString &initial) = 0;
    // File chooser; empty when cancelled.
    virtual QString openFileName(const QString &caption, const QString &directory,
                                 const QString &filter) = 0;
    // File chooser for a file to write, starting at `initialPath`; empty when cancelled. Where
    // no one can choose (no screen) it is always cancelled.
    virtual QString saveFileName(const QString &caption, const QString &initialPath,
                                 const QString &filter) {
        Q_UNUSED(caption)
        Q_UNUSED(initialPath)
        Q_UNUSED(filter)
        return {};
    }
    virtual void setBusy(bool busy) = 0;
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
