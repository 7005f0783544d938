/*
 * Builds the modal About dialog: product name, version and a web link above a single OK button
 * that accepts the dialog.
 */
#include "shell/ui/TAboutBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    auto *name = new QLabel(QStringLiteral("Telvoran"));
    QFont big = name->font();
    // Enlarged from the label's own font, so the heading stays in proportion to the desktop's: 9
    // points become 15.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    name->setFont(big);
    auto *version = new QLabel(QStringLiteral("Version 2.3.1.1"));
    // The one argument fills both places of %1, the link's target and its visible text.
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(WebSite));
    link->setObjectName(QStringLiteral("WebSiteLink"));
    link->setOpenExternalLinks(true); // the system's browser
    // Keyboard access is named explicitly because this call replaces the label's whole set of
    // flags.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    auto *site = new QFormLayout;
    site->addRow(QStringLiteral("Web Site:"), link);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addLayout(site);
    layout->addWidget(buttons);
}
