#include "line/MessageFileNames.h"

#include "line/LineTypes.h"

#include <QFile>
#include <unistd.h>

namespace MessageFileNames {

QString safeComponent(const QString &text) {
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c)) ? u'_' : c;
    // With the separators gone ".." cannot climb, but a name made of dots alone is still
    // special to some tools; keep no run of two dots at all.
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_."));
    return out;
}

QString messageStem(const QString &mailbox, int number) {
    return mailbox + QStringLiteral("/Call") + QString::number(number);
}

int nameLimit(const QString &directory) {
    const long limit = pathconf(QFile::encodeName(directory).constData(), _PC_NAME_MAX);
    return limit > 0 ? int(qMin<long>(limit, 4096)) : 255;
}

QString cutToBytes(const QString &text, int bytes) {
    QString out = text;
    while (!out.isEmpty() && out.toUtf8().size() > bytes) {
        out.chop(1);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

QString messageFile(const QString &mailbox, int number, const QString &company,
                    const QString &callerId) {
    // Room for the ".part" the recording carries while it is being made.
    return messageFile(mailbox, number, company, callerId, nameLimit(mailbox) - 5);
}

QString messageFile(const QString &mailbox, int number, const QString &company,
                    const QString &callerId, int nameLimitBytes) {
    const QString head = QStringLiteral("Call") + QString::number(number) + u' ';
    const QString tail = QStringLiteral(".wav");
    const bool withCompany =
        company != LineTexts::NoRecord && !company.startsWith(LineTexts::NearestPrefix);
    QString companyPart = withCompany ? safeComponent(company) : QString();
    QString caller = safeComponent(callerId);
    const auto bytes = [](const QString &text) { return int(text.toUtf8().size()); };
    const int room = nameLimitBytes - bytes(head) - bytes(tail);
    const int blank = withCompany ? 1 : 0;
    if (bytes(companyPart) + blank + bytes(caller) > room)
        companyPart = cutToBytes(companyPart, qMax(0, room - blank - bytes(caller)));
    if (bytes(companyPart) + blank + bytes(caller) > room)
        caller = cutToBytes(caller, qMax(0, room - blank - bytes(companyPart)));
    QString name = mailbox + u'/' + head;
    if (withCompany)
        name += companyPart + u' ';
    return name + caller + tail;
}

QString conversationStem(const QString &recCallDirectory, int number) {
    return recCallDirectory + QStringLiteral("/Rec") + QString::number(number);
}

QString conversationFile(const QString &recCallDirectory, int number) {
    return conversationStem(recCallDirectory, number) + QStringLiteral(".wav");
}

} // namespace MessageFileNames
