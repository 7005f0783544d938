/*
 * Keeps calls as rows of the table missed_call and holds none in memory, so entries and openCount
 * ask the database each time. add and done write first and then emit changed; poll emits it when
 * the database's data version has moved since the last look.
 */
#include "prospects/MissedCalls.h"

#include "prospects/Database.h"

#include <QSqlQuery>

namespace {

// A null QString is bound as SQL NULL, so it is swapped for one that is empty but not null.
QString blank(const QString &text) {
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

// Taking the present version here keeps the first poll from reporting changes older than this
// object.
MissedCalls::MissedCalls(Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_seenVersion(db.dataVersion()) {}

void MissedCalls::add(const Entry &entry) {
    m_db.exec("INSERT INTO \"missed_call\" (\"CallDate\", \"CallTime\", \"Number\", \"Company\", "
              "\"CompanyRow\", \"Line\", \"Reached\") VALUES (?, ?, ?, ?, ?, ?, ?)",
              {entry.at.date().toString(Qt::ISODate), entry.at.time().toString(Qt::ISODate),
               blank(entry.number), blank(entry.company), entry.companyRow, entry.line,
               blank(entry.reached)});
    emit changed();
}

QList<MissedCalls::Entry> MissedCalls::entries() {
    // Date and time are stored as ISO text, which sorts chronologically; calls within the same
    // second are ordered by row number.
    QSqlQuery &q = m_db.prepared(
        "SELECT \"Index\", \"CallDate\", \"CallTime\", \"Number\", \"Company\", \"CompanyRow\", "
        "\"Line\", \"Reached\" FROM \"missed_call\" ORDER BY \"CallDate\", \"CallTime\", "
        "\"Index\"");
    if (!q.exec())
        m_db.fail(q);
    QList<Entry> out;
    while (q.next()) {
        Entry e;
        e.index = q.value(0).toLongLong();
        e.at = QDateTime(QDate::fromString(q.value(1).toString(), Qt::ISODate),
                         QTime::fromString(q.value(2).toString(), Qt::ISODate));
        e.number = q.value(3).toString();
        e.company = q.value(4).toString();
        e.companyRow = q.value(5).toLongLong();
        e.line = q.value(6).toInt();
        e.reached = q.value(7).toString();
        out.append(e);
    }
    q.finish();
    return out;
}

int MissedCalls::openCount() {
    QSqlQuery &q = m_db.prepared("SELECT COUNT(*) FROM \"missed_call\"");
    if (!q.exec())
        m_db.fail(q);
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

// An index that is no longer in the table deletes nothing, yet changed is still emitted.
void MissedCalls::done(qint64 index) {
    m_db.exec("DELETE FROM \"missed_call\" WHERE \"Index\" = ?", {index});
    emit changed();
}

void MissedCalls::poll() {
    const qint64 version = m_db.dataVersion();
    if (version == m_seenVersion)
        return;
    m_seenVersion = version;
    emit changed();
}
