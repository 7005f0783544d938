#include "line/ui/TCtForm.h"

#include "widgets/ReadableColours.h"

#include "widgets/WindowPlacement.h"

#include "common/UserPrompts.h"
#include "config/SettingsError.h"
#include "config/TerminalSettings.h"
#include "config/ui/TTapiDefaults.h"
#include "line/CallerIdentification.h"
#include "line/DeviceRegistry.h"
#include "line/Dialling.h"
#include "line/LineCommands.h"
#include "line/LineController.h"
#include "line/LineShared.h"
#include "line/LineStatusModel.h"
#include "line/SimulatedDevice.h"
#include "line/TelephonyDevice.h"
#include "line/ui/DockSite.h"
#include "line/ui/SimulatedTelephone.h"
#include "line/ui/StatusListDelegate.h"
#include "line/ui/StatusListView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The style reads its icons from image files each time one is asked for; every line window
// shows the same few, so they are read once for all and kept until the application ends.
class StyleIcons final : public QObject {
public:
    using QObject::QObject;
    // Keyed by style name and pixmap number, so after a change of style the new style gets entries
    // of its own instead of the old style's icons.
    QHash<QPair<QString, int>, QIcon> icons;
};

// Looks the icon up and asks the style for it on a miss. The icon is returned by value, which is
// cheap because QIcon shares its data.
QIcon styleIcon(const QStyle *style, QStyle::StandardPixmap which) {
    // The cache is a child of the application object and dies with it. The QPointer turns null at
    // that moment, so a later call cannot follow a dangling pointer.
    static QPointer<StyleIcons> cache;
    if (!cache)
        cache = new StyleIcons(qApp);
    const QPair<QString, int> key(style->name(), int(which));
    auto it = cache->icons.find(key);
    // insert() returns the iterator of the new entry, so the return below works the same for a hit
    // and a miss.
    if (it == cache->icons.end())
        it = cache->icons.insert(key, style->standardIcon(which));
    return *it;
}

} // namespace

