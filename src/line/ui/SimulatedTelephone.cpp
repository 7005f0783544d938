#include "line/ui/SimulatedTelephone.h"

#include "common/UserPrompts.h"
#include "line/SimulatedCaller.h"
#include "line/WaveFile.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Lines kept in the log; addToLog drops the oldest beyond this.
constexpr int LogLimit = 200;
// The order is also the layout, three keys to a row, and the set of characters keyPressEvent takes
// as keys.
const QString KeypadKeys = QStringLiteral("123456789*0#");
} // namespace

SimulatedTelephone::SimulatedTelephone(SimulatedCaller &caller, UserPrompts &prompts,
                                       QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_caller(caller)
    , m_prompts(prompts) {
    setWindowTitle(tr("Simulated Telephone"));

    m_lineState = new QLabel(this);
    m_lineState->setObjectName("lineState");
    QFont bold = m_lineState->font();
    bold.setBold(true);
    m_lineState->setFont(bold);
    m_telephoneState = new QLabel(this);
    m_telephoneState->setObjectName("telephoneState");

    // Ringing the line.
    auto *callBox = new QGroupBox(tr("Call the line"), this);
    m_callerId = new QLineEdit(callBox);
    m_callerId->setObjectName("callerId");
    m_callerId->setPlaceholderText(tr("withheld"));
    m_callerName = new QLineEdit(callBox);
    m_callerName->setObjectName("callerName");
    auto *callForm = new QFormLayout;
    auto *idLabel = new QLabel(tr("Caller &ID:"), callBox);
    idLabel->setBuddy(m_callerId);
    auto *nameLabel = new QLabel(tr("Caller na&me:"), callBox);
    nameLabel->setBuddy(m_callerName);
    callForm->addRow(idLabel, m_callerId);
    callForm->addRow(nameLabel, m_callerName);
    m_ring = new QPushButton(tr("&Ring"), callBox);
    m_ring->setObjectName("ringButton");
    m_hangUp = new QPushButton(tr("&Hang Up"), callBox);
    m_hangUp->setObjectName("hangUpButton");
    m_answer = new QPushButton(tr("&Answer"), callBox);
    m_answer->setObjectName("answerButton");
    m_answer->setToolTip(tr("Answer the line's call to this telephone"));
    auto *callButtons = new QHBoxLayout;
    callButtons->addWidget(m_ring);
    callButtons->addWidget(m_hangUp);
    callButtons->addWidget(m_answer);
    auto *callLayout = new QVBoxLayout(callBox);
    callLayout->addLayout(callForm);
    callLayout->addLayout(callButtons);

    // Keypad; the keys can also be typed anywhere outside the text boxes.
    auto *keypadBox = new QGroupBox(tr("Keypad"), this);
    m_keypad = keypadBox;
    keypadBox->setToolTip(tr("Type 0-9, * and # to press the keys"));
    auto *grid = new QGridLayout(keypadBox);
    for (int i = 0; i < KeypadKeys.size(); ++i) {
        const QChar key = KeypadKeys.at(i);
        auto *button = new QPushButton(QString(key), keypadBox);
        button->setObjectName(key == '*'   ? QStringLiteral("keyStar")
                              : key == '#' ? QStringLiteral("keyHash")
                                           : QStringLiteral("key") + key);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(40);
        grid->addWidget(button, i / 3, i % 3);
        connect(button, &QPushButton::clicked, this, [this, key] { pressKey(key); });
    }

    // Voice and fax.
    auto *voiceBox = new QGroupBox(tr("Voice"), this);
    m_speak = new QPushButton(tr("&Speak Wave File..."), voiceBox);
    m_speak->setObjectName("speakButton");
    m_speak->setToolTip(tr("Speak a recording into the line's message: spoken at once while the "
                           "line records, else as soon as it starts recording"));
    m_tone = new QPushButton(tr("Speak &Tone"), voiceBox);
    m_tone->setObjectName("toneButton");
    m_tone->setToolTip(tr("Speak a 3-second test tone into the line's message"));
    m_silence = new QPushButton(tr("Si&lence"), voiceBox);
    m_silence->setObjectName("silenceButton");
    m_faxTone = new QPushButton(tr("Send &Fax Tone"), voiceBox);
    m_faxTone->setObjectName("faxToneButton");
    m_faxDocument = new QPushButton(tr("Send Fa&x Document..."), voiceBox);
    m_faxDocument->setObjectName("faxDocumentButton");
    m_speaking = new QLabel(voiceBox);
    m_speaking->setObjectName("speaking");
    auto *voiceLayout = new QVBoxLayout(voiceBox);
    voiceLayout->addWidget(m_speak);
    voiceLayout->addWidget(m_tone);
    voiceLayout->addWidget(m_silence);
    voiceLayout->addWidget(m_speaking);
    voiceLayout->addStretch();
    voiceLayout->addWidget(m_faxTone);
    voiceLayout->addWidget(m_faxDocument);

    // How this telephone takes the line's calls.
    auto *outcomeBox = new QGroupBox(tr("When the line calls"), this);
    m_outcomes = new QButtonGroup(this);
    auto *outcomeLayout = new QHBoxLayout(outcomeBox);
    const std::pair<QString, SimulatedCaller::DialOutcome> outcomes[] = {
        {tr("Ans&wer"), SimulatedCaller::DialOutcome::Answer},
        {tr("&Busy"), SimulatedCaller::DialOutcome::Busy},
        {tr("N&o answer"), SimulatedCaller::DialOutcome::NoAnswer},
    };
    for (const auto &[text, outcome] : outcomes) {
        auto *radio = new QRadioButton(text, outcomeBox);
        radio->setObjectName(outcome == SimulatedCaller::DialOutcome::Answer ? "outcomeAnswer"
                             : outcome == SimulatedCaller::DialOutcome::Busy ? "outcomeBusy"
                                                                             : "outcomeNoAnswer");
        radio->setChecked(outcome == m_caller.dialOutcome());
        m_outcomes->addButton(radio, int(outcome));
        outcomeLayout->addWidget(radio);
    }

    m_log = new QListWidget(this);
    m_log->setObjectName("log");
    m_log->setMinimumHeight(110);
    m_log->setFocusPolicy(Qt::NoFocus);

    auto *middle = new QHBoxLayout;
    middle->addWidget(keypadBox);
    middle->addWidget(voiceBox, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lineState);
    layout->addWidget(m_telephoneState);
    layout->addWidget(callBox);
    layout->addLayout(middle);
    layout->addWidget(outcomeBox);
    layout->addWidget(m_log, 1);

    connect(m_ring, &QPushButton::clicked, this, &SimulatedTelephone::ring);
    connect(m_hangUp, &QPushButton::clicked, &m_caller, &SimulatedCaller::hangUp);
    connect(m_answer, &QPushButton::clicked, &m_caller, &SimulatedCaller::answer);
    connect(m_speak, &QPushButton::clicked, this, &SimulatedTelephone::speak);
    connect(m_tone, &QPushButton::clicked, this, [this] {
        if (!m_caller.toneIntoRecording(ToneMs))
            addToLog(tr("No call to speak into"));
        refresh();
    });
    connect(m_silence, &QPushButton::clicked, &m_caller, &SimulatedCaller::silence);
    connect(m_faxTone, &QPushButton::clicked, this, [this] { sendFax({}); });
    connect(m_faxDocument, &QPushButton::clicked, this, &SimulatedTelephone::sendFaxDocument);
    connect(m_outcomes, &QButtonGroup::idClicked, this,
            [this](int id) { m_caller.setDialOutcome(SimulatedCaller::DialOutcome(id)); });
    connect(&m_caller, &SimulatedCaller::changed, this, &SimulatedTelephone::refresh);
    connect(&m_caller, &SimulatedCaller::heard, this, &SimulatedTelephone::addToLog);
    // A spoken file ends by itself; keep the display current.
    auto *refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &SimulatedTelephone::refresh);
    refreshTimer->start(500);
    refresh();
}

