#include "widgets/DialogButtons.h"

#include <QDialog>
#include <QKeySequence>
#include <QPushButton>
#include <QStyle>

namespace DialogButtons {

QPushButton *help(QDialog *dialog, const QString &objectName) {
    auto *button = new QPushButton(dialog->style()->standardIcon(QStyle::SP_DialogHelpButton),
                                   QObject::tr("Help"), dialog);
    button->setShortcut(QKeySequence::HelpContents);
    button->setToolTip(QObject::tr("Help (F1)"));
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
