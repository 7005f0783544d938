/*
 * Keeps the numbered list of saved messages in an INI text file. The object holds only the path:
 * each read parses the whole file afresh, without the lock, and each edit goes through change,
 * which parses, edits and rewrites it under the lock. Two calls in a row can therefore see
 * different contents, and values that must agree have to be read from, or edited in, one IniLines.
 */
#include "config/PagingList.h"

#include "config/LockedFile.h"
#include "config/SettingsError.h"
#include "config/SettingsText.h"

#include <functional>

namespace {

const QString MsgNo = QStringLiteral("MsgNo");
const QString Count = QStringLiteral("Count");
const QString MsgFile = QStringLiteral("MsgFile");

bool same(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file as lines, changed in place so that untouched lines stay as they were.
class IniLines {
public:
    // An absent and an empty file both give no lines, so the first write starts from nothing.
    explicit IniLines(const std::optional<QByteArray> &bytes) {
        if (!bytes || bytes->isEmpty())
            return;
        m_lines = QString::fromUtf8(*bytes).split(u'\n');
        // Line endings are dropped here and put back by bytes(), so the other methods see bare
        // text.
        for (QString &l : m_lines)
            if (l.endsWith(u'\r'))
                l.chop(1);
        // Text ending in a line break splits into one empty piece too many: "a\r\nb\r\n" gives
        // "a", "b" and "". Kept, it would add a blank line at each rewrite.
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
    }

    // Lines that ended in a bare LF come out with CR LF after the first change.
    QByteArray bytes() const {
        QString out;
        for (const QString &l : m_lines)
            out += l + QLatin1String("\r\n");
        return out.toUtf8();
    }

    static std::optional<QString> sectionName(const QString &line) {
        const QString t = line.trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']'))
            return t.mid(1, t.size() - 2).trimmed();
        return std::nullopt;
    }

    // Index of the section's header, or -1.
    qsizetype findSection(const QString &section) const {
        // When a section occurs twice, the first one is used for reading and writing.
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (const auto s = sectionName(m_lines[i]); s && same(*s, section))
                return i;
        return -1;
    }

    // One past the last line of the section starting at header.
    qsizetype sectionEnd(qsizetype header) const {
        qsizetype i = header + 1;
        while (i < m_lines.size() && !sectionName(m_lines[i]))
            ++i;
        return i;
    }

    // Expects a valid header index, not the -1 of findSection, and one taken before lines were
    // inserted or removed no longer fits.
    qsizetype findName(qsizetype header, const QString &name) const {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const QString &l = m_lines[i];
            const qsizetype eq = l.indexOf(u'=');
            // An equals sign at position 0 has no name before it, and a line starting with a
            // semicolon is a comment even when it holds one.
            if (eq > 0 && !l.trimmed().startsWith(u';') && same(l.left(eq).trimmed(), name))
                return i;
        }
        return -1;
    }

    std::optional<QString> read(const QString &section, const QString &name) const {
        const qsizetype header = findSection(section);
        if (header < 0)
            return std::nullopt;
        const qsizetype line = findName(header, name);
        if (line < 0)
            return std::nullopt;
        const QString &l = m_lines[line];
        // Splits at the first equals sign only, so "1=/a=b.wav" gives "/a=b.wav". Spaces around
        // the value are lost.
        return l.mid(l.indexOf(u'=') + 1).trimmed();
    }

    void write(const QString &section, const QString &name, const QString &text) {
        // A line break would turn one entry into several lines, and an equals sign in the name
        // would move the point where reading splits it. In the text an equals sign does no harm.
        if (text.contains(u'\n') || text.contains(u'\r') || name.contains(u'='))
            throw SettingsError(
                QStringLiteral("\"%1\" cannot be written to the paging list: it holds a line "
                               "break or an equals sign")
                    .arg(name));
        const QString entry = name + u'=' + text;
        qsizetype header = findSection(section);
        if (header < 0) {
            m_lines.append(u'[' + section + u']');
            m_lines.append(entry);
            return;
        }
        const qsizetype line = findName(header, name);
        if (line >= 0) {
            // The name keeps the spelling of its first writing.
            QString &l = m_lines[line];
            l = l.left(l.indexOf(u'=')).trimmed() + u'=' + text;
            return;
        }
        // After the section's last entry, before any blank lines that separate it.
        qsizetype at = sectionEnd(header);
        while (at > header + 1 && m_lines[at - 1].trimmed().isEmpty())
            --at;
        m_lines.insert(at, entry);
    }

    void erase(const QString &section) {
        qsizetype header;
        // Repeats so that a section occurring more than once goes completely. The header is
        // removed each time, so the loop ends.
        while ((header = findSection(section)) >= 0)
            m_lines.remove(header, sectionEnd(header) - header);
    }

private:
    QStringList m_lines;
};

// The edit runs while the lock is held, so it must be short and must not call another changing
// method for the same path. If it throws, nothing is written.
void change(const QString &path, const std::function<void(IniLines &)> &edit) {
    LockedFile::update(
        path,
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
            IniLines lines(bytes);
            edit(lines);
            return lines.bytes();
        },
        LockedFile::UserText);
}

// Only an absent count becomes 0; text that is present but not a number is left to the strict
// conversion to refuse.
int countOf(const IniLines &lines) {
    return SettingsText::toIntStrict(lines.read(MsgNo, Count).value_or(QStringLiteral("0")));
}

} // namespace

PagingList::PagingList(QString filePath)
    : m_filePath(std::move(filePath)) {}

QString PagingList::readText(const QString &section, const QString &name,
                             const QString &defaultValue) const {
    return IniLines(LockedFile::read(m_filePath)).read(section, name).value_or(defaultValue);
}

void PagingList::writeText(const QString &section, const QString &name, const QString &text) {
    change(m_filePath, [&](IniLines &lines) { lines.write(section, name, text); });
}

void PagingList::eraseSection(const QString &section) {
    change(m_filePath, [&](IniLines &lines) { lines.erase(section); });
}

int PagingList::appendMessage(const QString &messagePath) {
    int next = 0;
    change(m_filePath, [&](IniLines &lines) {
        // The count is read inside the update, so two processes appending at once get different
        // numbers. With Count at 4, this writes Count=5 and 5=path together.
        next = countOf(lines) + 1;
        lines.write(MsgNo, Count, QString::number(next));
        lines.write(MsgFile, QString::number(next), messagePath);
    });
    return next;
}

void PagingList::reset() {
    change(m_filePath, [&](IniLines &lines) {
        lines.write(MsgNo, Count, QStringLiteral("0"));
        lines.erase(MsgFile);
    });
}

int PagingList::count() const {
    return countOf(IniLines(LockedFile::read(m_filePath)));
}

QStringList PagingList::messagePaths() const {
    // The count and the paths come from this one reading, so an append or reset in between cannot
    // make them disagree.
    const IniLines lines(LockedFile::read(m_filePath));
    QStringList paths;
    const int n = countOf(lines);
    // A gap keeps its place as an empty text, so message k stays at index k - 1. A count of zero
    // or less gives an empty list.
    for (int k = 1; k <= n; ++k)
        paths.append(lines.read(MsgFile, QString::number(k)).value_or(QString()));
    return paths;
}