// Gets only the keys the focused child left unhandled, so a digit typed into the caller ID box
// stays text there. Text of any length but one, such as the empty text of a Shift press, goes on
// to the base class.
void SimulatedTelephone::keyPressEvent(QKeyEvent *event) {
    const QString text = event->text();
    if (text.size() == 1 && KeypadKeys.contains(text.at(0))) {
        pressKey(text.at(0));
        return;
    }
    QWidget::keyPressEvent(event);
}

// Surrounding blanks are cut, so a caller ID of spaces alone is passed on as empty, like a box
// left empty.
void SimulatedTelephone::ring() {
    if (!m_caller.ring(m_callerId->text().trimmed(), m_callerName->text().trimmed()))
        addToLog(tr("Engaged: the line or this telephone is in a call"));
}

void SimulatedTelephone::pressKey(QChar key) {
    if (!m_caller.pressKey(key))
        addToLog(tr("Key %1: no call").arg(key));
}

void SimulatedTelephone::speak() {
    const QString path =
        m_prompts.openFileName(tr("Speak Wave File"), QString(), tr("Wave files (*.wav)"));
    if (path.isEmpty())
        return;
    try {
        if (!m_caller.speakIntoRecording(path))
            addToLog(tr("No call to speak into"));
    } catch (const WaveFileError &error) {
        m_prompts.error(error.text());
    }
    refresh();
}

