/*
 * Stands in for the user: each call records what was shown, then takes the oldest queued reply or,
 * with none left, the negative one. Yes/no and OK/Cancel questions draw on one answer queue, and
 * both file dialogs on one name queue, so a test must queue replies in the order the code will
 * ask.
 */
#include "support/ScriptedPrompts.h"

QStringList ScriptedPrompts::texts() const {
    QStringList out;
    for (const Shown &s : m_shown)
        out.append(s.text);
    return out;
}

UserPrompts::Answer ScriptedPrompts::askYesNo(const QString &text) {
    m_shown.append({"yesno", text});
    return m_answers.isEmpty() ? Answer::No : m_answers.takeFirst();
}

UserPrompts::Answer ScriptedPrompts::askYesNoWithHelp(const QString &text,
                                                      const std::function<void()> &help) {
    // Each queued Help is used up by one turn, so the loop ends at the next other answer or at the
    // default No. Help then Yes records yesno, help, yesno and returns Yes.
    for (;;) {
        const Answer answer = askYesNo(text);
        if (answer != Answer::Help)
            return answer;
        m_shown.append({"help", text});
        help();
    }
}

UserPrompts::Answer ScriptedPrompts::askOkCancel(const QString &text) {
    m_shown.append({"okcancel", text});
    return m_answers.isEmpty() ? Answer::Cancel : m_answers.takeFirst();
}

std::optional<QString> ScriptedPrompts::inputBox(const QString &caption, const QString &prompt,
                                                 const QString &initial) {
    m_shown.append({"input", caption + "|" + prompt + "|" + initial});
    // A queued nullopt and an empty queue look the same to the code under test: no text was given.
    return m_inputs.isEmpty() ? std::nullopt : m_inputs.takeFirst();
}

QString ScriptedPrompts::saveFileName(const QString &caption, const QString &, const QString &) {
    m_shown.append({"save", caption});
    return m_files.isEmpty() ? QString() : m_files.takeFirst();
}

QString ScriptedPrompts::openFileName(const QString &caption, const QString &, const QString &) {
    m_shown.append({"file", caption});
    return m_files.isEmpty() ? QString() : m_files.takeFirst();
}
