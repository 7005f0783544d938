/*
 * Keeps a copy of the missed calls and acts on it by row. A change in MissedCalls triggers
 * reload(), which replaces the copy and announces it, so row numbers hold until the next reload.
 */
#include "browsers/MissedCallList.h"

#include "common/DateFormats.h"
#include "line/LineCommands.h"

MissedCallList::MissedCallList(MissedCalls &calls, LineCommands &lines, QObject *parent)
    : QObject(parent)
    , m_calls(calls)
    , m_lines(lines) {
    connect(&m_calls, &MissedCalls::changed, this, &MissedCallList::reload);
    reload();
}

void MissedCallList::reload() {
    m_entries = m_calls.entries();
    emit entriesChanged();
}

QStringList MissedCallList::columns() {
    return {QStringLiteral("Time"), QStringLiteral("Number"), QStringLiteral("Company"),
            QStringLiteral("Line"), QStringLiteral("Got as far as")};
}

// The order must match columns(), and `row` must be in range because it is not checked here.
QStringList MissedCallList::cells(int row) const {
    const MissedCalls::Entry &e = m_entries.at(row);
    return {DateFormats::formatDateTime(e.at), e.number, e.company, QString::number(e.line),
            e.reached};
}

bool MissedCallList::callBack(int row) {
    if (row < 0 || row >= m_entries.size())
        return false;
    const MissedCalls::Entry &e = m_entries.at(row);
    // A number of blanks counts as none; otherwise it is dialled as stored, untrimmed.
    if (e.number.trimmed().isEmpty())
        return false;
    m_lines.dial(e.line, e.number);
    return true;
}

void MissedCallList::done(int row) {
    if (row < 0 || row >= m_entries.size())
        return;
    // The list reloads on the table's change.
    m_calls.done(m_entries.at(row).index);
}
