#pragma once

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DeviceRegistry;
class DockSite;
class LineCommands;
class LineController;
class LineShared;
class LineStatusModel;
class QAction;
class QLabel;
class QMenu;
class QSplitter;
class SimulatedTelephone;
class StatusListView;
class QToolButton;
class SettingsStore;
class UserPrompts;

// What the main window gives each line window.
struct LineWindowContext {
    // Where the window's buttons go: to the office, for the main terminal to perform.
    LineCommands &commands;
    // The terminal's role and pop-up switch.
    LineShared &shared;
    std::function<int()> lineCount;
    UserPrompts &prompts;
    const SettingsStore &settings;
    const DeviceRegistry *devices = nullptr;
    // The main window's top-left corner on the screen; the menu button opens below it.
    std::function<QPoint()> menuAnchor;
    std::function<void(int)> showHelpTopic;
    // The telephone number of this terminal's current prospects record, for the dial text.
    std::function<QString()> currentProspectTel;
    // "Device Selection": the devices to choose from and the current one; nothing when
    // cancelled. Null: a list dialog.
    std::function<std::optional<QString>(const QStringList &, const QString &)> chooseDevice;
};

// "Line Status": the operator's window on one line, a view of the line's controller. Its
// buttons and menu give line commands that the main terminal performs; the status list shows
// what the line shows; the dock site takes other line windows.
class TCtForm final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCtForm)
public:
    static constexpr int DesignWidth = 310;
    static constexpr int ListHeight = 57;
    // A docked window adds the designed height (122) less 30.
    static constexpr int DockedGrowth = 92;
    static constexpr int SimulatedTelephoneHelpTopic = 30;

    TCtForm(LineController &controller, LineWindowContext context, QWidget *parent = nullptr);
    ~TCtForm() override;

    int lineNumber() const;
    LineController &controller() const { return m_controller; }
    DockSite *dockSite() const { return m_dockSite; }
    LineStatusModel &statusModel() const { return *m_statusModel; }

    // The client height the window keeps when it floats.
    int clientHeight() const { return m_clientHeight; }
    int undockedClientHeight(int spare) const;

    // Line actions, by the popup menu's names.
    void BtnHangupClick();
    void BtnAutoAnswer1Click();
    void BtnDialClick();
    // The dial request for `tel` (the current prospect's number, or one a tel: link handed
    // over): this terminal's prefix and the number in the input box, the confirmed text sent.
    void dialNumber(const QString &tel);
    void BtnStopWaveClick();
    void BtnMusicClick();
    void BtnTone2Click();
    void BtnTone9Click();
    void BtnRecordClick();
    void BtnStopRecordClick();
    void SpeedButton1Click();
    void BringWindowToFrontClick();
    void LineDeviceTools1Click();
    void AcceptFax1Click();
    void TelephonyDefaultsClick();
    void FindCallerID1Click();
    // "Simu&lated Telephone": the far end of this line's simulated device, on the main
    // terminal where the device lives. Null while the line has no such device.
    void SimulatedTelephone1Click();
    SimulatedTelephone *simulatedTelephone() const { return m_telephone; }

    // The popup point of the menu button.
    QPoint menuPoint() const;

    QWidget *Panel1;
    QLabel *LblLineNo;
    // The status list, a view of the line's texts (statusModel()).
    StatusListView *ListBox1;
    QSplitter *Splitter1;
    QMenu *PopupMenu;
    QToolButton *BtnHangup;
    QToolButton *BtnAutoAnswer1;
    QToolButton *BtnDial;
    QToolButton *BtnStopWave;
    QToolButton *BtnMusic;
    QToolButton *BtnTone2;
    QToolButton *BtnTone9;
    QToolButton *BtnRecord;
    QToolButton *BtnStopRecord;
    QToolButton *SpeedButton1;
    QAction *Hangup1;
    QAction *SetAutoAnswer1;
    QAction *DialActiveRecord1;
    QAction *PickupCallStopWave1;
    QAction *PlayMusic1;
    QAction *TransfertoOption21;
    QAction *TransfertoOption91;
    QAction *RecordConversation1;
    QAction *StopRecordingConvesation1;
    QAction *FindCallerID1;
    QAction *BringWindowToFront;
    QAction *LineDeviceTools1;
    QAction *AcceptFax1;
    QAction *TelephonyDefaults;
    QAction *SimulatedTelephone1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void takeMenuKey();
    void followPalette();
    void build();
    void showText();
    void selectNewest();
    void setClientHeight(int height);
    std::optional<QString> chooseDevice(const QStringList &names, const QString &current);

    LineController &m_controller;
    LineWindowContext m_context;
    DockSite *m_dockSite = nullptr;
    // The style's pictures on the buttons and in the menu, redrawn when the palette changes.
    QList<std::pair<QToolButton *, QStyle::StandardPixmap>> m_buttonIcons;
    QList<std::pair<QAction *, QStyle::StandardPixmap>> m_actionIcons;
    LineStatusModel *m_statusModel = nullptr;
    bool m_selectPending = false;
    int m_clientHeight = 0;
    SimulatedTelephone *m_telephone = nullptr;
};
