#pragma once

#include "common/RecMsgCounter.h"

#include <QString>
#include <QtGlobal>

// The process-wide values the terminal holds and every line reads or advances. One object,
// owned by the terminal's state, passed to each line controller. Each value changes only
// through its own operation, so a line can read the role and the closing flag but only the
// terminal sets them.
class LineShared final {
    Q_DISABLE_COPY_MOVE(LineShared)
public:
    LineShared() = default;

    bool isMainTerminal() const { return m_isMainTerminal; }
    void setMainTerminal(bool main) { m_isMainTerminal = main; }
    // Once set, lines show no status and do not arm; it is never cleared.
    bool isClosing() const { return m_isClosing; }
    void setClosing() { m_isClosing = true; }
    bool bringWindowToFront() const { return m_bringWindowToFront; }
    void setBringWindowToFront(bool set) { m_bringWindowToFront = set; }
    // "CallRec.txt" in the call-log directory; no call record lines while empty.
    QString callRecordFile() const { return m_callRecordFile; }
    void setCallRecordFile(const QString &file) { m_callRecordFile = file; }
    // Calls dialled since the program started, written to the call log when it closes.
    int callsDialled() const { return m_callsDialled; }
    void countDialledCall() { ++m_callsDialled; }

    // RecMsgNo: the number of the last recording started, shared by all lines.
    int recMsgNo() const { return int(m_recMsgNo.value()); }
    void setRecMsgNo(int value) { m_recMsgNo.set(value); }
    // Advances RecMsgNo for a recording that starts now and returns the number it takes.
    int reserveMessageNumber() { return int(m_recMsgNo.advance()); }
    // The same counter, for the incoming messages browser's reset.
    RecMsgCounter &messageCounter() { return m_recMsgNo; }

private:
    bool m_isMainTerminal = true;
    bool m_isClosing = false;
    bool m_bringWindowToFront = true;
    QString m_callRecordFile;
    int m_callsDialled = 0;
    RecMsgCounter m_recMsgNo;
};
