#include "shell/ui/OfficeNetworkDialog.h"

#include "common/UserPrompts.h"
#include "shell/JoinCode.h"
#include "shell/TerminalNetworkConfig.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>
#include <qrencode.h>

namespace {

QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

} // namespace

OfficeNetworkDialog::OfficeNetworkDialog(const SettingsStore &settings, UserPrompts &prompts,
                                         QMap<QString, QDateTime> workstations, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_prompts(prompts) {
    setWindowTitle(QStringLiteral("Office Network"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Address = new QLineEdit(this);
    Address->setObjectName(QStringLiteral("Address"));
    BtnUseLan = new QPushButton(QStringLiteral("Use &LAN Address"), this);
    BtnUseLan->setObjectName(QStringLiteral("BtnUseLan"));
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(Address);
    addressRow->addWidget(BtnUseLan);
    auto *addressLabel = new QLabel(QStringLiteral("&Broadcast address:"), this);
    addressLabel->setBuddy(Address);
    form->addRow(addressLabel, addressRow);
    Port = new QSpinBox(this);
    Port->setObjectName(QStringLiteral("Port"));
    Port->setRange(1, 65535);
    form->addRow(QStringLiteral("&Port:"), Port);
    layout->addLayout(form);

    Warning = new QLabel(this);
    Warning->setObjectName(QStringLiteral("Warning"));
    Warning->setWordWrap(true);
    layout->addWidget(Warning);

    layout->addWidget(new QLabel(QStringLiteral("Workstations heard:"), this));
    Workstations = new QListWidget(this);
    Workstations->setObjectName(QStringLiteral("Workstations"));
    Workstations->setAccessibleName(tr("Workstations"));
    for (auto it = workstations.cbegin(); it != workstations.cend(); ++it)
        Workstations->addItem(QStringLiteral("%1  (last heard %2)")
                                  .arg(it.key(), it.value().toString(QStringLiteral("hh:mm:ss"))));
    if (workstations.isEmpty())
        Workstations->addItem(QStringLiteral("none yet"));
    Workstations->setMaximumHeight(90);
    layout->addWidget(Workstations);

    layout->addWidget(new QLabel(QStringLiteral("Join code (type it or scan it into a "
                                                "workstation's \"Join Office…\"):"),
                                 this));
    JoinCodeText = new QLabel(this);
    JoinCodeText->setObjectName(QStringLiteral("JoinCodeText"));
    JoinCodeText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    JoinCodeText->setWordWrap(true);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    JoinCodeText->setFont(mono);
    layout->addWidget(JoinCodeText);
    JoinCodeImage = new QLabel(this);
    JoinCodeImage->setObjectName(QStringLiteral("JoinCodeImage"));
    JoinCodeImage->setAlignment(Qt::AlignCenter);
    layout->addWidget(JoinCodeImage);

    auto *buttons = new QDialogButtonBox(this);
    BtnNewKey = buttons->addButton(QStringLiteral("&New Key"), QDialogButtonBox::ActionRole);
    BtnNewKey->setObjectName(QStringLiteral("BtnNewKey"));
    BtnSave = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);

    const auto proposed = TerminalNetworkConfig::lanBroadcast();
    BtnUseLan->setEnabled(proposed.has_value());
    if (proposed)
        BtnUseLan->setToolTip(proposed->toString());
    connect(BtnUseLan, &QPushButton::clicked, this, [this, proposed] {
        if (proposed)
            Address->setText(proposed->toString());
    });
    connect(BtnSave, &QPushButton::clicked, this, &OfficeNetworkDialog::BtnSaveClick);
    connect(BtnNewKey, &QPushButton::clicked, this, &OfficeNetworkDialog::BtnNewKeyClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    try {
        const TerminalNetworkSettings current = TerminalNetworkConfig::load(m_settings, {});
        Address->setText(current.target.toString());
        Port->setValue(current.port);
    } catch (const std::exception &e) {
        m_prompts.error(errorText(e));
    }
    showJoinCode();
}

void OfficeNetworkDialog::showJoinCode() {
    QStringList warnings;
    std::optional<JoinCode> code;
    try {
        if (TerminalNetworkConfig::unkeyed(m_settings))
            warnings << TerminalNetworkConfig::unkeyedWarning();
        code = TerminalNetworkConfig::joinCode(m_settings);
        if (TerminalNetworkConfig::load(m_settings, {})
                .target.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8))
            warnings << QStringLiteral("The address is this machine's own: no other machine "
                                       "hears this terminal until the office's broadcast "
                                       "address is saved.");
    } catch (const std::exception &e) {
        warnings << errorText(e);
    }
    if (!code && warnings.isEmpty())
        warnings << QStringLiteral("The office key was set by hand: make a new key to get a "
                                   "join code.");
    Warning->setText(warnings.join(u'\n'));
    Warning->setVisible(!warnings.isEmpty());
    const QString text = code ? code->text() : QString();
    JoinCodeText->setText(text.isEmpty() ? QStringLiteral("(none)") : text);
    const QImage image = text.isEmpty() ? QImage() : qrCode(text, 4);
    JoinCodeImage->setPixmap(QPixmap::fromImage(image));
    JoinCodeImage->setVisible(!image.isNull());
}

void OfficeNetworkDialog::BtnSaveClick() {
    const QHostAddress target(Address->text().trimmed());
    if (target.isNull() || target.protocol() != QAbstractSocket::IPv4Protocol) {
        m_prompts.error(QStringLiteral("\"%1\" is not an IPv4 broadcast address such as "
                                       "192.168.1.255.")
                            .arg(Address->text()));
        return;
    }
    try {
        TerminalNetworkConfig::saveTarget(m_settings, target, quint16(Port->value()));
    } catch (const std::exception &e) {
        m_prompts.error(errorText(e));
        return;
    }
    showJoinCode();
    m_prompts.information(
        QStringLiteral("The office network's address takes effect at the next start."));
}

void OfficeNetworkDialog::BtnNewKeyClick() {
    if (m_prompts.askYesNo(QStringLiteral("Make a new office key? Every workstation must then "
                                          "join again with the new join code.")) !=
        UserPrompts::Answer::Yes)
        return;
    try {
        TerminalNetworkConfig::replaceKey(m_settings);
    } catch (const std::exception &e) {
        m_prompts.error(errorText(e));
        return;
    }
    showJoinCode();
    m_prompts.information(QStringLiteral("The new key takes effect at the next start."));
}

QImage OfficeNetworkDialog::qrCode(const QString &text, int scale) {
    QRcode *code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    constexpr int Quiet = 4;
    const int size = (code->width + 2 * Quiet) * scale;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + Quiet) * scale, (y + Quiet) * scale, scale, scale, Qt::black);
    painter.end();
    QRcode_free(code);
    return image;
}

