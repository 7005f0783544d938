#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class UserPrompts;

// The per-user alias file that names the program's directories:
//
//   [Parlumen]
//   PATH=/home/u/Telvoran
//
// Alias names are compared without regard to case; the lines under an alias are its parameters,
// and the first one is its path.
class AliasFile final {
public:
    static constexpr auto Parlumen = "Parlumen";         // the base directory
    static constexpr auto ParlumenData = "ParlumenData"; // the database directory or server
    // Where a terminal whose database is on a server keeps the filter presets and lookup
    // lists; the base directory when absent.
    static constexpr auto ParlumenLocal = "ParlumenLocal";

    struct Alias {
        QString name;
        QString directory;
    };

    explicit AliasFile(QString filePath);

    const QString &filePath() const { return m_filePath; }

    // The parameters of the alias, in file order; empty when the alias or the file is absent.
    QStringList parameters(const QString &name) const;
    // The directory of the alias: its first parameter without the first five characters
    // ("PATH="). When the alias is missing or its path empty, shows "Alias " + name +
    // " not Found!" and returns the empty text.
    QString aliasDirectory(const QString &name, UserPrompts &prompts) const;

    // First run: writes the file with these aliases, each with PATH=directory, when the file
    // does not exist yet; an existing file is never changed. True when it was written.
    bool provision(const QList<Alias> &aliases) const;

private:
    QString m_filePath;
};
