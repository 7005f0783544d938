#include "config/ui/TTapiDefaults.h"

#include "common/UserPrompts.h"
#include "config/SettingsError.h"
#include "widgets/DialogButtons.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <limits>

namespace {

// Stands for "no limit" in a spin box, which needs a range. With the minus sign it gives
// -2147483647 to 2147483647, so zero and negative numbers fit too.
constexpr int Unbounded = std::numeric_limits<int>::max();

// A new QSpinBox accepts only 0 to 99 and setValue() clamps silently, so the range must be set
// before any value: without it 8000 would turn into 99.
QSpinBox *numberBox(const char *name, int minimum, int maximum, const QString &hint) {
    auto *box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setToolTip(hint);
    return box;
}

QCheckBox *checkBox(const char *name, const QString &caption, const QString &hint) {
    auto *box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    return box;
}

} // namespace

// The context holds references to the settings and the prompts, so both must outlive the dialog.
// The title set here is provisional, as the mode and line number arrive after construction;
// FormShow() replaces it.
TTapiDefaults::TTapiDefaults(Context context, QWidget *parent)
    : QDialog(parent)
    , m_context(std::move(context)) {
    setObjectName(QStringLiteral("TapiDefaults"));
    setWindowTitle(TapiDefaultsValues::caption(TapiDefaultsValues::Mode::AllLines, 0));
    setModal(true);
    buildControls();
}

