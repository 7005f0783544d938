#include "sip/SipJournal.h"

#include <cstdio>

namespace {

void writeLine(const char *priority, const QString &account, const QString &text) {
    QString one = QStringLiteral("SIP account %1: %2").arg(account, text);
    one.replace(u'\n', u' ');
    const QByteArray line = QByteArray(priority) + one.toUtf8() + '\n';
    // One write per line, so lines of two threads never interleave.
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

namespace SipJournal {

void info(const QString &account, const QString &text) {
    writeLine("<6>", account, text);
}

void warning(const QString &account, const QString &text) {
    writeLine("<4>", account, text);
}

} // namespace SipJournal
