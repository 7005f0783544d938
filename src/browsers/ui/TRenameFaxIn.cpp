/*
 * Asks for a new name in a dialog whose widgets a shared helper builds; the helper hands back the
 * edit that the answer is read from.
 */
#include "browsers/ui/TRenameFaxIn.h"

#include "browsers/ui/RenameDialog.h"

#include <QLineEdit>

TRenameFaxIn::TRenameFaxIn(const QString &path, const QString &initialName, QWidget *parent)
    : QDialog(parent)
    , m_newName(nullptr) {
    setObjectName("RenameFaxIn");
    setWindowTitle("RenameFaxIn");
    m_newName = buildRenameDialog(*this, path, initialName);
}

QString TRenameFaxIn::newName() const {
    return m_newName->text();
}

std::optional<QString> TRenameFaxIn::ask(QWidget *parent, const QString &path,
                                         const QString &initialName) {
    TRenameFaxIn dialog(path, initialName, parent);
    // Any result but Accepted gives nullopt, which stays distinct from an empty text.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.newName();
}
