#include "sip/ui/SipAccountsDialog.h"

#include "common/UserPrompts.h"
#include "config/SettingsError.h"
#include "config/SettingsStore.h"
#include "sip/SipAccountCheck.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

namespace {

// The combo box lists these in this order, so index 0 means PCMA first and index 1 PCMU first;
// showAccount and take rely on it.
const QStringList PcmaFirst{QStringLiteral("PCMA"), QStringLiteral("PCMU")};
const QStringList PcmuFirst{QStringLiteral("PCMU"), QStringLiteral("PCMA")};

} // namespace

SipAccountsDialog::SipAccountsDialog(const SettingsStore &settings, UserPrompts &prompts,
                                     QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_check(new SipAccountCheck(this)) {
    setWindowTitle(QStringLiteral("SIP Accounts"));
    buildControls();
    try {
        m_accounts = SipAccount::load(settings);
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
    }
    for (const SipAccount &account : m_accounts)
        List->addItem(account.name);
    connect(m_check, &SipAccountCheck::finished, this, [this](bool, const QString &text) {
        LblOutcome->setText(text);
        BtnTest->setEnabled(true);
    });
    if (!m_accounts.isEmpty())
        List->setCurrentRow(0);
    // With accounts, setting the row has already shown the first one through currentRowChanged.
    // Without any, no row change comes, and this call is what disables the boxes.
    showAccount(List->currentRow());
}

SipAccountsDialog::~SipAccountsDialog() = default;

void SipAccountsDialog::buildControls() {
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    List = new QListWidget(this);
    List->setObjectName("List");
    List->setAccessibleName(tr("Accounts"));
    List->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 14);
    left->addWidget(List);
    auto *listButtons = new QHBoxLayout;
    BtnAdd = new QPushButton(QStringLiteral("&Add"), this);
    BtnRemove = new QPushButton(QStringLiteral("&Remove"), this);
    listButtons->addWidget(BtnAdd);
    listButtons->addWidget(BtnRemove);
    left->addLayout(listButtons);
    top->addLayout(left);

    auto *form = new QFormLayout;
    auto edit = [this, form](const QString &caption, const char *name) {
        auto *box = new QLineEdit(this);
        box->setObjectName(name);
        // Wide enough for a whole SIP address and the hints.
        box->setMinimumWidth(fontMetrics().horizontalAdvance(
                                 QStringLiteral("sip:operator@pbx.example (pick-up transfers)")) +
                             16);
        form->addRow(caption, box);
        return box;
    };
    EdName = edit(QStringLiteral("&Name"), "EdName");
    EdRegistrar = edit(QStringLiteral("Re&gistrar or proxy"), "EdRegistrar");
    EdRegistrar->setPlaceholderText(
        QStringLiteral("sip:sip.provider.example (empty: direct mode)"));
    EdOutboundProxy = edit(QStringLiteral("Outbound pro&xy"), "EdOutboundProxy");
    EdOutboundProxy->setPlaceholderText(QStringLiteral("sip:edge.provider.example (optional)"));
    EdUser = edit(QStringLiteral("&User"), "EdUser");
    EdAuthUser = edit(QStringLiteral("Authentication u&ser"), "EdAuthUser");
    EdAuthUser->setPlaceholderText(QStringLiteral("the user"));
    EdPassword = edit(QStringLiteral("&Password"), "EdPassword");
    EdPassword->setEchoMode(QLineEdit::Password);
    EdLocalAddress = edit(QStringLiteral("&Local address"), "EdLocalAddress");
    EdLocalPort = new QSpinBox(this);
    EdLocalPort->setObjectName("EdLocalPort");
    EdLocalPort->setRange(1, 65535);
    form->addRow(QStringLiteral("Local p&ort"), EdLocalPort);
    CbCodecs = new QComboBox(this);
    CbCodecs->setObjectName("CbCodecs");
    CbCodecs->addItems(
        {PcmaFirst.join(QStringLiteral(", ")), PcmuFirst.join(QStringLiteral(", "))});
    form->addRow(QStringLiteral("&Codec order"), CbCodecs);
    EdAllowed = edit(QStringLiteral("Calls from (&direct mode)"), "EdAllowed");
    EdAllowed->setPlaceholderText(QStringLiteral("address of the trunk or adapter"));
    EdOperator = edit(QStringLiteral("Op&erator address"), "EdOperator");
    EdOperator->setPlaceholderText(QStringLiteral("sip:operator@pbx.example (pick-up transfers)"));
    auto spin = [this](const char *name, int low, int high) {
        auto *box = new QSpinBox(this);
        box->setObjectName(name);
        box->setRange(low, high);
        return box;
    };
    EdRtpPortMin = spin("EdRtpPortMin", 1024, 65535);
    EdRtpPortMax = spin("EdRtpPortMax", 1024, 65535);
    auto *ports = new QHBoxLayout;
    ports->addWidget(EdRtpPortMin);
    ports->addWidget(new QLabel(QStringLiteral("to"), this));
    ports->addWidget(EdRtpPortMax);
    ports->addStretch(1);
    EdRtpPortMin->setAccessibleName(QStringLiteral("Lowest voice (RTP) port"));
    EdRtpPortMax->setAccessibleName(QStringLiteral("Highest voice (RTP) port"));
    auto *portsLabel = new QLabel(QStringLiteral("&Voice ports (RTP)"), this);
    portsLabel->setBuddy(EdRtpPortMin);
    form->addRow(portsLabel, ports);
    EdKeepAlive = spin("EdKeepAlive", 0, 3600);
    EdKeepAlive->setSuffix(QStringLiteral(" s"));
    EdKeepAlive->setSpecialValueText(QStringLiteral("none"));
    form->addRow(QStringLiteral("&Keep-alive every"), EdKeepAlive);
    EdSessionExpires = new QSpinBox(this);
    EdSessionExpires->setObjectName("EdSessionExpires");
    EdSessionExpires->setRange(0, 86400);
    EdSessionExpires->setSpecialValueText(QStringLiteral("Off"));
    EdSessionExpires->setSuffix(QStringLiteral(" s"));
    form->addRow(QStringLiteral("Session t&imer"), EdSessionExpires);
    EdMediaTimeout = new QSpinBox(this);
    EdMediaTimeout->setObjectName("EdMediaTimeout");
    EdMediaTimeout->setRange(0, 3600);
    EdMediaTimeout->setSpecialValueText(QStringLiteral("Never"));
    EdMediaTimeout->setSuffix(QStringLiteral(" s"));
    form->addRow(QStringLiteral("Silent caller &hung up after"), EdMediaTimeout);
    EdUserAgent = edit(QStringLiteral("Product na&me sent"), "EdUserAgent");
    EdUserAgent->setPlaceholderText(QStringLiteral("none: the program stays unnamed"));
    BtnTest = new QPushButton(QStringLiteral("&Test"), this);
    LblOutcome = new QLabel(this);
    LblOutcome->setObjectName("LblOutcome");
    LblOutcome->setWordWrap(true);
    form->addRow(BtnTest, LblOutcome);
    top->addLayout(form, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtnAdd, &QPushButton::clicked, this, &SipAccountsDialog::BtnAddClick);
    connect(BtnRemove, &QPushButton::clicked, this, &SipAccountsDialog::BtnRemoveClick);
    connect(BtnTest, &QPushButton::clicked, this, &SipAccountsDialog::BtnTestClick);
    connect(List, &QListWidget::currentRowChanged, this, [this](int row) {
        take();
        showAccount(row);
    });
    connect(EdName, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (QListWidgetItem *item = List->item(m_row))
            item->setText(text);
    });
}

