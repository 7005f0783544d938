#include "line/MessageFileNames.h"

#include "line/LineTypes.h"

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

QString messageFile(const QString &mailbox, int number, const QString &company,
                    const QString &callerId) {
    QString name = messageStem(mailbox, number) + u' ';
    if (company != LineTexts::NoRecord && !company.startsWith(LineTexts::NearestPrefix))
        name += safeComponent(company) + u' ';
    return name + safeComponent(callerId) + QStringLiteral(".wav");
}

QString conversationStem(const QString &recCallDirectory, int number) {
    return recCallDirectory + QStringLiteral("/Rec") + QString::number(number);
}

QString conversationFile(const QString &recCallDirectory, int number) {
    return conversationStem(recCallDirectory, number) + QStringLiteral(".wav");
}

} // namespace MessageFileNames
