/*
 * Converts directories between the stored form without a final slash and the forms that callers
 * need.
 */
#include "config/DirectoryText.h"

namespace DirectoryText {

QString storedForm(const QString &directory) {
    QString out = directory;
    // Strips every trailing slash: "/a//" becomes "/a", and "//" becomes the empty text.
    while (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

QString join(const QString &storedDirectory, const QString &name) {
    return storedForm(storedDirectory) + u'/' + name;
}

QString directoryOf(const QString &storedDirectory) {
    const QString stored = storedForm(storedDirectory);
    return stored.isEmpty() ? QStringLiteral("/") : stored;
}

} // namespace DirectoryText
