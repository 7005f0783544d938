/*
 * Asks for a message's new name in a modal dialog, with a shared helper building the widgets and
 * returning the edit that holds the answer.
 */
#include "browsers/ui/TRenameMsgIn.h"

#include "browsers/ui/RenameDialog.h"

#include <QLineEdit>

TRenameMsgIn::TRenameMsgIn(const QString &description, const QString &initialName, QWidget *parent)
    : QDialog(parent)
    , m_newName(nullptr) {
    setObjectName("RenameMsgIn");
    setWindowTitle("Rename Message In");
    m_newName = buildRenameDialog(*this, description, initialName);
}

QString TRenameMsgIn::newName() const {
    return m_newName->text();
}

std::optional<QString> TRenameMsgIn::ask(QWidget *parent, const QString &description,
                                         const QString &initialName) {
    TRenameMsgIn dialog(description, initialName, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The text is returned by value, because the dialog and its edit are destroyed on return.
    return dialog.newName();
}