// The controller is held by reference and must outlive the window. It is set before the body runs
// because lineNumber() asks it for the number.
TCtForm::TCtForm(LineController &controller, LineWindowContext context, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_controller(controller)
    , m_context(std::move(context)) {
    setObjectName(QStringLiteral("CtForm%1").arg(lineNumber()));
    // A provisional title: build() replaces it with the controller's caption as its last step.
    setWindowTitle(QStringLiteral("Line Status"));
    build();
    // After the model's own connection, so the new row exists when it is selected.
    connect(&m_controller, &LineController::statusTextShown, this, &TCtForm::showText);
    // Covers texts the model may already hold when the window is made; with an empty model the
    // queued step does nothing.
    showText();
    // The computer's own beep before the hold music of a waiting caller.
    connect(&m_controller, &LineController::beepRequested, this, [] { QApplication::beep(); });
    setClientHeight(Panel1->sizeHint().height() + ListHeight + 12);
}

TCtForm::~TCtForm() = default;

int TCtForm::lineNumber() const {
    return m_controller.lineNumber();
}

void TCtForm::build() {
    auto *outer = new QVBoxLayout(this);
    // The window keeps its designed width even when the buttons would like more.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(1, 1, 1, 1);
    bar->setSpacing(0);
    auto button = [&](const char *name, const QString &text, QStyle::StandardPixmap icon,
                      const QString &hint, void (TCtForm::*click)()) {
        auto *b = new QToolButton(Panel1);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        if (text.isEmpty()) {
            b->setIcon(styleIcon(style(), icon));
            m_buttonIcons.append({b, icon});
        } else
            b->setText(text);
        b->setToolTip(hint);
        // A picture says nothing to a screen reader: the hint names the button.
        if (text.isEmpty())
            b->setAccessibleName(hint.trimmed());
        connect(b, &QToolButton::clicked, this, click);
        bar->addWidget(b);
        return b;
    };
    const QString none;
    BtnHangup = button("BtnHangup", none, QStyle::SP_DialogCancelButton, tr("Hangup "),
                       &TCtForm::BtnHangupClick);
    BtnAutoAnswer1 = button("BtnAutoAnswer1", none, QStyle::SP_DialogYesButton,
                            tr("Set Auto Answer Call"), &TCtForm::BtnAutoAnswer1Click);
    BtnDial = button("BtnDial", none, QStyle::SP_ArrowForward, tr("Dial Selected Record"),
                     &TCtForm::BtnDialClick);
    BtnStopWave = button("BtnStopWave", none, QStyle::SP_MediaStop,
                         tr("Stop Wave Play/Pickup Incomming Call"), &TCtForm::BtnStopWaveClick);
    BtnMusic = button("BtnMusic", none, QStyle::SP_MediaVolume,
                      tr("Play Holding Music to incomming call"), &TCtForm::BtnMusicClick);
    BtnTone2 = button("BtnTone2", tr("T2"), QStyle::SP_CustomBase, tr("Transfer to Option '2'"),
                      &TCtForm::BtnTone2Click);
    BtnTone9 = button("BtnTone9", tr("T9"), QStyle::SP_CustomBase, tr("Transfer to Option '9'"),
                      &TCtForm::BtnTone9Click);
    BtnRecord = button("BtnRecord", none, QStyle::SP_DialogSaveButton, tr("Record Conversation"),
                       &TCtForm::BtnRecordClick);
    BtnStopRecord = button("BtnStopRecord", none, QStyle::SP_MediaPause, tr("Stop Record"),
                           &TCtForm::BtnStopRecordClick);
    SpeedButton1 =
        button("SpeedButton1", tr("&Menu"), QStyle::SP_CustomBase,
               tr("You can use the menu key on win95 keyboards"), &TCtForm::SpeedButton1Click);
    bar->addStretch();
    LblLineNo = new QLabel(tr("Line %1").arg(lineNumber()), Panel1);
    LblLineNo->setObjectName(QStringLiteral("LblLineNo"));
    bar->addWidget(LblLineNo);
    outer->addWidget(Panel1);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: red; }"));
    // Rows of one size: a text appended is placed without laying out the others.
    ListBox1 = new StatusListView(Splitter1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(tr("Line %1 status").arg(lineNumber()));
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_statusModel = new LineStatusModel(m_controller, LineStatusModel::DefaultLimit, this);
    ListBox1->setModel(m_statusModel);
    ListBox1->setItemDelegate(new StatusListDelegate(ListBox1));
    ListBox1->setMinimumHeight(10);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    m_dockSite = new DockSite(tr("Dock Site"), Splitter1);
    m_dockSite->setObjectName(QStringLiteral("Panel"));
    m_dockSite->setAccepts([](QWidget *w) { return qobject_cast<TCtForm *>(w) != nullptr; });
    m_dockSite->setMinimumHeight(0);
    Splitter1->addWidget(ListBox1);
    Splitter1->addWidget(m_dockSite);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({ListHeight, 10});
    outer->addWidget(Splitter1, 1);

    connect(m_dockSite, &DockSite::dropped, this,
            [this] { setClientHeight(m_clientHeight + DockedGrowth); });
    connect(m_dockSite, &DockSite::takenOut, this,
            [this] { setClientHeight(Panel1->sizeHint().height() + ListHeight + 10); });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [&](const char *name, const QString &caption, QStyle::StandardPixmap icon,
                    void (TCtForm::*click)()) {
        QAction *a = PopupMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (icon != QStyle::SP_CustomBase) {
            a->setIcon(styleIcon(style(), icon));
            m_actionIcons.append({a, icon});
        }
        connect(a, &QAction::triggered, this, click);
        return a;
    };
    Hangup1 =
        item("Hangup1", tr("&Hangup"), QStyle::SP_DialogCancelButton, &TCtForm::BtnHangupClick);
    SetAutoAnswer1 = item("SetAutoAnswer1", tr("Set &Auto Answer"), QStyle::SP_DialogYesButton,
                          &TCtForm::BtnAutoAnswer1Click);
    DialActiveRecord1 = item("DialActiveRecord1", tr("&Dial Active Record"),
                             QStyle::SP_ArrowForward, &TCtForm::BtnDialClick);
    PickupCallStopWave1 = item("PickupCallStopWave1", tr("&Pickup Call/Stop Wave"),
                               QStyle::SP_MediaStop, &TCtForm::BtnStopWaveClick);
    PlayMusic1 = item("PlayMusic1", tr("Play Holding &Music"), QStyle::SP_MediaVolume,
                      &TCtForm::BtnMusicClick);
    TransfertoOption21 = item("TransfertoOption21", tr("Transfer to Option #&2"),
                              QStyle::SP_ArrowRight, &TCtForm::BtnTone2Click);
    TransfertoOption91 = item("TransfertoOption91", tr("Transfer to Option #&9"),
                              QStyle::SP_ArrowRight, &TCtForm::BtnTone9Click);
    // The second column of the menu begins here; Qt menus have no column break, so a
    // separator stands for it.
    PopupMenu->addSeparator();
    RecordConversation1 = item("RecordConversation1", tr("&Record Conversation"),
                               QStyle::SP_DialogSaveButton, &TCtForm::BtnRecordClick);
    StopRecordingConvesation1 = item("StopRecordingConvesation1", tr("&Stop Recording"),
                                     QStyle::SP_MediaPause, &TCtForm::BtnStopRecordClick);
    FindCallerID1 = item("FindCallerID1", tr("&Find Caller ID"), QStyle::SP_FileDialogContentsView,
                         &TCtForm::FindCallerID1Click);
    BringWindowToFront = item("BringWindowToFront", tr("Pop &Up on Ring"), QStyle::SP_CustomBase,
                              &TCtForm::BringWindowToFrontClick);
    BringWindowToFront->setCheckable(true);
    BringWindowToFront->setChecked(m_context.shared.bringWindowToFront());
    BringWindowToFront->setToolTip(tr("Brings window to front and actives on new call"));
    LineDeviceTools1 = item("LineDeviceTools1", tr("Line Device &Tools"), QStyle::SP_ComputerIcon,
                            &TCtForm::LineDeviceTools1Click);
    LineDeviceTools1->setEnabled(m_context.shared.isMainTerminal());
    AcceptFax1 = item("AcceptFax1", tr("Accept the Incomming Fa&x"), QStyle::SP_CustomBase,
                      &TCtForm::AcceptFax1Click);
    TelephonyDefaults = item("TelephonyDefaults", tr("Telephony Defaults - for line"),
                             QStyle::SP_CustomBase, &TCtForm::TelephonyDefaultsClick);
    // Only a line on the simulated device of this terminal has a telephone to ring it with.
    SimulatedTelephone1 = item("SimulatedTelephone1", tr("Simu&lated Telephone"),
                               QStyle::SP_CustomBase, &TCtForm::SimulatedTelephone1Click);
    SimulatedTelephone1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // The line's own list and buttons take the key, not the line windows docked into this
    // one, which have a telephone of their own.
    SimulatedTelephone1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    const bool simulated = m_context.shared.isMainTerminal() &&
                           dynamic_cast<SimulatedDevice *>(&m_controller.device()) != nullptr;
    SimulatedTelephone1->setVisible(simulated);
    SimulatedTelephone1->setEnabled(simulated);
    ListBox1->addAction(SimulatedTelephone1);
    Panel1->addAction(SimulatedTelephone1);
    PopupMenu->setToolTipsVisible(true);
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(ListBox1->mapToGlobal(at)); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(mapToGlobal(at)); });

    setWindowTitle(m_controller.caption());
    takeMenuKey();
    followPalette();
}

