#pragma once

#include "prospects/ui/TFilterForm.h"
#include "prospects/ui/TProspects.h"
#include "reports/ui/ReportOutput.h"

class Clock;
class SettingsStore;
class TDMData;
class TMainForm;
class UserPrompts;

// The long-lived prospects windows (the prospects window with its call-back calendar, and the
// filter window), made after the main window and living until the program ends, and the
// dialogs they open: reports, label settings, office hours.
class ProspectsWindows final {
    Q_DISABLE_COPY_MOVE(ProspectsWindows)
public:
    ProspectsWindows(TMainForm &mainForm, TDMData &data, const SettingsStore &settings,
                     Clock &clock, UserPrompts &prompts, const QString &databaseDirectory,
                     const QString &baseDirectory);

    TProspects &prospects() { return m_prospects; }
    TFilterForm &filter() { return m_filter; }

    // Fills the main window's openers: "&Database", the dial commands, the office hours
    // dialog, the bookmark and the current telephone number.
    void install();

private:
    void openReports();
    void openLabelSettings();
    void openOfficeHours();

    TMainForm &m_mainForm;
    TDMData &m_data;
    const SettingsStore &m_settings;
    Clock &m_clock;
    UserPrompts &m_prompts;
    TProspects m_prospects;
    TFilterForm m_filter;
    WindowReportOutput m_reportOutput;
};