// The value controls are made without a parent and become children of their group box, and so of
// the dialog, through the layouts. One left out of every layout would be neither shown in the
// dialog nor deleted with it.
void TTapiDefaults::buildControls() {
    const QString none;
    Lines = numberBox("Lines", TapiDefaultsValues::MinLines, TapiDefaultsValues::MaxLines,
                      QStringLiteral("Number of phone lines to use with system"));
    CBAutoAnswer = checkBox("CBAutoAnswer", QStringLiteral("&Set Auto Answer"),
                            QStringLiteral("Required for CID"));
    Ring = numberBox("Ring", -Unbounded, Unbounded,
                     QStringLiteral("Some telephone networks do not send CID on first ring"));
    TimeOut = numberBox("TimeOut", -Unbounded, Unbounded,
                        QStringLiteral("Number of minutes for timeout, zero to disable timeout"));
    CbAcceptFaxes = checkBox("CbAcceptFaxes", QStringLiteral("Accept Fa&xes"), none);
    DialAttempts = numberBox("DialAttempts", -Unbounded, Unbounded, none);
    RetryWait = numberBox("RetryWait", -Unbounded, Unbounded, none);

    CBCIDFix =
        checkBox("CBCIDFix", QStringLiteral("Add Caller Name to Caller ID"),
                 QStringLiteral("Use Only if area code is displaying without caller number"));
    CBAutoCID = checkBox("CBAutoCID", QStringLiteral("A&uto Search on Caller ID"),
                         QStringLiteral("Locate record on CID"));
    DialPrefix = new QLineEdit;
    DialPrefix->setObjectName(QStringLiteral("DialPrefix"));
    DialPrefix->setToolTip(QStringLiteral("Pre fix for outgoing nember dialed"));
    CbPin = checkBox("CbPin", QStringLiteral("Use &PIN Filter on Option #2"),
                     QStringLiteral("Request PIN ID on option #2"));
    CbCanvass = checkBox("CbCanvass", QStringLiteral("&Filter Canvass Calls"),
                         QStringLiteral("Play option #9 for canvass callls"));
    cbConfigModem = checkBox("cbConfigModem", QStringLiteral("Configure Modem on Startup "),
                             QStringLiteral("Do not use with CT voice cards"));

    CBAcceptMsgOutOfHours =
        checkBox("CBAcceptMsgOutOfHours", QStringLiteral("Take Messages Out Of &Hours"),
                 QStringLiteral("allow caller to leave msg out of hours"));
    CbAcceptMsg =
        checkBox("CbAcceptMsg", QStringLiteral("Accept Messa&ges on Hold"),
                 QStringLiteral("Take message if '*' button selected when caller on hold"));
    RGAcceptMsgBeforeMusic = new QGroupBox(QStringLiteral("Accept Messages Before Holding Music"));
    RGAcceptMsgBeforeMusic->setObjectName(QStringLiteral("RGAcceptMsgBeforeMusic"));
    RGAcceptMsgBeforeMusic->setToolTip(
        QStringLiteral("Offer to Take msg BEFORE the user has been put on hold for the duration "
                       "of hold music"));
    RGAcceptMsgBeforeMusicNo = new QRadioButton(QStringLiteral("No"));
    RGAcceptMsgBeforeMusicNo->setObjectName(QStringLiteral("RGAcceptMsgBeforeMusicNo"));
    RGAcceptMsgBeforeMusicYes = new QRadioButton(QStringLiteral("Yes"));
    RGAcceptMsgBeforeMusicYes->setObjectName(QStringLiteral("RGAcceptMsgBeforeMusicYes"));
    // As children of the same group box the two radio buttons exclude each other, so checking one
    // clears the other.
    auto *choices = new QHBoxLayout(RGAcceptMsgBeforeMusic);
    choices->addWidget(RGAcceptMsgBeforeMusicNo);
    choices->addWidget(RGAcceptMsgBeforeMusicYes);

    // Never shown: they carry the stored paging values through a load and a store.
    cbMsgPaging = checkBox("cbMsgPaging", QStringLiteral("Message Paging"), none);
    EditPageNumber = new QLineEdit;
    EditPageNumber->setObjectName(QStringLiteral("EditPageNumber"));
    cbPlayPagingWave =
        checkBox("cbPlayPagingWave", QStringLiteral("Play Paging Wave on Connect"),
                 QStringLiteral("Do NOT use with modems that use basic unimodemv TSP"));

    MaxMsgLength =
        numberBox("MaxMsgLength", -Unbounded, Unbounded, QStringLiteral("Max lenght of message"));
    SilenceThreshold = numberBox("SilenceThreshold", TapiDefaultsValues::MinSilenceThreshold,
                                 TapiDefaultsValues::MaxSilenceThreshold,
                                 QStringLiteral("Silence is at this value"));
    TrimSeconds = numberBox("TrimSeconds", -Unbounded, Unbounded,
                            QStringLiteral("Stop recording if silence for this value"));
    SampleRate =
        numberBox("SampleRate", -Unbounded, Unbounded, QStringLiteral("Sample rate per second"));
    BitRate = numberBox("BitRate", -Unbounded, Unbounded, none);

    // Adds a row whose label leads its access key to the control, and remembers the label in
    // m_labels so that disableForWorkstation() can grey it out together with the control.
    auto labelled = [this](QFormLayout *form, const QString &caption, QWidget *control) {
        auto *label = new QLabel(caption);
        label->setBuddy(control);
        m_labels.insert(control, label);
        form->addRow(label, control);
        return label;
    };

    auto *lineGroup = new QGroupBox(QStringLiteral("Line"));
    auto *lineForm = new QFormLayout(lineGroup);
    labelled(lineForm, QStringLiteral("&Lines in Use"), Lines);
    lineForm->addRow(CBAutoAnswer);
    labelled(lineForm, QStringLiteral("Answer on &Ring"), Ring);
    labelled(lineForm, QStringLiteral("Time &Out Timer"), TimeOut);
    lineForm->addRow(CbAcceptFaxes);
    labelled(lineForm, QStringLiteral("Max Dail &Attempts"), DialAttempts);
    labelled(lineForm, QStringLiteral("Retry &Wait"), RetryWait);

    auto *optionsGroup = new QGroupBox(QStringLiteral("Options"));
    auto *optionsForm = new QFormLayout(optionsGroup);
    optionsForm->addRow(CBCIDFix);
    optionsForm->addRow(CBAutoCID);
    labelled(optionsForm, QStringLiteral("&Dialing Prefix"), DialPrefix);
    optionsForm->addRow(CbPin);
    optionsForm->addRow(CbCanvass);
    optionsForm->addRow(cbConfigModem);

    auto *messagesGroup = new QGroupBox(QStringLiteral("Messages"));
    auto *messagesForm = new QFormLayout(messagesGroup);
    messagesForm->addRow(CBAcceptMsgOutOfHours);
    messagesForm->addRow(CbAcceptMsg);
    messagesForm->addRow(RGAcceptMsgBeforeMusic);
    messagesForm->addRow(cbMsgPaging);
    // This label is kept because the whole row is hidden below: hiding the edit box alone would
    // leave its caption standing.
    LblPageNumber = labelled(messagesForm, QStringLiteral("Paging No."), EditPageNumber);
    messagesForm->addRow(cbPlayPagingWave);
    labelled(messagesForm, QStringLiteral("Max &Message Length"), MaxMsgLength);
    labelled(messagesForm, QStringLiteral("Wave Silence Threshold"), SilenceThreshold);
    labelled(messagesForm, QStringLiteral("Wave &Trim Seconds"), TrimSeconds);
    labelled(messagesForm, QStringLiteral("Wave Sample Rate"), SampleRate);
    labelled(messagesForm, QStringLiteral("Wave Bits per sample"), BitRate);
    // The casts give the braced list one element type, which could not be deduced from differing
    // pointer types. Hidden and disabled controls keep their values, so values() reads them like
    // the others.
    for (QWidget *hidden :
         {static_cast<QWidget *>(cbMsgPaging), static_cast<QWidget *>(EditPageNumber),
          static_cast<QWidget *>(LblPageNumber), static_cast<QWidget *>(cbPlayPagingWave)}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }

    BtnClose = DialogButtons::close(this, QStringLiteral("BtnClose"));
    BtnClose->setDefault(true);
    BtnHelp = DialogButtons::help(this, QStringLiteral("BtnHelp"));
    connect(BtnHelp, &QPushButton::clicked, this, [this] {
        if (m_context.showHelpTopic)
            m_context.showHelpTopic(HelpTopic);
    });
    // toggled is emitted for setChecked() as well as for a click, so values put in by the program
    // follow the same rule. It is connected before the first putValues() below.
    connect(CbAcceptMsg, &QCheckBox::toggled, this, &TTapiDefaults::CbAcceptMsgClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnHelp);
    buttons->addWidget(BtnClose);

    auto *grid = new QGridLayout(this);
    grid->addWidget(lineGroup, 0, 0);
    grid->addWidget(optionsGroup, 1, 0);
    grid->addWidget(messagesGroup, 0, 1, 2, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // The design values, which stay where loading does not reach.
    putValues(TapiDefaultsValues{});
}

// Parsed anew at each use, so the mode and line number must stay the same from load to close;
// otherwise the values of one line would be stored under another.
TapiDefaultsValues::Mode TTapiDefaults::modeValue() const {
    return TapiDefaultsValues::modeFromText(m_modeText);
}

// Empty or non-numeric text gives 0; "12" gives 12.
int TTapiDefaults::lineNumberValue() const {
    return m_lineNumberText.toInt();
}

// Spin boxes clamp what they are given, so a number outside the range of Lines or SilenceThreshold
// is shown, and later returned by values(), as the nearest limit.
void TTapiDefaults::putValues(const TapiDefaultsValues &v) {
    // In the loading order, so the accept-on-hold rule runs between its two values.
    MaxMsgLength->setValue(v.maxMsgLength);
    SilenceThreshold->setValue(v.silenceThreshold);
    TrimSeconds->setValue(v.trimSeconds);
    SampleRate->setValue(v.sampleRate);
    BitRate->setValue(v.bitRate);
    DialAttempts->setValue(v.dialAttempts);
    RetryWait->setValue(v.retryWait);
    cbMsgPaging->setChecked(v.line.msgPaging);
    EditPageNumber->setText(v.line.pageNumber);
    cbPlayPagingWave->setChecked(v.line.playPagingWave);
    Ring->setValue(v.line.ring);
    CBAutoAnswer->setChecked(v.line.autoAnswer);
    DialPrefix->setText(v.line.dialPrefix);
    CBAutoCID->setChecked(v.line.autoCID);
    CBCIDFix->setChecked(v.line.cidFix);
    CbPin->setChecked(v.line.usePin);
    CbCanvass->setChecked(v.line.excludeCanvassCalls);
    cbConfigModem->setChecked(v.line.configModem);
    // Going from checked to unchecked here makes CbAcceptMsgClick() select No, but the loaded
    // choice is applied afterwards and wins. With acceptMsg false and acceptMsgBeforeMusic true,
    // Yes ends up selected; in the other order it would turn into No.
    CbAcceptMsg->setChecked(v.line.acceptMsg);
    CBAcceptMsgOutOfHours->setChecked(v.line.acceptCallOutofHrs);
    (v.line.acceptMsgBeforeMusic ? RGAcceptMsgBeforeMusicYes : RGAcceptMsgBeforeMusicNo)
        ->setChecked(true);
    CbAcceptFaxes->setChecked(v.line.acceptFaxes);
    TimeOut->setValue(v.line.timeOut);
    Lines->setValue(v.lines);
}

// On a workstation only dialPrefix comes from the store; the other fields hold the defaults and
// must not be taken for stored settings. A field added to TapiDefaultsValues needs a line here and
// in putValues(), or it would reach the store functions with its default.
TapiDefaultsValues TTapiDefaults::values() const {
    TapiDefaultsValues v;
    v.lines = Lines->value();
    v.maxMsgLength = MaxMsgLength->value();
    v.silenceThreshold = SilenceThreshold->value();
    v.trimSeconds = TrimSeconds->value();
    v.sampleRate = SampleRate->value();
    v.bitRate = BitRate->value();
    v.dialAttempts = DialAttempts->value();
    v.retryWait = RetryWait->value();
    v.line.ring = Ring->value();
    v.line.autoAnswer = CBAutoAnswer->isChecked();
    v.line.dialPrefix = DialPrefix->text();
    v.line.autoCID = CBAutoCID->isChecked();
    v.line.cidFix = CBCIDFix->isChecked();
    v.line.usePin = CbPin->isChecked();
    v.line.excludeCanvassCalls = CbCanvass->isChecked();
    v.line.configModem = cbConfigModem->isChecked();
    v.line.acceptMsg = CbAcceptMsg->isChecked();
    v.line.acceptCallOutofHrs = CBAcceptMsgOutOfHours->isChecked();
    v.line.acceptMsgBeforeMusic = RGAcceptMsgBeforeMusicYes->isChecked();
    v.line.acceptFaxes = CbAcceptFaxes->isChecked();
    v.line.timeOut = TimeOut->value();
    v.line.msgPaging = cbMsgPaging->isChecked();
    v.line.pageNumber = EditPageNumber->text();
    v.line.playPagingWave = cbPlayPagingWave->isChecked();
    return v;
}

// Clearing the check box resets the choice to No and greys it out. Checking it again enables the
// group but does not bring back an earlier Yes. The isMainTerminal test keeps the group disabled
// on a workstation.
void TTapiDefaults::CbAcceptMsgClick(bool checked) {
    if (!checked)
        RGAcceptMsgBeforeMusicNo->setChecked(true);
    RGAcceptMsgBeforeMusic->setEnabled(checked && m_context.isMainTerminal);
}

// A dialog can be hidden and shown again; the flag keeps a later show from overwriting what the
// user has typed.
void TTapiDefaults::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!m_loaded)
        FormShow();
}