void TCtForm::followPalette() {
    // The designed navy and teal where they show, the palette's own colours on a dark one; the
    // style's black media pictures in the button text colour there.
    const QPalette &p = palette();
    QPalette number = LblLineNo->palette();
    number.setColor(QPalette::WindowText, ReadableColours::onWindow(QColor(Qt::darkBlue), p));
    LblLineNo->setPalette(number);
    // The caption is set itself: a label takes its class's palette, not its parent's colours.
    if (auto *caption = m_dockSite->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        QPalette site = caption->palette();
        site.setColor(QPalette::WindowText, ReadableColours::onWindow(QColor(Qt::darkCyan), p));
        caption->setPalette(site);
    }
    for (const auto &[button, which] : m_buttonIcons)
        button->setIcon(ReadableColours::forButton(styleIcon(style(), which), p));
    for (const auto &[action, which] : m_actionIcons)
        action->setIcon(
            ReadableColours::forButton(styleIcon(style(), which), PopupMenu->palette()));
}

// Remembers the height in either state but resizes only a free-standing window. While docked, the
// window's size belongs to the layout around it, and the remembered height still serves as the
// base for the next growth.
void TCtForm::setClientHeight(int height) {
    m_clientHeight = height;
    if (isWindow())
        resize(DesignWidth, height);
}

// The height of the button row and the list with nothing docked, plus whatever margin the caller
// asks for. Panel1 must exist.
int TCtForm::undockedClientHeight(int spare) const {
    return Panel1->sizeHint().height() + ListHeight + spare;
}

