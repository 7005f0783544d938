/*
 * Builds the reports dialog and runs the chosen report. The radio buttons carry the header's enum
 * values as ids, so createReport and OKBtnClick read the user's choice straight from checkedId. A
 * run suspends the views of both tables, creates the report, hands its layout to the output,
 * destroys the report, lets the views resume and then shows an error it caught. Filter and help
 * requests leave as signals for the owner to answer, while the label settings open through a
 * function that can be replaced.
 */
#include "reports/ui/TReports.h"

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/TDMData.h"
#include "reports/TQRCallLog.h"
#include "reports/TQRLabel.h"
#include "reports/TQRTopLeads.h"
#include "reports/ui/ReportOutput.h"
#include "reports/ui/TLabelSetting.h"
#include "widgets/DialogButtons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The views of both tables follow them again however the run ends.
class ViewsSuspended final {
    Q_DISABLE_COPY_MOVE(ViewsSuspended)
public:
    explicit ViewsSuspended(TDMData &dm)
        : m_dm(dm) {
        m_dm.TblData().disableViews();
        m_dm.TblContact().disableViews();
    }
    // Undoes the constructor in reverse order. The class cannot be copied, so each disableViews is
    // matched by exactly one enableViews.
    ~ViewsSuspended() {
        m_dm.TblContact().enableViews();
        m_dm.TblData().enableViews();
    }

private:
    TDMData &m_dm;
};

} // namespace

// The data module, settings, clock, prompts and output are kept as references, so they must
// outlive the dialog.
TReports::TReports(TDMData &dm, const SettingsStore &settings, Clock &clock, UserPrompts &prompts,
                   ReportOutput &output, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_settings(settings)
    , m_clock(clock)
    , m_prompts(prompts)
    , m_output(output) {
    setWindowTitle(QStringLiteral("Reports"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    // Set on the dialog itself, so the child widgets created below inherit the bold font.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *reportBox = new QGroupBox(QStringLiteral("Report"), this);
    auto *reportLayout = new QVBoxLayout(reportBox);
    m_report = new QButtonGroup(this);
    const char *reports[] = {"Prospects", "Labels", "Call Log"};
    // The index becomes the button's id and must match enum Report: "Labels" is added with id 1,
    // which is Labels in createReport. Reordering the texts without the enum would run the wrong
    // report.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(reports[i]), reportBox);
        m_report->addButton(b, i);
        reportLayout->addWidget(b);
    }
    m_report->button(Prospects)->setChecked(true);
    layout->addWidget(reportBox);

    m_filter = new QPushButton(QStringLiteral("&Filter"), this);
    // Push buttons in a QDialog are auto-default, so this one would take Enter from "&Run" while
    // it has the focus.
    m_filter->setAutoDefault(false);
    layout->addWidget(m_filter);

    m_showCriteria = new QCheckBox(QStringLiteral("Show Selection Criteria"), this);
    m_showCriteria->setToolTip(QStringLiteral("Details of any filter applied"));
    m_showCriteria->setChecked(true);
    layout->addWidget(m_showCriteria);

    m_labelSettings = new QPushButton(QStringLiteral("&Label Settings"), this);
    m_labelSettings->setAutoDefault(false);
    layout->addWidget(m_labelSettings);

    auto *viewBox = new QGroupBox(QStringLiteral("Send to"), this);
    auto *viewLayout = new QHBoxLayout(viewBox);
    m_view = new QButtonGroup(this);
    const char *views[] = {"Printer", "Screen"};
    // As above, the ids follow enum View: 0 is Printer, 1 is Screen.
    for (int i = 0; i < 2; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(views[i]), viewBox);
        m_view->addButton(b, i);
        viewLayout->addWidget(b);
    }
    m_view->button(Screen)->setChecked(true);
    layout->addWidget(viewBox);

    m_setup = new QCheckBox(QStringLiteral("Run Printer Setup"), this);
    layout->addWidget(m_setup);

    auto *buttons = new QHBoxLayout;
    m_run = new QPushButton(QStringLiteral("&Run"), this);
    m_run->setDefault(true);
    m_close = DialogButtons::close(this, QStringLiteral("BtnClose"), DialogButtons::Ending::Reject);
    m_help = DialogButtons::help(this, QStringLiteral("BtnHelp"));
    buttons->addWidget(m_run);
    buttons->addWidget(m_close);
    buttons->addWidget(m_help);
    layout->addLayout(buttons);

    // The default opener. The dialog lives on the stack for the length of exec, and its help
    // requests are passed on as this dialog's own.
    m_openLabelSettings = [this](QWidget *parent) {
        TLabelSetting dialog(m_settings, m_prompts, parent);
        connect(&dialog, &TLabelSetting::helpRequested, this, &TReports::helpRequested);
        dialog.exec();
    };

    connect(m_run, &QPushButton::clicked, this, &TReports::OKBtnClick);
    // Escape rejects the dialog as "&Close" does.
    connect(m_help, &QPushButton::clicked, this, [this] { emit helpRequested(1); });
    connect(m_filter, &QPushButton::clicked, this, &TReports::filterWindowRequested);
    // The member is looked up at the click, not here, so an opener set after construction takes
    // effect.
    connect(m_labelSettings, &QPushButton::clicked, this, [this] { m_openLabelSettings(this); });
}

TReports::~TReports() = default;

// Builds a new report for each run from the boxes as they stand now. The default case serves
// Prospects; its filter text is empty when no preset filter function was set.
std::unique_ptr<TableReport> TReports::createReport() {
    switch (m_report->checkedId()) {
    case Labels:
        return std::make_unique<TQRLabel>(m_dm, m_clock, m_settings);
    case CallLog:
        return std::make_unique<TQRCallLog>(m_dm, m_clock);
    default:
        return std::make_unique<TQRTopLeads>(m_dm, m_clock, m_showCriteria->isChecked(),
                                             m_presetFilter ? m_presetFilter() : QString());
    }
}

void TReports::OKBtnClick() {
    // Lets pending events, such as the repaint of the pressed button, finish before the report
    // occupies this thread.
    QCoreApplication::processEvents();
    // Declared outside the block so that the message is shown after the views have resumed, not
    // while they are suspended.
    QString failure;
    {
        const ViewsSuspended suspended(m_dm);
        try {
            // Created inside the try, so a failure while building the report is reported too. When
            // something throws, the report is destroyed on leaving the try, still before the views
            // resume.
            std::unique_ptr<TableReport> report = createReport();
            if (m_view->checkedId() == Printer)
                m_output.print(report->layout(), m_setup->isChecked(), this);
            else
                m_output.preview(report->layout(), this);
            // Destroying the report puts the table's cursor back where the walk began.
            report.reset();
        } catch (const EngineError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Events queued during the run are handled here while the views are still suspended; they
        // resume at the end of this block.
        QCoreApplication::processEvents();
    }
    if (!failure.isEmpty())
        m_prompts.error(failure);
}