void SipAccountsDialog::showAccount(int row) {
    m_row = row;
    const bool editing = row >= 0 && row < m_accounts.size();
    for (QWidget *w : std::initializer_list<QWidget *>{
             EdName, EdRegistrar, EdOutboundProxy, EdUser, EdAuthUser, EdPassword, EdLocalAddress,
             EdLocalPort, CbCodecs, EdAllowed, EdOperator, EdRtpPortMin, EdRtpPortMax, EdKeepAlive,
             EdSessionExpires, EdMediaTimeout, EdUserAgent, BtnTest, BtnRemove})
        w->setEnabled(editing);
    LblOutcome->clear();
    const SipAccount account = editing ? m_accounts[row] : SipAccount{};
    EdName->setText(account.name);
    EdRegistrar->setText(account.registrar);
    EdOutboundProxy->setText(account.outboundProxy);
    EdUser->setText(account.user);
    EdAuthUser->setText(account.authUser);
    // The stored password stays where it is; the box only ever takes a new one.
    EdPassword->clear();
    EdPassword->setPlaceholderText(account.password.isEmpty() ? QString()
                                                              : QStringLiteral("(unchanged)"));
    EdLocalAddress->setText(account.localAddress);
    EdLocalPort->setValue(account.localPort);
    CbCodecs->setCurrentIndex(account.codecs.value(0) == QLatin1String("PCMU") ? 1 : 0);
    EdAllowed->setText(account.allowedAddress);
    EdOperator->setText(account.operatorAddress);
    EdRtpPortMin->setValue(account.rtpPortMin);
    EdRtpPortMax->setValue(account.rtpPortMax);
    EdKeepAlive->setValue(account.keepAliveSeconds);
    EdSessionExpires->setValue(account.sessionTimers ? account.sessionExpires : 0);
    EdMediaTimeout->setValue(account.mediaTimeout);
    EdUserAgent->setText(account.userAgent);
}

