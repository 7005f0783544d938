/*
 * Reads and creates a small text file of bracketed alias headings with parameter lines below them.
 * Each lookup reads the file afresh and keeps nothing, so a change to the file shows at the next
 * call.
 */
#include "config/AliasFile.h"

#include "common/UserPrompts.h"
#include "config/LockedFile.h"
#include "config/SettingsError.h"

AliasFile::AliasFile(QString filePath)
    : m_filePath(std::move(filePath)) {}

QStringList AliasFile::parameters(const QString &name) const {
    const std::optional<QByteArray> bytes = LockedFile::read(m_filePath);
    if (!bytes)
        return {};
    QStringList params;
    bool inAlias = false;
    for (QString line : QString::fromUtf8(*bytes).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // The next heading ends the alias, so when a name occurs twice only its first section
            // counts.
            if (inAlias)
                break;
            inAlias =
                line.mid(1, line.size() - 2).trimmed().compare(name, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inAlias)
            params.append(line);
    }
    return params;
}

QString AliasFile::aliasDirectory(const QString &name, UserPrompts &prompts) const {
    const QStringList params = parameters(name);
    // The five characters are dropped without a look at them: "PATH=/home/u" gives "/home/u", and
    // a line of five characters or fewer gives an empty directory and so the message.
    const QString directory = params.isEmpty() ? QString() : params.first().mid(5);
    if (directory.isEmpty())
        prompts.information(QStringLiteral("Alias ") + name + QStringLiteral(" not Found!"));
    return directory;
}

bool AliasFile::provision(const QList<Alias> &aliases) const {
    QString text;
    for (const Alias &a : aliases) {
        // A line break would split the entry, and the rest would be read back as a parameter or
        // heading of its own.
        for (const QString &part : {a.name, a.directory})
            if (part.contains(u'\n') || part.contains(u'\r'))
                throw SettingsError(
                    QStringLiteral("The alias \"%1\" cannot be written: it holds a line break")
                        .arg(a.name));
        if (a.name.contains(u']'))
            throw SettingsError(QStringLiteral("\"%1\" is not an alias name").arg(a.name));
        text += u'[' + a.name + QLatin1String("]\nPATH=") + a.directory + QLatin1String("\n\n");
    }
    // Reached only after every alias has passed its checks, so a bad one throws before any file is
    // created.
    return LockedFile::createExclusive(m_filePath, text.toUtf8(), LockedFile::UserText);
}
