/*
 * Counts the rows a filter leaves and keeps the number with the key it was taken under, reusing it
 * only while m_keyNow returns an equal key. known() starts no count, count() waits for one, and
 * request() either counts here or hands the statement to the background, whose result arrives
 * through the counted signal. The background callback compares keys again before it keeps or tells
 * a number, since the data may have moved on by then.
 */
#include "prospects/RecordCounter.h"

#include "prospects/Database.h"

#include <QPointer>

RecordCounter::RecordCounter(Database &db, QString sqlTable, QString rowIdColumn,
                             std::function<Key()> keyNow, std::function<bool()> active)
    : m_db(db)
    , m_table(quoteIdentifier(sqlTable))
    , m_rowIdCol(std::move(rowIdColumn))
    , m_keyNow(std::move(keyNow))
    , m_active(std::move(active)) {}

// key.where is appended straight to the table name, so it must bring its own WHERE, with
// placeholders in the order of key.binds.
qint64 RecordCounter::countNow(const Key &key) {
    QSqlQuery &q = m_db.prepared("SELECT COUNT(*) FROM " + m_table + key.where);
    int i = 0;
    for (const QVariant &v : key.binds)
        q.bindValue(i++, v);
    if (!q.exec())
        m_db.fail(q);
    const qint64 n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    m_count = n;
    m_key = key;
    return n;
}

std::optional<qint64> RecordCounter::known() {
    if (m_count && m_key == m_keyNow())
        return m_count;
    return std::nullopt;
}

qint64 RecordCounter::count() {
    const Key key = m_keyNow();
    if (m_count && m_key == key)
        return *m_count;
    return countNow(key);
}

std::optional<qint64> RecordCounter::request() {
    const Key key = m_keyNow();
    if (m_count && m_key == key)
        return m_count;
    // The worker sees only committed rows; and a small table counts faster than a thread starts.
    bool cheap = m_db.inTransaction();
    // With positive row ids the highest is at least the number of rows, so 19,999 proves the table
    // small, while 20,000 goes to the background even if most rows were deleted. An empty table
    // gives NULL, read as 0.
    if (!cheap) {
        QSqlQuery &q = m_db.prepared("SELECT max(" + m_rowIdCol + ") FROM " + m_table);
        if (!q.exec())
            m_db.fail(q);
        cheap = !q.next() || q.value(0).toLongLong() < SyncCountRows;
        q.finish();
    }
    if (cheap)
        return countNow(key);
    // The count already on its way will answer this request too.
    if (m_running && *m_running == key)
        return std::nullopt;
    m_running = key;
    m_db.countInBackground("SELECT COUNT(*) FROM " + m_table + key.where, key.binds,
                           [self = QPointer<RecordCounter>(this), key](std::optional<qint64> n) {
                               if (!self)
                                   return;
                               // A newer request may have replaced m_running; its mark must stay.
                               if (self->m_running && *self->m_running == key)
                                   self->m_running.reset();
                               if (!n || !self->m_active())
                                   return;
                               // Anything changed since the request, here or elsewhere, makes the
                               // count stale; for the same records in view it is counted again, and
                               // a count taken there and then is told like a late one.
                               const Key now = self->m_keyNow();
                               if (!(now == key)) {
                                   if (now.where != key.where || now.binds != key.binds)
                                       return;
                                   // This may start another background count, which then does the
                                   // telling.
                                   n = self->request();
                                   if (!n)
                                       return;
                               } else {
                                   self->m_count = n;
                                   self->m_key = key;
                               }
                               emit self->counted(*n);
                           });
    return std::nullopt;
}
