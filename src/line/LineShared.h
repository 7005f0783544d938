#pragma once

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
    int recMsgNo() const { return m_recMsgNo; }
    void setRecMsgNo(int value) { m_recMsgNo = value; }
    // Advances RecMsgNo for a recording that starts now and returns the number it takes.
    int reserveMessageNumber() { return ++m_recMsgNo; }

private:
    int m_recMsgNo = 0;
};
