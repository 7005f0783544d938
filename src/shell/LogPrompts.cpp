/*
 * Stands in for message boxes and dialogs by writing each text to standard error and returning the
 * refusing answer at once, so a caller never blocks. The overrides go through log() or logError(),
 * which differ only in the priority they pass to write().
 */
#include "shell/LogPrompts.h"

#include <cstdio>

namespace {

// "<6>" and "<3>" are the journal's priorities of a line on standard error; a terminal shows
// them as they are, which does no harm.
void write(const char *priority, const QString &text) {
    // A priority prefix covers one line only, so line breaks become spaces: "A\nB" at info goes
    // out as "<6>A B".
    QString one = text;
    one.replace(u'\n', u' ');
    const QByteArray line = QByteArray(priority) + one.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void LogPrompts::log(const QString &text) {
    write("<6>", text);
}

void LogPrompts::logError(const QString &text) {
    write("<3>", text);
}

void LogPrompts::information(const QString &text) {
    log(text);
}

void LogPrompts::error(const QString &text) {
    logError(text);
}

UserPrompts::Answer LogPrompts::askYesNo(const QString &text) {
    log(text + QStringLiteral(" [answered No]"));
    return Answer::No;
}

UserPrompts::Answer LogPrompts::askOkCancel(const QString &text) {
    log(text + QStringLiteral(" [answered Cancel]"));
    return Answer::Cancel;
}

std::optional<QString> LogPrompts::inputBox(const QString &caption, const QString &prompt,
                                            const QString &) {
    log(caption + u' ' + prompt + QStringLiteral(" [cancelled]"));
    // No value, rather than an empty text, tells the caller that the box was cancelled.
    return std::nullopt;
}

QString LogPrompts::openFileName(const QString &caption, const QString &, const QString &) {
    log(caption + QStringLiteral(" [cancelled]"));
    return {};
}
