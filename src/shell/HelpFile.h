#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The program's help topics, read from the help file in the base directory's Help folder.
// A topic begins with "@topic <number>", followed by "@title" and "@keywords" lines (keywords
// separated by ";") and its text in simple HTML. Lines starting with "#" before a topic are notes.
class HelpFile final {
public:
    struct Topic {
        int number = 0;
        QString title;
        QStringList keywords;
        QString html;
    };

    // Reads the file; an unreadable or empty file gives an empty help file and an error text.
    static HelpFile load(const QString &path);

    bool isEmpty() const { return m_topics.isEmpty(); }
    QString error() const { return m_error; }
    const QList<Topic> &topics() const { return m_topics; }
    const Topic *topic(int number) const;
    static constexpr int ContentsTopic = 0;

    // The topic shown as the contents: topic 0 when present, else the first.
    const Topic *contents() const;
    // Topics whose keyword or title starts with `word` (case-insensitive), in file order; all
    // topics for an empty word.
    QList<const Topic *> search(const QString &word) const;
    // Sorted keywords of every topic, for the keyword list of the search page.
    QStringList allKeywords() const;

private:
    QList<Topic> m_topics;
    QString m_error;
};
