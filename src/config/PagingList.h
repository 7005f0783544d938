#pragma once

#include <QString>
#include <QStringList>

// The paging message list "PageMsg.ini" in the base directory: a text file in INI form with
// lines ending CR LF. Sections and names are compared without regard to case; lines this class
// does not change (comments, other sections) are kept. Every change rewrites the file
// atomically under a lock, so a crash never leaves a torn list.
class PagingList final {
public:
    static constexpr auto FileName = "PageMsg.ini";

    explicit PagingList(QString filePath);

    const QString &filePath() const { return m_filePath; }

    // The value, or defaultValue when the file, the section or the name is absent.
    QString readText(const QString &section, const QString &name,
                     const QString &defaultValue = QString()) const;
    // Creates the file and the section when missing. A text with a line break is refused.
    void writeText(const QString &section, const QString &name, const QString &text);
    // Removes the section with all its names; nothing happens when it is absent.
    void eraseSection(const QString &section);

    // A saved message: "Count" of "MsgNo" increased by one and the path written under the new
    // number in "MsgFile", in one update. Returns the new count. A count that is not a decimal
    // integer throws SettingsConversionError.
    int appendMessage(const QString &messagePath);
    // The remote reset: "Count" "0" and no "MsgFile" section.
    void reset();
    // "Count" of "MsgNo" (0 when absent).
    int count() const;
    // The paths under "1" ... Count, in that order; an absent entry gives the empty text.
    QStringList messagePaths() const;

private:
    QString m_filePath;
};
