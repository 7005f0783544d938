#pragma once

#include "common/UserPrompts.h"

// Messages of a terminal that has no screen: each goes to the log (standard error, which the
// journal takes, with the journal's priority prefix); questions take the negative answer and
// input boxes are cancelled, as nobody is there to answer them.
class LogPrompts final : public UserPrompts {
public:
    void information(const QString &text) override;
    void error(const QString &text) override;
    Answer askYesNo(const QString &text) override;
    Answer askOkCancel(const QString &text) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initial) override;
    QString openFileName(const QString &caption, const QString &directory,
                         const QString &filter) override;
    void setBusy(bool) override {}

    // A line of the log at the journal's "info" priority.
    static void log(const QString &text);
    // At its "err" priority.
    static void logError(const QString &text);
};
