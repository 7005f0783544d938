#pragma once

class QDialog;
class QPushButton;
class QString;

// The help and close buttons the desk dialogs share; neither takes Enter from the dialog.
namespace DialogButtons {

// "Help" with the standard help icon, pressed by F1 as everywhere on the desktop (an access
// key would take a letter the dialog's own controls need); the caller connects it to its own
// help topic.
QPushButton *help(QDialog *dialog, const QString &objectName);
enum class Ending { Accept, Reject };
// "&Close", which accepts the dialog (settings dialogs store however they are closed) or, for
// a dialog whose close cancels what it would do, rejects it.
QPushButton *close(QDialog *dialog, const QString &objectName, Ending ending = Ending::Accept);

} // namespace DialogButtons
