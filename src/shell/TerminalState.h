#pragma once

#include "config/TerminalSettings.h"
#include "line/LineShared.h"

#include <QDateTime>
#include <QString>
#include <algorithm>

class SettingsStore;

// The process-wide values the main window holds for the whole terminal. The running message
// number, the role, the closing flag and the pop-up flag live in the LineShared every line
// controller is given, so there is one of each.
class TerminalState final {
    Q_DISABLE_COPY_MOVE(TerminalState)
public:
    static constexpr int LineCountWaitMs = 6000;

    TerminalState() = default;

    LineShared &shared() { return m_shared; }
    const LineShared &shared() const { return m_shared; }

    bool IsMainTerminal() const { return m_shared.isMainTerminal(); }
    bool IsClosing() const { return m_shared.isClosing(); }
    void setClosing() { m_shared.setClosing(); }
    bool BringWindowToFront() const { return m_shared.bringWindowToFront(); }
    void setBringWindowToFront(bool set) { m_shared.setBringWindowToFront(set); }
    int RecMsgNo() const { return m_shared.recMsgNo(); }
    void setRecMsgNo(int value) { m_shared.setRecMsgNo(value); }

    int LineCount() const { return m_lineCount; }
    void setLineCount(int count) { m_lineCount = count; }
    // A workstation's start-up wait for the main terminal's line count ends on this flag.
    bool lineCountReceived() const { return m_lineCountReceived; }
    void receiveLineCount(int count) {
        // The main terminal's count, of lines 1 to 10 at most like its own.
        m_lineCount = std::clamp(count, 0, TerminalSettings::MaxLines);
        m_lineCountReceived = true;
    }
    bool dockWindows() const { return m_dockWindows; }
    void setDockWindows(bool set) { m_dockWindows = set; }

    QString baseDirectory() const { return m_baseDirectory; }
    void setBaseDirectory(const QString &directory) { m_baseDirectory = directory; }
    QString helpFile() const;
    // The prospects window's export and call log files, and the call record file.
    QString exportFile() const { return m_exportFile; }
    QString callLogFile() const { return m_callLogFile; }
    void setCallLogFile(const QString &file) { m_callLogFile = file; }
    QString callRecordFile() const { return m_shared.callRecordFile(); }

    // First show: Server, Lines (the main terminal's; a workstation starts from 0), RecMsgNo,
    // BringWindowToFront and DockWindows; then the three file names from the export and call
    // log directories. A stored number that is not a decimal integer throws
    // SettingsConversionError.
    void loadAtFirstShow(const SettingsStore &store);

    // At close, on the main terminal only.
    void storeRecMsgNo(const SettingsStore &store) const;

    // CallsDialled: the calls the lines of this terminal have dialled since the start.
    int CallsDialled() const { return m_shared.callsDialled(); }
    // Appends the call log's closing line with CallsDialled (CR LF ended) to the call log
    // file, creating the file when it does not exist; nothing when the file name is empty.
    // Gives the error text on failure.
    QString appendClosingLine(const QDateTime &now) const;

private:
    LineShared m_shared;
    int m_lineCount = 0;
    bool m_lineCountReceived = false;
    bool m_dockWindows = true;
    QString m_baseDirectory;
    QString m_exportFile;
    QString m_callLogFile;
};
