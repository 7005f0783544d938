/*
 * Works out the full target path from what was typed, refuses targets that are taken, then
 * renames. Each refusal returns the old path with a reason in `problem`, which must not be null.
 */
#include "browsers/FileRename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FileRename {

QString rename(const QString &from, const QString &typed, QString *problem) {
    problem->clear();
    if (typed.trimmed().isEmpty()) {
        *problem = QStringLiteral("Not renamed: the new name is empty.");
        return from;
    }
    QString entered = typed;
    entered.replace(u'\\', u'/');
    // A relative entry starts from the file's own directory: "..\old\b.wav" for /m/MsgIn/a.wav
    // gives /m/old/b.wav.
    const QString target = QDir::cleanPath(QFileInfo(from).dir().absoluteFilePath(entered));
    if (target == QDir::cleanPath(from))
        return from;
    const QFileInfo to(target);
    if (to.isDir()) {
        *problem = QStringLiteral("Not renamed: %1 is a directory.").arg(target);
        return from;
    }
    // exists() follows links and is false for a dangling one, hence the second test.
    if (to.exists() || to.isSymLink()) {
        *problem = QStringLiteral("Not renamed: %1 exists already.").arg(target);
        return from;
    }
    QFile file(from);
    if (!file.rename(target)) {
        *problem = QStringLiteral("Not renamed: %1").arg(file.errorString());
        return from;
    }
    return target;
}

} // namespace FileRename
