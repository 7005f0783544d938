#include "backup/BackupManifest.h"

#include <QStringList>

namespace {
constexpr char FirstLine[] = "Telvoran backup 1";
}

QByteArray BackupManifest::text() const {
    QString out = QLatin1String(FirstLine) + u'\n';
    out += QStringLiteral("created ") + created + u'\n';
    out += QStringLiteral("home ") + home + u'\n';
    for (auto it = roots.cbegin(); it != roots.cend(); ++it)
        out += QStringLiteral("root ") + it.key() + u' ' + it.value() + u'\n';
    if (!server.isEmpty())
        out += QStringLiteral("server ") + server + u'\n';
    for (const Entry &entry : entries) {
        if (entry.directory)
            out += QStringLiteral("dir ") + entry.name + u'\n';
        else
            out += QStringLiteral("file %1 %2 %3\n")
                       .arg(QString::fromLatin1(entry.sha256))
                       .arg(entry.size)
                       .arg(entry.name);
    }
    return out.toUtf8();
}

std::optional<BackupManifest> BackupManifest::parse(const QByteArray &text, QString &why) {
    const QStringList lines = QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.first() != QLatin1String(FirstLine)) {
        why = QStringLiteral("the manifest does not begin with \"%1\"").arg(FirstLine);
        return std::nullopt;
    }
    BackupManifest manifest;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype blank = line.indexOf(u' ');
        const QString word = line.left(blank);
        const QString rest = blank < 0 ? QString() : line.mid(blank + 1);
        if (word == u"created") {
            manifest.created = rest;
        } else if (word == u"home") {
            manifest.home = rest;
        } else if (word == u"server") {
            manifest.server = rest;
        } else if (word == u"root" && rest.contains(u' ')) {
            manifest.roots.insert(rest.section(u' ', 0, 0), rest.section(u' ', 1));
        } else if (word == u"dir" && !rest.isEmpty()) {
            manifest.entries.append({rest, true, 0, {}});
        } else if (word == u"file") {
            const QString sha = rest.section(u' ', 0, 0);
            bool sized = false;
            const qint64 size = rest.section(u' ', 1, 1).toLongLong(&sized);
            const QString name = rest.section(u' ', 2);
            if (sha.size() != 64 || !sized || name.isEmpty()) {
                why = QStringLiteral("line %1 of the manifest is damaged").arg(i + 1);
                return std::nullopt;
            }
            manifest.entries.append({name, false, size, sha.toLatin1()});
        } else {
            why = QStringLiteral("line %1 of the manifest is damaged").arg(i + 1);
            return std::nullopt;
        }
    }
    return manifest;
}
