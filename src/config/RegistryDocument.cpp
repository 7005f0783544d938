/*
 * Turns the bytes of a registry export into an ordered list of keys and values, and back into
 * UTF-8 text. parse decodes the bytes, splits them into lines and puts each value into the key
 * opened by the last bracketed line. The helpers report trouble with LineError, which parse turns
 * into a SettingsError carrying the file name and line number. Lookups and edits share one
 * comparison of names, so a second spelling finds the first entry. serialize writes keys and
 * values in list order, without the comment lines of the file that was read.
 */
#include "config/RegistryDocument.h"

#include "config/SettingsError.h"

#include <QRegularExpression>
#include <QStringDecoder>

const QString RegistryDocument::Header = QStringLiteral("Windows Registry Editor Version 5.00");

namespace {

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decodeFile(const QByteArray &bytes) {
    // Our own writes are UTF-8; a file saved by regedit is UTF-16 with a byte order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // The mark is cut off before decoding: it has done its work by choosing the byte order.
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                   : QStringDecoder::Utf16BE,
                                      QStringDecoder::Flag::Stateless);
        return decoder.decode(bytes.mid(2));
    }
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    return QString::fromUtf8(body);
}

// Carries only the reason; parse adds the file name and line number where it catches it, so the
// helpers need to know neither.
struct LineError {
    QString reason;
};

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
QString readQuoted(const QString &text, qsizetype &pos) {
    QString out;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
            // A backslash at the very end of the line leaves the loop and is reported as a missing
            // closing quote.
            if (pos + 1 >= text.size())
                break;
            const QChar next = text[pos + 1];
            if (next != u'\\' && next != u'"')
                throw LineError{QStringLiteral("unknown escape \\%1 in a quoted text (a backslash "
                                               "is written \\\\, a double quote \\\")")
                                    .arg(next)};
            out.append(next);
            pos += 2;
            continue;
        }
        out.append(c);
        ++pos;
    }
    throw LineError{QStringLiteral("a quoted text has no closing double quote")};
}

