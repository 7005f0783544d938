#pragma once

#include <QString>

// Rename in the desk browsers: the user's own file, renamed or moved with the user's own rights.
namespace FileRename {

// Renames `from` to `typed`: a name alone stays in the file's directory, a path (with "/" or
// "\") moves the file there. Refused: an empty name, an existing directory, a file that would
// be replaced. Gives the new path, or `from` when nothing changed; `problem` gets why not.
QString rename(const QString &from, const QString &typed, QString *problem);

} // namespace FileRename
