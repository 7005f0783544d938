#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class Clock;
class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;
class ReportOutput;
class SettingsStore;
class TDMData;
class TableReport;
class UserPrompts;

// The reports dialog: runs the top prospects report, the mailing labels or the call log over
// Company.DB as the prospects window left it (current order, filter and range), to the screen
// or the printer, and stays open for further runs until "&Close" or Escape.
class TReports final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TReports)
public:
    enum Report { Prospects = 0, Labels = 1, CallLog = 2 };
    enum View { Printer = 0, Screen = 1 };

    TReports(TDMData &dm, const SettingsStore &settings, Clock &clock, UserPrompts &prompts,
             ReportOutput &output, QWidget *parent = nullptr);
    ~TReports() override;

    // The text of the filter window's preset filter choice, read by the top prospects report.
    void setPresetFilterText(std::function<QString()> text) { m_presetFilter = std::move(text); }
    // Opens the label settings dialog ("&Label Settings"); by default TLabelSetting, modally.
    void setLabelSettingsOpener(std::function<void(QWidget *)> open) {
        m_openLabelSettings = std::move(open);
    }

    // "&Run": the chosen report to the chosen place. The table's views stop following the walk
    // while the report runs and follow the table again afterwards, also after an error, which
    // is shown to the user.
    void OKBtnClick();

    QButtonGroup *RGReport() const { return m_report; }
    QButtonGroup *RGView() const { return m_view; }
    QCheckBox *CheckBox() const { return m_showCriteria; }
    QCheckBox *CBSetup() const { return m_setup; }
    QPushButton *OKBtn() const { return m_run; }
    QPushButton *CancelBtn() const { return m_close; }
    QPushButton *SpeedButton1() const { return m_labelSettings; }
    QPushButton *SpeedButton2() const { return m_filter; }
    QPushButton *BitBtn1() const { return m_help; }

signals:
    void filterWindowRequested();
    void helpRequested(int topic);

private:
    std::unique_ptr<TableReport> createReport();

    TDMData &m_dm;
    const SettingsStore &m_settings;
    Clock &m_clock;
    UserPrompts &m_prompts;
    ReportOutput &m_output;
    std::function<QString()> m_presetFilter;
    std::function<void(QWidget *)> m_openLabelSettings;

    QButtonGroup *m_report = nullptr;
    QButtonGroup *m_view = nullptr;
    QCheckBox *m_showCriteria = nullptr;
    QCheckBox *m_setup = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_labelSettings = nullptr;
    QPushButton *m_filter = nullptr;
    QPushButton *m_help = nullptr;
};