// Runs for each text the controller reports but queues at most one selection: three texts in one
// turn of the event loop set the flag once, and the second and third calls return early.
void TCtForm::showText() {
    // Texts that arrive together are selected and scrolled to once: the newest of them, before
    // the window is next painted.
    if (m_selectPending)
        return;
    m_selectPending = true;
    // The queued call is tied to this window, so Qt drops it if the window is destroyed before it
    // is delivered.
    QMetaObject::invokeMethod(this, &TCtForm::selectNewest, Qt::QueuedConnection);
}

void TCtForm::selectNewest() {
    // Cleared before the selection changes, so a text that arrives while the list reacts queues
    // another pass instead of being missed.
    m_selectPending = false;
    // Counted now and not when the call was queued, because rows may have come or gone since. With
    // 5 rows the current one becomes row 4; with none the list is left alone.
    const int rows = m_statusModel->rowCount();
    if (rows > 0)
        ListBox1->setCurrentIndex(m_statusModel->index(rows - 1));
}

void TCtForm::BtnHangupClick() {
    m_context.commands.hangUp(lineNumber());
}
// Sends a request to arm the answer; no state is kept or toggled in the window.
void TCtForm::BtnAutoAnswer1Click() {
    m_context.commands.armAnswer(lineNumber());
}
// Serves both purposes named in its hint, stopping a wave and picking up a call, through the
// single pickUp command.
void TCtForm::BtnStopWaveClick() {
    m_context.commands.pickUp(lineNumber());
}
void TCtForm::BtnMusicClick() {
    m_context.commands.holdMusic(lineNumber());
}
void TCtForm::BtnTone2Click() {
    m_context.commands.transferToOption2(lineNumber());
}
void TCtForm::BtnTone9Click() {
    m_context.commands.transferToOption9(lineNumber());
}
void TCtForm::BtnRecordClick() {
    m_context.commands.recordCall(lineNumber());
}
void TCtForm::BtnStopRecordClick() {
    m_context.commands.stopRecording(lineNumber());
}

void TCtForm::BtnDialClick() {
    // This terminal's own prefix and record; the main terminal dials what is confirmed.
    dialNumber(m_context.currentProspectTel ? m_context.currentProspectTel() : QString());
}

void TCtForm::dialNumber(const QString &tel) {
    const auto confirmed =
        Dialling::request(m_context.prompts, m_controller.lineSettings().dialPrefix, tel);
    if (confirmed)
        m_context.commands.dial(lineNumber(), *confirmed);
}

// The result is in screen coordinates, as popup() expects; without an anchor function the window's
// own top left corner is mapped to the screen. An anchor at (100, 200) gives (110, 245).
QPoint TCtForm::menuPoint() const {
    const QPoint anchor = m_context.menuAnchor ? m_context.menuAnchor() : mapToGlobal(QPoint());
    return anchor + QPoint(10, 45);
}

void TCtForm::takeMenuKey() {
    // Docked into another window, every line's "&Menu" would share that window's Alt+M with
    // its own menus: the key stays with a line window of its own, and a docked one opens its
    // menu from the status list with the menu key.
    SpeedButton1->setShortcut(isWindow() ? QKeySequence::mnemonic(SpeedButton1->text())
                                         : QKeySequence());
}

void TCtForm::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        takeMenuKey();
    else if (event->type() == QEvent::PaletteChange)
        followPalette();
}

void TCtForm::SpeedButton1Click() {
    PopupMenu->popup(menuPoint());
}

// Flips the shared pop-up switch and then sets the mark from that switch, not from the click. If
// the switch was off, Qt has already checked the action, so isChecked() is true and wasChecked
// comes out false.
void TCtForm::BringWindowToFrontClick() {
    // The action has already flipped its check mark; the switch goes by the mark it had.
    const bool wasChecked = !BringWindowToFront->isChecked();
    try {
        CallerIdentification::togglePopUpOnRing(wasChecked, m_context.shared, m_context.settings);
    } catch (const SettingsError &e) {
        m_context.prompts.error(e.text());
    }
    // Reached after a settings error too, so the mark agrees with the shared switch whether or not
    // the change went through.
    BringWindowToFront->setChecked(m_context.shared.bringWindowToFront());
}

void TCtForm::FindCallerID1Click() {
    m_controller.findCallerId();
}

