#include "shell/ui/ProspectsWindows.h"

#include "line/ui/TCtForm.h"
#include "prospects/ProspectsDesk.h"
#include "prospects/TDMData.h"
#include "prospects/ui/TAcceptCallTimes.h"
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
    , m_prospects(data, prompts, clock, settings, databaseDirectory, baseDirectory)
    , m_filter(data, prompts, databaseDirectory, &m_prospects)
    , m_reportOutput(clock, prompts) {
    m_prospects.setFilterForm(&m_filter);
    auto help = [this](int topic) {
        if (topic == 0)
            m_mainForm.Contents1Click();
        else
            m_mainForm.showHelpTopic(topic);
    };
    QObject::connect(&m_prospects, &TProspects::helpRequested, &m_mainForm, help);
    QObject::connect(&m_filter, &TFilterForm::helpRequested, &m_mainForm, help);
    QObject::connect(&m_prospects, &TProspects::reportsRequested, &m_mainForm,
                     [this] { openReports(); });
    QObject::connect(&m_prospects, &TProspects::mailingLabelsRequested, &m_mainForm,
                     [this] { openLabelSettings(); });
    // "Dial Line k" runs the dial request of line k's window on this terminal.
    QObject::connect(&m_prospects, &TProspects::dialRequested, &m_mainForm, [this](int line) {
        if (TCtForm *window = m_mainForm.lineWindow(line))
            window->BtnDialClick();
    });
}

void ProspectsWindows::install() {
    TMainForm::Openers &openers = m_mainForm.openers();
    openers.prospects = [this] {
        m_prospects.show();
        m_prospects.raise();
        m_prospects.activateWindow();
    };
    openers.enableDialLine = [this](int line) { m_prospects.setLineCount(line); };
    openers.currentProspectTel = [this] {
        Table &company = m_data.TblData();
        return company.isOpen() && !company.isEmpty()
                   ? company.field(QStringLiteral("Tel")).asString()
                   : QString();
    };
    openers.releaseBookmark = [this] { m_prospects.desk().releaseBookmark(); };
    openers.callLogFile = [this] { return m_prospects.desk().callLogFile(); };
    openers.officeHours = [this] { openOfficeHours(); };
}

void ProspectsWindows::openReports() {
    TReports dialog(m_data, m_settings, m_clock, m_prompts, m_reportOutput, &m_prospects);
    dialog.setPresetFilterText([this] { return m_filter.presetBox().currentText(); });
    QObject::connect(&dialog, &TReports::filterWindowRequested, &dialog, [this] {
        m_filter.show();
        m_filter.raise();
    });
    QObject::connect(&dialog, &TReports::helpRequested, &m_mainForm, &TMainForm::showHelpTopic);
    dialog.exec();
}

void ProspectsWindows::openLabelSettings() {
    TLabelSetting dialog(m_settings, m_prompts, &m_prospects);
    QObject::connect(&dialog, &TLabelSetting::helpRequested, &m_mainForm,
                     &TMainForm::showHelpTopic);
    dialog.exec();
}

void ProspectsWindows::openOfficeHours() {
    TAcceptCallTimes dialog(m_data, m_prompts, &m_mainForm);
    QObject::connect(&dialog, &TAcceptCallTimes::helpRequested, &m_mainForm,
                     &TMainForm::showHelpTopic);
    dialog.exec();
}
