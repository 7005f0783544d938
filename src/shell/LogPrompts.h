#pragma once

#include "common/UserPrompts.h"

class QLoggingCategory;

// Messages of a terminal that has no screen: each goes to the log under the category of the
// part that gives it (LogCategories); questions take the negative answer and input boxes are
// cancelled, as nobody is there to answer them.
class LogPrompts final : public UserPrompts {
public:
    // `category` must outlive the prompts (the categories are process-wide).
    explicit LogPrompts(const QLoggingCategory &category);

    void information(const QString &text) override;
    void error(const QString &text) override;
    Answer askYesNo(const QString &text) override;
    Answer askOkCancel(const QString &text) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initial) override;
    QString openFileName(const QString &caption, const QString &directory,
                         const QString &filter) override;
    void setBusy(bool) override {}

private:
    const QLoggingCategory &m_category;
};
