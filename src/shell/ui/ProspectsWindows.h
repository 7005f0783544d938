#pragma once

#include "reports/ui/ReportOutput.h"

#include <QString>
#include <functional>
#include <memory>

class Clock;
class SettingsStore;
class TDMData;
class TFilterForm;
class TMainForm;
class TProspects;
class UserPrompts;

// The long-lived prospects windows (the prospects window with its call-back calendar, and the
// filter window), made when the prospects window is first opened and living until the program
// ends, and the dialogs they open: reports, label settings, office hours. Hidden until then,
// they would only lengthen the start.
class ProspectsWindows final {
    Q_DISABLE_COPY_MOVE(ProspectsWindows)
public:
    ProspectsWindows(TMainForm &mainForm, TDMData &data, const SettingsStore &settings,
                     Clock &clock, UserPrompts &prompts, const QString &databaseDirectory,
                     const QString &baseDirectory);

    ~ProspectsWindows();

    // Made on the first call.
    TProspects &prospects();
    TFilterForm &filter();
    bool windowsMade() const { return m_prospects != nullptr; }
    // What the prospects window's contact history opens (a message or a fax: kind and file),
    // connected when the window is made.
    void setHistoryFileOpened(std::function<void(int kind, const QString &file)> handler) {
        m_historyFileOpened = std::move(handler);
    }

    // Fills the main window's openers: "&Database", the dial commands, the office hours
    // dialog, the bookmark and the current telephone number.
    void install();

private:
    void makeWindows();
    void openReports();
    void openLabelSettings();
    void openOfficeHours();

    TMainForm &m_mainForm;
    TDMData &m_data;
    const SettingsStore &m_settings;
    Clock &m_clock;
    UserPrompts &m_prompts;
    QString m_databaseDirectory;
    QString m_baseDirectory;
    int m_lineCount = 0;
    std::function<void(int, const QString &)> m_historyFileOpened;
    std::unique_ptr<TProspects> m_prospects;
    std::unique_ptr<TFilterForm> m_filter;
    WindowReportOutput m_reportOutput;
};
