#pragma once

#include <QString>

class QDialog;
class QLineEdit;

// The body shared by the two rename dialogs: "Rename: " and what is renamed, "To Filename" and
// the new-name box, OK and "&Close". Returns the new-name box.
QLineEdit *buildRenameDialog(QDialog &dialog, const QString &what, const QString &initialName);