// "hex(1):" data is a REG_SZ written as UTF-16LE bytes; used for texts with line breaks.
QString decodeHexString(const QString &data) {
    QByteArray bytes;
    // Empty parts are skipped, so a trailing comma is accepted. "41,00,42,00,00,00" gives six
    // bytes: A, B and the terminating zero.
    for (const QString &part : data.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint b = part.trimmed().toUInt(&ok, 16);
        if (!ok || b > 0xFF)
            throw LineError{QStringLiteral("'%1' is not a hexadecimal byte").arg(part.trimmed())};
        bytes.append(char(b));
    }
    if (bytes.size() % 2 != 0)
        throw LineError{QStringLiteral("a hex(1) text has an odd number of bytes")};
    // The length counts QChars, so six bytes give three. The constructor copies them, and the text
    // does not depend on bytes afterwards.
    QString text(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    // Only the one terminating zero is not part of the text: a text may itself end in zeros.
    if (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

// Writes the low byte of each unit first and adds the terminating zero that decodeHexString takes
// off again, so even a text ending in zeros comes back whole. A single line feed becomes
// "0a,00,00,00".
QString encodeHexString(const QString &text) {
    QStringList parts;
    for (const QChar c : text + QChar(u'\0')) {
        parts.append(QString::asprintf("%02x", c.unicode() & 0xFF));
        parts.append(QString::asprintf("%02x", c.unicode() >> 8));
    }
    return parts.join(u',');
}

QString quote(const QString &text) {
    QString out = text;
    // Backslashes are doubled first; the other way round, the backslash put before each double
    // quote would be doubled as well and the quote would end the text early.
    out.replace(u'\\', QLatin1String("\\\\"));
    out.replace(u'"', QLatin1String("\\\""));
    return u'"' + out + u'"';
}

// A control character needs the hex form because the file is read line by line: a line feed inside
// quotes would split the value in two. Tabs count as well.
bool needsHexForm(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

} // namespace

const RegistryDocument::Value *RegistryDocument::Key::find(const QString &name) const {
    for (const Value &v : values)
        if (sameName(v.name, name))
            return &v;
    return nullptr;
}

const RegistryDocument::Key *RegistryDocument::findKey(const QString &path) const {
    for (const Key &k : m_keys)
        if (sameName(k.path, path))
            return &k;
    return nullptr;
}

// The reference holds only until another key is added, since the list may then move its items. A
// path that differs only in case gives the existing key.
RegistryDocument::Key &RegistryDocument::ensureKey(const QString &path) {
    for (Key &k : m_keys)
        if (sameName(k.path, path))
            return k;
    m_keys.append(Key{path, {}});
    return m_keys.last();
}

void RegistryDocument::setString(const QString &keyPath, const QString &name, const QString &text) {
    Key &key = ensureKey(keyPath);
    for (Value &v : key.values) {
        if (sameName(v.name, name)) {
            // Clearing the type turns a value that was, say, a dword into a text value. It keeps
            // its place in the key.
            v.type.clear();
            v.data = text;
            return;
        }
    }
    key.values.append(Value{name, QString(), text});
}

RegistryDocument RegistryDocument::parse(const QByteArray &bytes, const QString &fileName) {
    RegistryDocument doc;
    const QString text = decodeFile(bytes);
    // Splitting at line feeds and then dropping one carriage return takes both Unix and Windows
    // line ends.
    QStringList lines = text.split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);

    int lineNo = 0;
    auto fail = [&](int line, const QString &reason) {
        return SettingsError(QStringLiteral("The settings file %1 is damaged: line %2: %3. It is "
                                            "left as it is and nothing is written to it; "
                                            "correct or remove that line.")
                                 .arg(fileName)
                                 .arg(line)
                                 .arg(reason));
    };

    // Skip leading blank lines; a file of nothing but blanks is an empty store.
    qsizetype i = 0;
    while (i < lines.size() && lines[i].trimmed().isEmpty())
        ++i;
    if (i == lines.size())
        return doc;
    lineNo = int(i) + 1;
    const QString first = lines[i].trimmed();
    // Both headers are accepted on reading, but serialize writes only the first, so a REGEDIT4
    // file changes its header at the next rewrite.
    if (first != Header && first != QLatin1String("REGEDIT4"))
        throw fail(lineNo, QStringLiteral("the first line must be \"%1\"").arg(Header));
    ++i;

    Key *current = nullptr;
    for (; i < lines.size(); ++i) {
        // Set before any continuation lines are consumed, so an error in a continued value names
        // the line where that value starts.
        lineNo = int(i) + 1;
        const QString line = lines[i];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        try {
            // A half of a UTF-16 pair cannot be written back as it was read.
            if (!line.isValidUtf16())
                throw LineError{QStringLiteral("a character is not valid UTF-16 text")};
            if (trimmed.startsWith(u'[')) {
                if (!trimmed.endsWith(u']'))
                    throw LineError{QStringLiteral("a key line must end with ']'")};
                const QString path = trimmed.mid(1, trimmed.size() - 2);
                // In a registry export a path with a leading minus asks for the key to be deleted,
                // which has no meaning in a stored document, so it is refused.
                if (path.isEmpty() || path.startsWith(u'-'))
                    throw LineError{QStringLiteral("'%1' is not a key path").arg(trimmed)};
                // Taken afresh at each key line, because adding a key may move the others in
                // memory. A repeated path reopens the first key, and the values of both sections
                // are merged.
                current = &doc.ensureKey(path);
                continue;
            }
            if (!current)
                throw LineError{QStringLiteral("a value comes before the first key")};

            // The line is known not to be blank, so this stops at a character and line[pos] below
            // is in range.
            qsizetype pos = 0;
            while (pos < line.size() && line[pos].isSpace())
                ++pos;
            // Stays empty for "@", the unnamed value of a key; serialize turns the empty name back
            // into "@".
            QString name;
            if (line[pos] == u'@') {
                ++pos;
            } else if (line[pos] == u'"') {
                name = readQuoted(line, pos);
            } else {
                throw LineError{QStringLiteral("a value line must start with a quoted name")};
            }
            while (pos < line.size() && line[pos].isSpace())
                ++pos;
            if (pos >= line.size() || line[pos] != u'=')
                throw LineError{QStringLiteral("'=' expected after the value name")};
            ++pos;
            while (pos < line.size() && line[pos].isSpace())
                ++pos;

            Value value{name, QString(), QString()};
            if (pos < line.size() && line[pos] == u'"') {
                value.data = readQuoted(line, pos);
                if (!line.mid(pos).trimmed().isEmpty())
                    throw LineError{QStringLiteral("text after the closing double quote")};
            } else {
                const qsizetype colon = line.indexOf(u':', pos);
                if (colon < 0)
                    throw LineError{
                        QStringLiteral("a value must be a quoted text or a typed value")};
                // For "Lines"=dword:00000004 the type is "dword" and the data "00000004".
                value.type = line.mid(pos, colon - pos).trimmed();
                // Letters with an optional hexadecimal number in brackets: "dword" and "hex(2)"
                // pass, "hex()" does not. Being static, the pattern is built once.
                static const QRegularExpression typeForm(
                    QStringLiteral("^[A-Za-z]+(\\([0-9A-Fa-f]+\\))?$"));
                if (!typeForm.match(value.type).hasMatch())
                    throw LineError{QStringLiteral("'%1' is not a value type").arg(value.type)};
                QString data = line.mid(colon + 1).trimmed();
                // Hex data may continue over several lines, each ending with a backslash.
                while (data.endsWith(u'\\')) {
                    data.chop(1);
                    if (i + 1 >= lines.size())
                        throw LineError{QStringLiteral("a continued value has no next line")};
                    ++i;
                    // The pieces are joined without a break: "01,\" followed by "02" gives
                    // "01,02", and a rewrite puts the value on one line.
                    data += lines[i].trimmed();
                }
                value.data = data;
                // This form is only another notation for a text, so it is decoded and its type
                // cleared; readers then see no difference from a quoted text.
                if (sameName(value.type, QStringLiteral("hex(1)"))) {
                    value.data = decodeHexString(data);
                    value.type.clear();
                }
            }
            // A name given twice within a key keeps its first place and spelling but takes the
            // last type and data.
            bool replaced = false;
            for (Value &v : current->values) {
                if (sameName(v.name, value.name)) {
                    v.type = value.type;
                    v.data = value.data;
                    replaced = true;
                }
            }
            if (!replaced)
                current->values.append(value);
        } catch (const LineError &e) {
            throw fail(lineNo, e.reason);
        }
    }
    return doc;
}

// Equal documents give equal bytes, which SettingsStore::commit relies on to notice that a change
// altered nothing.
QByteArray RegistryDocument::serialize() const {
    QString out = Header + u'\n';
    for (const Key &key : m_keys) {
        out += QLatin1String("\n[") + key.path + QLatin1String("]\n");
        for (const Value &v : key.values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
            out += u'=';
            if (!v.isString())
                out += v.type + u':' + v.data;
            else if (needsHexForm(v.data))
                out += QLatin1String("hex(1):") + encodeHexString(v.data);
            else
                out += quote(v.data);
            out += u'\n';
        }
    }
    return out.toUtf8();
}
