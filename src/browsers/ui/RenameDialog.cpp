/*
 * Fills a dialog supplied by the caller with the rename form and wires OK to accept and the close
 * button to reject. The new-name box is handed back so the caller can read the typed text.
 */
#include "browsers/ui/RenameDialog.h"

#include "widgets/DialogButtons.h"
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QLineEdit *buildRenameDialog(QDialog &dialog, const QString &what, const QString &initialName) {
    // Each widget is a child of the dialog and dies with it, so the returned box must not be used
    // after the dialog is gone.
    auto *renameLabel = new QLabel("Rename: " + what, &dialog);
    renameLabel->setObjectName("LRename");
    auto *toLabel = new QLabel("To Filename", &dialog);
    auto *box = new QLineEdit(initialName, &dialog);
    box->setObjectName("EditNewName");
    box->setMinimumWidth(360);
    toLabel->setBuddy(box);
    auto *ok = new QPushButton("OK", &dialog);
    ok->setObjectName("BtnOk");
    // Enter in the name box presses OK.
    ok->setDefault(true);
    auto *close = DialogButtons::close(&dialog, "BtnClose", DialogButtons::Ending::Reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(renameLabel);
    layout->addWidget(toLabel);
    layout->addWidget(box);
    layout->addLayout(buttons);
    return box;
}
