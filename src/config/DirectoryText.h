#pragma once

#include <QString>

// Directories as the settings keep them: without a trailing separator, so that joining a file
// name with one separator always gives a valid path. The root "/" is therefore kept as the empty
// text, as a drive root was kept as "C:" on the system this descends from.
namespace DirectoryText {

// "/home/u/Telvoran/" -> "/home/u/Telvoran", "/" -> "", "" -> "".
QString storedForm(const QString &directory);
// dir + "/" + name; "" + "/Parlumen.csv" is the file in the root.
QString join(const QString &storedDirectory, const QString &name);
// The directory to hand to file dialogs and QDir: "" (the root) -> "/".
QString directoryOf(const QString &storedDirectory);

} // namespace DirectoryText
