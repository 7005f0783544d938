#pragma once

#include <QtGlobal>

// The running message number shared by every line of the terminal. The main window owns the one
// instance; line controllers advance it when a recording starts and the incoming messages
// browser resets it, so a reset is seen by the very next recording.
class RecMsgCounter final {
    Q_DISABLE_COPY_MOVE(RecMsgCounter)
public:
    explicit RecMsgCounter(qint64 value = 0)
        : m_value(value) {}

    qint64 value() const { return m_value; }
    void set(qint64 value) { m_value = value; }
    // A recording takes the number after the last one started.
    qint64 advance() { return ++m_value; }
    void reset() { m_value = 0; }

private:
    qint64 m_value;
};
