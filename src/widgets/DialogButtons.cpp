/*
 * Makes the buttons as children of the dialog, which frees them; placing them in a layout is left
 * to the caller.
 */
#include "widgets/DialogButtons.h"

#include <QDialog>
#include <QPushButton>
#include <QStyle>

namespace DialogButtons {

QPushButton *help(QDialog *dialog, const QString &objectName) {
    auto *button = new QPushButton(dialog->style()->standardIcon(QStyle::SP_DialogHelpButton),
                                   QStringLiteral("&Help"), dialog);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

QPushButton *close(QDialog *dialog, const QString &objectName, Ending ending) {
    auto *button = new QPushButton(QStringLiteral("&Close"), dialog);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    // accept and reject are virtual, so a dialog's own override runs, with any checks or saving it
    // does.
    QObject::connect(button, &QPushButton::clicked, dialog,
                     ending == Ending::Accept ? &QDialog::accept : &QDialog::reject);
    return button;
}

} // namespace DialogButtons