void TTapiDefaults::FormShow() {
    if (m_loaded)
        return;
    m_loaded = true;
    const auto mode = modeValue();
    const int line = lineNumberValue();
    setWindowTitle(TapiDefaultsValues::caption(mode, line));
    try {
        if (m_context.isMainTerminal) {
            std::optional<QString> conversionError;
            putValues(TapiDefaultsValues::loadMainTerminal(m_context.settings, mode, line,
                                                           m_context.lineCount, &conversionError));
            if (conversionError)
                m_context.prompts.error(*conversionError);
            else
                m_shownValues = values();
            Lines->setFocus();
        } else {
            disableForWorkstation();
            DialPrefix->setText(TapiDefaultsValues::loadWorkstation(m_context.settings, mode, line)
                                    .line.dialPrefix);
            m_shownValues = values();
            DialPrefix->setFocus();
        }
    } catch (const SettingsError &e) {
        m_context.prompts.error(e.text());
    }
}

// The controls in the first loop have a separate label to grey out. Those in the second carry
// their own caption, except EditPageNumber, whose label is already disabled. Disabling the group
// box also disables its two radio buttons.
void TTapiDefaults::disableForWorkstation() {
    for (QWidget *control :
         {static_cast<QWidget *>(DialAttempts), static_cast<QWidget *>(RetryWait),
          static_cast<QWidget *>(Lines), static_cast<QWidget *>(MaxMsgLength),
          static_cast<QWidget *>(SilenceThreshold), static_cast<QWidget *>(TrimSeconds),
          static_cast<QWidget *>(SampleRate), static_cast<QWidget *>(BitRate),
          static_cast<QWidget *>(Ring), static_cast<QWidget *>(TimeOut)}) {
        control->setEnabled(false);
        if (QLabel *label = labelOf(control))
            label->setEnabled(false);
    }
    for (QWidget *control :
         {static_cast<QWidget *>(CBAutoAnswer), static_cast<QWidget *>(CBAutoCID),
          static_cast<QWidget *>(CBCIDFix), static_cast<QWidget *>(CbPin),
          static_cast<QWidget *>(CbCanvass), static_cast<QWidget *>(cbConfigModem),
          static_cast<QWidget *>(CbAcceptMsg), static_cast<QWidget *>(CBAcceptMsgOutOfHours),
          static_cast<QWidget *>(CbAcceptFaxes), static_cast<QWidget *>(RGAcceptMsgBeforeMusic),
          static_cast<QWidget *>(cbMsgPaging), static_cast<QWidget *>(EditPageNumber),
          static_cast<QWidget *>(cbPlayPagingWave)})
        control->setEnabled(false);
}

void TTapiDefaults::done(int result) {
    // Escape, the close box and "&Close" all end here: every close stores.
    if (!m_stored) {
        // Set before store() runs, so a second done(), during the store or later, does not store
        // again.
        m_stored = true;
        store();
    }
    QDialog::done(result);
}

void TTapiDefaults::store() {
    FormShow(); // a dialog closed before it was shown still stores what the store holds
    const auto mode = modeValue();
    const int line = lineNumberValue();
    const TapiDefaultsValues v = values();
    if (m_shownValues && *m_shownValues == v)
        return;
    try {
        if (!m_context.isMainTerminal) {
            v.storeWorkstation(m_context.settings, mode, line);
            return;
        }
        v.storeMainTerminal(m_context.settings, mode, line);
        if (mode == TapiDefaultsValues::Mode::AllLines) {
            if (m_context.lineCountChanged)
                m_context.lineCountChanged(v.lines);
            m_context.prompts.information(
                QStringLiteral("Exit and Restart the Program for new setting to take effect"));
        }
    } catch (const SettingsError &e) {
        m_context.prompts.error(e.text());
    }
}
