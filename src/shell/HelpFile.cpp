/*
 * Parses the help text line by line into a list of topics and answers lookups by scanning that
 * list in file order. The lookups hand out pointers into the list, so these are good only while
 * the HelpFile lives and its topics are unchanged.
 */
#include "shell/HelpFile.h"

#include <QFile>
#include <QTextStream>

HelpFile HelpFile::load(const QString &path) {
    HelpFile help;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        help.m_error =
            QStringLiteral("Cannot open the help file %1: %2").arg(path, file.errorString());
        return help;
    }
    QTextStream in(&file);
    Topic *current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1String("@topic "))) {
            bool ok = false;
            const int number = line.mid(7).trimmed().toInt(&ok);
            if (!ok) {
                // A topic whose number cannot be read is dropped whole: with no current topic, its
                // lines are skipped until the next valid "@topic".
                current = nullptr;
                continue;
            }
            help.m_topics.append(Topic{number, {}, {}, {}});
            // The pointer stays good until the next append, which may move the list, and that
            // append is followed by a fresh assignment here.
            current = &help.m_topics.last();
        } else if (!current) {
            continue; // notes before the first topic
        } else if (line.startsWith(QLatin1String("@title "))) {
            current->title = line.mid(7).trimmed();
        } else if (line.startsWith(QLatin1String("@keywords "))) {
            // "@keywords fax; voice mail" gives "fax" and "voice mail".
            for (const QString &k : line.mid(10).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                current->keywords.append(k.trimmed());
        } else {
            current->html += line + QLatin1Char('\n');
        }
    }
    if (help.m_topics.isEmpty() && help.m_error.isEmpty())
        help.m_error = QStringLiteral("The help file %1 holds no topics").arg(path);
    return help;
}

const HelpFile::Topic *HelpFile::topic(int number) const {
    // When two topics share a number, the first in the file wins.
    for (const Topic &t : m_topics)
        if (t.number == number)
            return &t;
    return nullptr;
}

const HelpFile::Topic *HelpFile::contents() const {
    if (const Topic *t = topic(ContentsTopic))
        return t;
    return m_topics.isEmpty() ? nullptr : &m_topics.first();
}

QList<const HelpFile::Topic *> HelpFile::search(const QString &word) const {
    QList<const Topic *> found;
    const QString w = word.trimmed();
    for (const Topic &t : m_topics) {
        bool match = w.isEmpty() || t.title.startsWith(w, Qt::CaseInsensitive);
        for (const QString &k : t.keywords)
            match = match || k.startsWith(w, Qt::CaseInsensitive);
        if (match)
            found.append(&t);
    }
    return found;
}

QStringList HelpFile::allKeywords() const {
    QStringList words;
    for (const Topic &t : m_topics)
        words += t.keywords;
    words.removeDuplicates();
    // Duplicates were removed with case counting, so "Fax" and "fax" both stay and end up side by
    // side.
    std::sort(words.begin(), words.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return words;
}
