/*
 * Edits the mail settings in a dialog without OK or Cancel: closing it stores what the fields
 * hold. The constructor builds the fields, then fills them from the store; current() turns them
 * back into a MailSettings, which both the test message and done() use. The test therefore tries
 * the values on screen before they are stored. m_loaded guards the store: after a failed load the
 * fields may hold mere defaults, and done() writes nothing.
 */
#include "mail/ui/TMailSettings.h"

#include "common/UserPrompts.h"
#include "config/OutgoingMessages.h"
#include "config/SettingsNames.h"
#include "config/StoreDeskSettings.h"
#include "mail/MailDelivery.h"
#include "mail/MailJob.h"
#include "widgets/DialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <exception>

namespace {

// Rows of the recipients table: options 1 to 9, 0, then the fax directory.
constexpr int RowCount = 11;

// The fax row comes last and stands for mailbox 10; the rows before it follow OptionOrder, so a
// row is not its mailbox number. Filling and reading the table both go through here, which keeps
// each list with its mailbox.
int mailboxOfRow(int row) {
    if (row == RowCount - 1)
        return MailSettings::FaxMailbox;
    return SettingsNames::OptionOrder[row];
}

} // namespace

TMailSettings::TMailSettings(const SettingsStore &store, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompts(prompts) {
    setObjectName("MailSettings");
    setWindowTitle("E-mail Settings");

    m_server = new QLineEdit(this);
    m_server->setObjectName("EditServer");
    m_port = new QSpinBox(this);
    m_port->setObjectName("EditPort");
    m_port->setRange(1, 65535);
    m_tls = new QComboBox(this);
    m_tls->setObjectName("CbTls");
    // The enum value travels as item data, so the items can be reordered without changing what is
    // stored.
    m_tls->addItem("Implicit TLS (SMTPS)", int(MailSettings::Tls::Implicit));
    m_tls->addItem("STARTTLS", int(MailSettings::Tls::StartTls));
    m_tls->addItem("None (server on this machine only)", int(MailSettings::Tls::None));
    m_caFile = new QLineEdit(this);
    m_caFile->setObjectName("EditCaFile");
    m_caFile->setPlaceholderText("the system's certificate authorities");
    m_user = new QLineEdit(this);
    m_user->setObjectName("EditUser");
    m_password = new QLineEdit(this);
    m_password->setObjectName("EditPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_forgetPassword = new QCheckBox("Forget the stored password", this);
    m_forgetPassword->setObjectName("CbForgetPassword");
    m_sender = new QLineEdit(this);
    m_sender->setObjectName("EditSender");
    m_audio = new QComboBox(this);
    m_audio->setObjectName("CbAudio");
    m_audio->addItem("WAV, as recorded", int(MailSettings::Audio::Wav));
    m_audio->addItem("FLAC (smaller, same sound)", int(MailSettings::Audio::Flac));
    m_audio->addItem("Ogg/Opus (smallest)", int(MailSettings::Audio::Opus));

    auto *server = new QGroupBox("Outgoing mail server", this);
    auto *serverForm = new QFormLayout(server);
    auto *hostRow = new QHBoxLayout;
    hostRow->addWidget(m_server, 1);
    hostRow->addWidget(new QLabel("Port:", this));
    hostRow->addWidget(m_port);
    serverForm->addRow("Server:", hostRow);
    serverForm->addRow("Security:", m_tls);
    serverForm->addRow("CA file:", m_caFile);
    serverForm->addRow("User:", m_user);
    serverForm->addRow("Password:", m_password);
    serverForm->addRow(QString(), m_forgetPassword);

    auto *mailForm = new QFormLayout;
    mailForm->addRow("Sender address:", m_sender);
    mailForm->addRow("Attach messages as:", m_audio);

    m_recipients = new QTableWidget(RowCount, 2, this);
    m_recipients->setObjectName("GridRecipients");
    m_recipients->setHorizontalHeaderLabels({"Mailbox", "Send to (addresses separated by ;)"});
    m_recipients->verticalHeader()->hide();
    m_recipients->horizontalHeader()->setStretchLastSection(true);
    m_recipients->setSelectionMode(QAbstractItemView::SingleSelection);

    m_test = new QPushButton("Send &test message", this);
    m_test->setObjectName("BtnTest");
    // Push buttons in a dialog are candidates for the default button; without this, Enter in a
    // field could send the test mail.
    m_test->setAutoDefault(false);
    m_answer = new QLabel(this);
    m_answer->setObjectName("LabelAnswer");
    m_answer->setWordWrap(true);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(m_test, &QPushButton::clicked, this, &TMailSettings::sendTestMessage);
    // Moves the port along only while it is the other mode's standard one: choosing implicit TLS
    // turns 587 into 465, but a port such as 2525 stays. Choosing None leaves the port alone.
    connect(m_tls, &QComboBox::currentIndexChanged, this, [this] {
        const auto tls = MailSettings::Tls(m_tls->currentData().toInt());
        if (tls == MailSettings::Tls::Implicit && m_port->value() == 587)
            m_port->setValue(465);
        else if (tls == MailSettings::Tls::StartTls && m_port->value() == 465)
            m_port->setValue(587);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_test);
    buttons->addWidget(m_answer, 1);
    buttons->addWidget(DialogButtons::close(this, "BtnClose"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(server);
    layout->addLayout(mailForm);
    layout->addWidget(new QLabel("Who receives each mailbox's messages and the faxes:", this));
    layout->addWidget(m_recipients, 1);
    layout->addLayout(buttons);

    // Loaded when it opens.
    MailSettings settings;
    std::array<QString, OutgoingMessages::OptionCount> optionNames;
    // Reading stops at the first exception; the fields below are filled all the same, with
    // defaults for what was not reached.
    try {
        settings = MailSettings::load(store);
        m_storedPassword = settings.password;
        OutgoingMessages messages(QString(), true);
        StoreDeskSettings desk(store);
        messages.load(desk);
        optionNames = messages.optionTexts;
        // Set last, so a failure anywhere above, even in the option names, keeps done() from
        // storing.
        m_loaded = true;
    } catch (const std::exception &error) {
        // Closing then stores nothing, so values that could not be read are not overwritten.
        m_prompts.error(QString::fromUtf8(error.what()));
    }
    m_server->setText(settings.server);
    m_port->setValue(settings.port);
    m_tls->setCurrentIndex(m_tls->findData(int(settings.tls)));
    m_caFile->setText(settings.caFile);
    m_user->setText(settings.user);
    // The password itself is not put in the field; the hint only tells that one exists, and a
    // field left empty keeps it.
    m_password->setPlaceholderText(m_storedPassword.isEmpty() ? QString()
                                                              : "stored; type to replace");
    m_sender->setText(settings.sender);
    m_audio->setCurrentIndex(m_audio->findData(int(settings.audio)));
    for (int row = 0; row < RowCount; ++row) {
        const int mailbox = mailboxOfRow(row);
        const QString name =
            mailbox == MailSettings::FaxMailbox
                ? QStringLiteral("Fax directory")
                : QStringLiteral("Option %1: %2").arg(mailbox).arg(optionNames[row]);
        auto *label = new QTableWidgetItem(name);
        // Enabled alone, without the editable flag, makes the mailbox name read-only; the address
        // cell keeps the default flags and can be typed in.
        label->setFlags(Qt::ItemIsEnabled);
        m_recipients->setItem(row, 0, label);
        m_recipients->setItem(
            row, 1,
            new QTableWidgetItem(MailSettings::joinAddresses(settings.recipients[mailbox])));
    }
    m_recipients->resizeColumnToContents(0);
    resize(640, 620);
}

// Defined here, where MailJob is a complete type, as deleting the job in m_job requires.
TMailSettings::~TMailSettings() = default;

MailSettings TMailSettings::current() const {
    MailSettings s;
    s.server = m_server->text().trimmed();
    s.port = m_port->value();
    s.tls = MailSettings::Tls(m_tls->currentData().toInt());
    s.caFile = m_caFile->text().trimmed();
    s.user = m_user->text().trimmed();
    // Typed text wins, even with the box ticked. An empty field keeps the stored password, or with
    // the box ticked leaves none. Unlike the other texts it is not trimmed, as blanks may belong
    // to it.
    if (!m_password->text().isEmpty())
        s.password = m_password->text();
    else if (!m_forgetPassword->isChecked())
        s.password = m_storedPassword;
    s.sender = m_sender->text().trimmed();
    s.audio = MailSettings::Audio(m_audio->currentData().toInt());
    for (int row = 0; row < RowCount; ++row)
        s.recipients[mailboxOfRow(row)] =
            MailSettings::parseAddresses(m_recipients->item(row, 1)->text());
    return s;
}

QString TMailSettings::testAnswer() const {
    return m_answer->text();
}

bool TMailSettings::testRunning() const {
    return m_job && m_job->running();
}

void TMailSettings::sendTestMessage() {
    // Assigning m_job below replaces the job before it, so a test still running has to end first.
    if (testRunning())
        return;
    const MailSettings settings = current();
    if (const QString problem = settings.problem(); !problem.isEmpty()) {
        m_answer->setText(problem);
        return;
    }
    const MailMessage mail = MailDelivery::testMail(settings, QDateTime::currentDateTime());
    m_answer->setText("Sending...");
    m_test->setEnabled(false);
    // The callback touches only widgets and leaves m_job in place: a job cannot be deleted inside
    // its own callback, so the finished one stays until the next test or the dialog's end.
    m_job = std::make_unique<MailJob>(
        settings, MailSender::Envelope{mail.from, mail.to},
        mail.toBytes(QUuid::createUuid().toString(QUuid::Id128).toLatin1()),
        [this](const MailSender::Result &result) {
            m_test->setEnabled(true);
            m_answer->setText((result.accepted ? "Sent. The server answered: " : "Not sent. ") +
                              result.answer);
        });
}

// QDialog brings accept, reject, Escape and the window's close button here, so each of them stores
// the fields. They are not checked with problem() first: half-filled settings are kept too. A
// failed store is reported and the dialog still closes.
void TMailSettings::done(int result) {
    if (m_loaded) {
        try {
            current().store(m_store);
        } catch (const std::exception &error) {
            m_prompts.error(QString::fromUtf8(error.what()));
        }
    }
    QDialog::done(result);
}