void TCtForm::SimulatedTelephone1Click() {
    auto *device = dynamic_cast<SimulatedDevice *>(&m_controller.device());
    if (!device || !m_context.shared.isMainTerminal())
        return;
    if (!m_telephone) {
        m_telephone = new SimulatedTelephone(device->caller(), m_context.prompts, this);
        // F1 there opens its help topic.
        auto *help = new QShortcut(QKeySequence::HelpContents, m_telephone);
        connect(help, &QShortcut::activated, this, [this] {
            if (m_context.showHelpTopic)
                m_context.showHelpTopic(SimulatedTelephoneHelpTopic);
        });
        m_telephone->setWindowFlag(Qt::Window);
        m_telephone->setWindowTitle(tr("Simulated Telephone - Line %1").arg(lineNumber()));
        // Beside the line windows rather than over them, one step down for each line, its
        // frame at the main window's top.
        const QWidget *top = window();
        const QPoint place(top->frameGeometry().right() + 20,
                           top->frameGeometry().top() + 30 * (lineNumber() - 1));
        m_telephone->move(place);
        m_telephone->show();
        WindowPlacement::placeFrameWhenKnown(*m_telephone, place);
    }
    m_telephone->show();
    m_telephone->raise();
    m_telephone->activateWindow();
}

// A chooser supplied by the context takes the place of the dialog. An empty result means the user
// cancelled, which is different from an empty device name.
std::optional<QString> TCtForm::chooseDevice(const QStringList &names, const QString &current) {
    if (m_context.chooseDevice)
        return m_context.chooseDevice(names, current);
    bool ok = false;
    // A current name that is not in the list has index -1, which max() turns into 0, so the first
    // entry is preselected. The box is not editable, so the user can pick a listed name but not
    // type one.
    const QString chosen =
        QInputDialog::getItem(this, QStringLiteral("Device Selection"), QStringLiteral("Device"),
                              names, std::max<qsizetype>(0, names.indexOf(current)), false, &ok);
    if (!ok)
        return std::nullopt;
    return chosen;
}

void TCtForm::LineDeviceTools1Click() {
    if (!m_context.shared.isMainTerminal()) {
        m_context.prompts.information(
            QStringLiteral("Option Not vaild on Workstation Terminal - Use Terminal with comms "
                           "device attached"));
        return;
    }
    TelephonyDevice &device = m_controller.device();
    // Without a device registry the choice is offered with an empty list instead of following a
    // null pointer.
    const QStringList names = m_context.devices ? m_context.devices->names() : QStringList();
    if (const auto chosen = chooseDevice(names, device.SelectedDevice()))
        device.setSelectedDevice(*chosen);
    // The device opens the chosen one next time; the caption keeps the old name till then.
    try {
        // The name is read back from the device, so the settings record what the device reports.
        // After a cancelled choice this writes the unchanged name again.
        TerminalSettings::writeLineDevice(m_context.settings, lineNumber(),
                                          device.SelectedDevice());
    } catch (const SettingsError &e) {
        // The device has taken the new name by now; a failed write is reported and does not undo
        // that.
        m_context.prompts.error(e.text());
    }
}

void TCtForm::AcceptFax1Click() {
    m_controller.post(LM_RECEIVE_FAX);
}

// Shows the defaults dialog for this line alone and hands the resulting settings to the
// controller. Mode and line number are set before exec(), which blocks until the dialog closes.
void TCtForm::TelephonyDefaultsClick() {
    TTapiDefaults::Context context{.settings = m_context.settings,
                                   .prompts = m_context.prompts,
                                   .isMainTerminal = m_context.shared.isMainTerminal(),
                                   .lineCount = m_context.lineCount(),
                                   .lineCountChanged = nullptr,
                                   .showHelpTopic = m_context.showHelpTopic};
    TTapiDefaults dialog(context, this);
    dialog.setMode(QString::fromLatin1(TapiDefaultsValues::OneLineText));
    dialog.setLineNumber(QString::number(lineNumber()));
    dialog.exec();
    // Copied out of the dialog so the value can be altered below without touching the dialog's
    // own.
    LineSettings taken = dialog.values().line;
    if (!m_context.shared.isMainTerminal()) {
        // A workstation's dialog shows design values for all but the prefix; the line keeps
        // its own values (its caller lookup among them) and takes the prefix alone.
        LineSettings own = m_controller.lineSettings();
        // If the line's prefix was 9 and the dialog gives 0, the controller gets its own settings
        // back with 0 as the one difference.
        own.dialPrefix = taken.dialPrefix;
        taken = own;
    }
    m_controller.takeOverLineSettings(taken);
}

// Ignoring the event tells Qt the close was refused, so the widget is not deleted and close()
// returns false. The connections stay in force while the window is hidden, so new texts are still
// selected in the list.
void TCtForm::closeEvent(QCloseEvent *event) {
    // A line window lives as long as the program; closing only hides it.
    event->ignore();
    hide();
}
