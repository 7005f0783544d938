#pragma once

#include "common/RecMsgCounter.h"

#include <QString>
#include <QtGlobal>

// The process-wide values the main window holds and every line reads or advances. One object,
// owned by the main window, passed to each line controller.
class LineShared final {
    Q_DISABLE_COPY_MOVE(LineShared)
public:
    LineShared() = default;

    bool isMainTerminal = true;
    bool isClosing = false;
    bool bringWindowToFront = true;
    // "CallRec.txt" in the call-log directory; no call record lines while empty.
    QString callRecordFile;
    // Calls dialled since the program started, written to the call log when it closes.
    int callsDialled = 0;

    // RecMsgNo: the number of the last recording started, shared by all lines.
    int recMsgNo() const { return int(m_recMsgNo.value()); }
    void setRecMsgNo(int value) { m_recMsgNo.set(value); }
    // Advances RecMsgNo for a recording that starts now and returns the number it takes.
    int reserveMessageNumber() { return int(m_recMsgNo.advance()); }
    // The same counter, for the incoming messages browser's reset.
    RecMsgCounter &messageCounter() { return m_recMsgNo; }

private:
    RecMsgCounter m_recMsgNo;
};
