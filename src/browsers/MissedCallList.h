#pragma once

#include "prospects/MissedCalls.h"

#include <QObject>

class LineCommands;

// What the missed calls window does: the list as the database holds it, "Call back" through
// the line's dial command, and "Done". Every desk works on the same list.
class MissedCallList final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MissedCallList)
public:
    MissedCallList(MissedCalls &calls, LineCommands &lines, QObject *parent = nullptr);

    const QList<MissedCalls::Entry> &entries() const { return m_entries; }
    void reload();
    // The cells of entry `row`: time, number, company, line, how far the caller got.
    static QStringList columns();
    QStringList cells(int row) const;

    // Dials the caller's number on the line the call came in on; false when the call left no
    // number to dial.
    bool callBack(int row);
    void done(int row);

signals:
    void entriesChanged();

private:
    MissedCalls &m_calls;
    LineCommands &m_lines;
    QList<MissedCalls::Entry> m_entries;
};