void SipAccountsDialog::take() {
    if (m_row < 0 || m_row >= m_accounts.size())
        return;
    SipAccount &account = m_accounts[m_row];
    account.name = EdName->text().trimmed();
    account.registrar = EdRegistrar->text().trimmed();
    account.outboundProxy = EdOutboundProxy->text().trimmed();
    account.user = EdUser->text().trimmed();
    account.authUser = EdAuthUser->text().trimmed();
    if (!EdPassword->text().isEmpty())
        account.password = EdPassword->text();
    account.localAddress = EdLocalAddress->text().trimmed();
    account.localPort = EdLocalPort->value();
    account.codecs = CbCodecs->currentIndex() == 1 ? PcmuFirst : PcmaFirst;
    account.allowedAddress = EdAllowed->text().trimmed();
    account.operatorAddress = EdOperator->text().trimmed();
    account.rtpPortMin = EdRtpPortMin->value();
    account.rtpPortMax = EdRtpPortMax->value();
    account.keepAliveSeconds = EdKeepAlive->value();
    // Below the 90 s that RFC 4028 allows, the timer runs at 90 s.
    account.sessionTimers = EdSessionExpires->value() > 0;
    if (account.sessionTimers)
        account.sessionExpires = qMax(90, EdSessionExpires->value());
    account.mediaTimeout = EdMediaTimeout->value();
    account.userAgent = EdUserAgent->text().trimmed();
}

QList<SipAccount> SipAccountsDialog::accounts() {
    take();
    return m_accounts;
}

void SipAccountsDialog::BtnAddClick() {
    take();
    if (m_accounts.size() >= SipAccount::MaxAccounts)
        return;
    SipAccount account;
    // The number comes from the count, so it can repeat: with Accounts 1, 2 and 3, removing 2 and
    // adding one gives a second Account 3, which accept refuses until one is renamed.
    account.name = QStringLiteral("Account %1").arg(m_accounts.size() + 1);
    // The account must be in m_accounts before its row becomes current, because that row change
    // calls showAccount, which looks it up by index.
    m_accounts << account;
    List->addItem(account.name);
    List->setCurrentRow(int(m_accounts.size()) - 1);
    EdName->setFocus();
    EdName->selectAll();
}

void SipAccountsDialog::BtnRemoveClick() {
    const int row = m_row;
    if (row < 0 || row >= m_accounts.size())
        return;
    // Taking the item out can change the current row, which calls take. With m_row at -1 that
    // writes nothing; otherwise the removed account's texts could land in the one that moved into
    // its place, as old row 2 does when row 1 goes.
    m_row = -1;
    m_accounts.removeAt(row);
    delete List->takeItem(row);
    // The row reported during takeItem may still count the removed item, so the boxes are filled
    // again by the settled index, or blanked when the list is now empty.
    showAccount(List->currentRow());
}

void SipAccountsDialog::BtnTestClick() {
    take();
    // Picking another row enables the button again during a test, so a running check is refused
    // here as well.
    if (m_row < 0 || m_check->running())
        return;
    BtnTest->setEnabled(false);
    LblOutcome->setText(QStringLiteral("Testing..."));
    m_check->start(m_accounts[m_row]);
}

void SipAccountsDialog::accept() {
    take();
    QStringList names;
    // One socket per address and port: a second account there would take the first one's calls
    // and settings.
    QHash<QString, QString> listeners;
    for (const SipAccount &account : m_accounts) {
        const QString problem = account.problem();
        if (!problem.isEmpty()) {
            m_prompts.error(QStringLiteral("%1: %2").arg(account.name, problem));
            return;
        }
        // Names that differ only in case count as the same: "Office" and "office" clash.
        if (names.contains(account.name, Qt::CaseInsensitive)) {
            m_prompts.error(QStringLiteral("Two accounts are named %1.").arg(account.name));
            return;
        }
        names << account.name;
        // Two accounts with an empty local address and port 5060 would both give ":5060" and so
        // clash.
        const QString where =
            QStringLiteral("%1:%2").arg(account.localAddress).arg(account.localPort);
        if (listeners.contains(where)) {
            m_prompts.error(QStringLiteral("Accounts %1 and %2 both take calls on %3.")
                                .arg(listeners.value(where), account.name, where));
            return;
        }
        listeners.insert(where, account.name);
    }
    // A failed save keeps the dialog open with the edits still in it, so OK can be tried again.
    try {
        SipAccount::save(m_settings, m_accounts);
    } catch (const SettingsError &e) {
        m_prompts.error(e.text());
        return;
    }
    m_prompts.information(QStringLiteral("Restart the Program, for changes to take effect"));
    QDialog::accept();
}
