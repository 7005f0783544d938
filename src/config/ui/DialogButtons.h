#pragma once

class QDialog;
class QPushButton;
class QString;

// The help and close buttons the desk dialogs share; neither takes Enter from the dialog.
namespace DialogButtons {

// "&Help" with the standard help icon; the caller connects it to its own help topic.
QPushButton *help(QDialog *dialog, const QString &objectName);
// "&Close", which accepts the dialog: settings dialogs store however they are closed.
QPushButton *close(QDialog *dialog, const QString &objectName);

} // namespace DialogButtons