JoinOfficeDialog::JoinOfficeDialog(const SettingsStore &settings, UserPrompts &prompts,
                                   QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_prompts(prompts) {
    setWindowTitle(QStringLiteral("Join Office"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("The &join code shown in the main terminal's "
                                            "\"Office Network\":"),
                             this);
    layout->addWidget(label);
    Code = new QLineEdit(this);
    Code->setObjectName(QStringLiteral("Code"));
    Code->setMinimumWidth(480);
    label->setBuddy(Code);
    layout->addWidget(Code);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    BtnJoin = buttons->addButton(QStringLiteral("&Join"), QDialogButtonBox::AcceptRole);
    BtnJoin->setObjectName(QStringLiteral("BtnJoin"));
    BtnJoin->setDefault(true);
    layout->addWidget(buttons);
    connect(BtnJoin, &QPushButton::clicked, this, [this] {
        if (BtnJoinClick())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool JoinOfficeDialog::BtnJoinClick() {
    const auto code = JoinCode::parse(Code->text());
    if (!code) {
        m_prompts.error(QStringLiteral("This is not a join code, or it was mistyped: check it "
                                       "against the main terminal's \"Office Network\"."));
        return false;
    }
    try {
        TerminalNetworkConfig::join(m_settings, *code);
    } catch (const std::exception &e) {
        m_prompts.error(errorText(e));
        return false;
    }
    m_prompts.information(QStringLiteral("Joined the office at %1, port %2. The terminal uses "
                                         "it from its next start.")
                              .arg(code->target.toString())
                              .arg(code->port));
    return true;
}
