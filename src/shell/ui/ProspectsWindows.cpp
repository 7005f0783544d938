/*
 * Connects the prospects side of the program to the main window. install fills the main window's
 * openers, and the prospects and filter windows are made together by makeWindows when one of them
 * is first needed. Openers that only ask for something or pass a value on do not create the
 * windows; they fall back on stored or shared state instead. Reports, label settings and office
 * hours are modal dialogs built anew for each use.
 */
#include "shell/ui/ProspectsWindows.h"

#include "line/ui/TCtForm.h"
#include "prospects/ProspectsDesk.h"
#include "prospects/TDMData.h"
#include "prospects/ui/TAcceptCallTimes.h"
#include "prospects/ui/TFilterForm.h"
#include "prospects/ui/TProspects.h"
#include "reports/ui/TLabelSetting.h"
#include "reports/ui/TReports.h"
#include "shell/ui/TMainForm.h"

#include <QComboBox>

ProspectsWindows::ProspectsWindows(TMainForm &mainForm, TDMData &data,
                                   const SettingsStore &settings, Clock &clock,
                                   UserPrompts &prompts, const QString &databaseDirectory,
                                   const QString &baseDirectory)
    : m_mainForm(mainForm)
    , m_data(data)
    , m_settings(settings)
    , m_clock(clock)
    , m_prompts(prompts)
    , m_databaseDirectory(databaseDirectory)
    , m_baseDirectory(baseDirectory)
    , m_reportOutput(clock, prompts) {}

// Defined here because the unique_ptr members need the complete window types to delete them, and
// the header only declares those.
ProspectsWindows::~ProspectsWindows() = default;

TProspects &ProspectsWindows::prospects() {
    makeWindows();
    return *m_prospects;
}

TFilterForm &ProspectsWindows::filter() {
    makeWindows();
    return *m_filter;
}

void ProspectsWindows::makeWindows() {
    // Both windows are made in one go, so m_prospects alone tells whether either exists.
    if (m_prospects)
        return;
    m_prospects = std::make_unique<TProspects>(m_data, m_prompts, m_clock, m_settings,
                                               m_databaseDirectory, m_baseDirectory);
    // The filter window receives a pointer to the prospects window. As the later member it is
    // destroyed first, while that pointer is still valid.
    m_filter =
        std::make_unique<TFilterForm>(m_data, m_prompts, m_databaseDirectory, m_prospects.get());
    m_prospects->setFilterForm(m_filter.get());
    // Lines may have been enabled before the window existed; this hands over the count remembered
    // until now.
    m_prospects->setLineCount(m_lineCount);
    // Topic 0 stands for no particular topic and opens the contents.
    auto help = [this](int topic) {
        if (topic == 0)
            m_mainForm.Contents1Click();
        else
            m_mainForm.showHelpTopic(topic);
    };
    QObject::connect(m_prospects.get(), &TProspects::helpRequested, &m_mainForm, help);
    QObject::connect(m_filter.get(), &TFilterForm::helpRequested, &m_mainForm, help);
    QObject::connect(m_prospects.get(), &TProspects::reportsRequested, &m_mainForm,
                     [this] { openReports(); });
    QObject::connect(m_prospects.get(), &TProspects::mailingLabelsRequested, &m_mainForm,
                     [this] { openLabelSettings(); });
    QObject::connect(m_prospects.get(), &TProspects::historyFileOpened, &m_mainForm,
                     [this](int kind, const QString &file) {
                         // The handler is looked up when the signal arrives, so it may be set
                         // after the window was made.
                         if (m_historyFileOpened)
                             m_historyFileOpened(kind, file);
                     });
    // "Dial Line k" runs the dial request of line k's window on this terminal.
    QObject::connect(m_prospects.get(), &TProspects::dialRequested, &m_mainForm, [this](int line) {
        // A line without a window on this terminal gives null, and the request is dropped.
        if (TCtForm *window = m_mainForm.lineWindow(line))
            window->BtnDialClick();
    });
}

void ProspectsWindows::install() {
    TMainForm::Openers &openers = m_mainForm.openers();
    openers.prospects = [this] {
        TProspects &window = prospects();
        window.show();
        window.raise();
        window.activateWindow();
    };
    openers.enableDialLine = [this](int line) {
        // The main window calls this for each line in ascending order, so the last call leaves the
        // count: 1, 2, 3 ends as 3.
        m_lineCount = line;
        if (m_prospects)
            m_prospects->setLineCount(line);
    };
    openers.currentProspectTel = [this] {
        // Reads the table directly, so a line can ask for the number before the prospects window
        // has been opened. A closed or empty table gives an empty string.
        Table &company = m_data.TblData();
        return company.isOpen() && !company.isEmpty()
                   ? company.field(QStringLiteral("Tel")).asString()
                   : QString();
    };
    // Only the prospects window sets a bookmark or moves the call log file.
    openers.releaseBookmark = [this] {
        if (m_prospects)
            m_prospects->desk().releaseBookmark();
    };
    openers.callLogFile = [this] {
        // Until the window exists, the path held in the main window's state is the answer.
        return m_prospects ? m_prospects->desk().callLogFile() : m_mainForm.state().callLogFile();
    };
    openers.officeHours = [this] { openOfficeHours(); };
}

void ProspectsWindows::openReports() {
    // Calling prospects() for the parent also makes the filter window, which the two handlers
    // below use without a check.
    TReports dialog(m_data, m_settings, m_clock, m_prompts, m_reportOutput, &prospects());
    // Passed as a function so that the dialog gets the preset chosen at the time it asks, even if
    // the filter window changed meanwhile.
    dialog.setPresetFilterText([this] { return m_filter->presetBox().currentText(); });
    QObject::connect(&dialog, &TReports::filterWindowRequested, &dialog, [this] {
        m_filter->show();
        m_filter->raise();
    });
    QObject::connect(&dialog, &TReports::helpRequested, &m_mainForm, &TMainForm::showHelpTopic);
    dialog.exec();
}

void ProspectsWindows::openLabelSettings() {
    TLabelSetting dialog(m_settings, m_prompts, &prospects());
    QObject::connect(&dialog, &TLabelSetting::helpRequested, &m_mainForm,
                     &TMainForm::showHelpTopic);
    dialog.exec();
}

void ProspectsWindows::openOfficeHours() {
    // The main window is the parent here, so opening the office hours does not create the
    // prospects windows.
    TAcceptCallTimes dialog(m_data, m_prompts, &m_mainForm);
    QObject::connect(&dialog, &TAcceptCallTimes::helpRequested, &m_mainForm,
                     &TMainForm::showHelpTopic);
    dialog.exec();
}
