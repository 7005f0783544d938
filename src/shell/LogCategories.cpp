#include "shell/LogCategories.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

Q_LOGGING_CATEGORY(lcAttendant, "telvoran.attendant", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLine, "telvoran.line", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDb, "telvoran.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMail, "telvoran.mail", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "telvoran.net", QtInfoMsg)

namespace {

// syslog's priorities, as the journal reads them from "<n>" at a line's start.
char priorityOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return '7';
    case QtInfoMsg:
        return '6';
    case QtWarningMsg:
        return '4';
    case QtCriticalMsg:
        return '3';
    case QtFatalMsg:
        return '2';
    }
    return '6';
}

void toJournal(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    QString one = text;
    one.replace(u'\n', u' ');
    QByteArray line;
    line += '<';
    line += priorityOf(type);
    line += '>';
    if (context.category && *context.category && qstrcmp(context.category, "default") != 0) {
        line += context.category;
        line += ": ";
    }
    line += one.toUtf8();
    line += '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void LogCategories::installJournalHandler() {
    qInstallMessageHandler(toJournal);
}