void SimulatedTelephone::sendFax(const QStringList &pages) {
    if (!m_caller.sendFaxTone(pages))
        addToLog(tr("No call to send the fax tone into"));
}

void SimulatedTelephone::sendFaxDocument() {
    // A fax (TIFF) or any picture; without one the fax machine sends a test page.
    const QString path = m_prompts.openFileName(
        tr("Send Fax Document"), QString(),
        tr("Fax documents and pictures (*.fax *.tif *.tiff *.png *.jpg *.bmp)"));
    // A cancelled dialog must send nothing; passing the empty path on would send a fax with a
    // nameless page.
    if (!path.isEmpty())
        sendFax({path});
}

void SimulatedTelephone::refresh() {
    m_lineState->setText(tr("Line: %1").arg(m_caller.lineText()));
    QString telephone;
    switch (m_caller.call()) {
    case SimulatedCaller::Call::Idle:
        telephone = tr("Your telephone: on the hook");
        break;
    case SimulatedCaller::Call::RingingLine:
        telephone = tr("Your telephone: calling the line (ring %1)").arg(m_caller.rings());
        break;
    case SimulatedCaller::Call::Talking:
        telephone = tr("Your telephone: in a call");
        break;
    case SimulatedCaller::Call::BeingCalled:
        telephone = tr("Your telephone: ringing - the line calls");
        break;
    }
    m_telephoneState->setText(telephone);
    const QString speaking = m_caller.speaking();
    const QString queued = m_caller.queuedSpeech();
    if (!queued.isEmpty())
        m_speaking->setText(tr("Waiting for the line to record, then speaking %1").arg(queued));
    else
        m_speaking->setText(speaking.isEmpty() ? tr("Silent") : tr("Speaking %1").arg(speaking));
    m_speaking->setToolTip(m_speaking->text());
    const bool idle = m_caller.call() == SimulatedCaller::Call::Idle;
    m_ring->setEnabled(idle);
    m_hangUp->setEnabled(!idle);
    m_answer->setEnabled(m_caller.call() == SimulatedCaller::Call::BeingCalled);
    if (auto *checked = m_outcomes->button(int(m_caller.dialOutcome())))
        checked->setChecked(true);
}

void SimulatedTelephone::addToLog(const QString &text) {
    m_log->addItem(text);
    // takeItem hands the item over to the caller, so it is deleted here. The 201st line pushes out
    // the first.
    while (m_log->count() > LogLimit)
        delete m_log->takeItem(0);
    m_log->scrollToBottom();
}
