#include "prospects/KeysetWindow.h"

#include "prospects/Database.h"

#include <QSqlQuery>
#include <algorithm>

namespace {

// A blank number reads as a null of no type: one driver gives a typed null, whose text is "0".
QVariant stored(QVariant v) {
    return v.isNull() ? QVariant() : v;
}

} // namespace

KeysetWindow::KeysetWindow(Database &db, const TableSchema &schema)
    : m_db(db)
    , m_schema(schema)
    , m_table(quoteIdentifier(schema.sqlName)) {
    m_rowIdCol = m_schema.rowIdField.isEmpty() ? QStringLiteral("\"_rid\"")
                                               : quoteIdentifier(m_schema.rowIdField);
    // The row id comes first and the fields follow in schema order; readRows and rowsAt pick
    // values by these positions.
    QStringList cols{m_rowIdCol};
    for (const FieldDef &f : m_schema.fields)
        cols.append(quoteIdentifier(f.name));
    m_selectList = cols.join(", ");
}

// Only the key columns change here: the rows in the window still carry keys of the former index,
// so the window has to be placed anew before a step compares with them. Each field other than the
// row id must exist in the schema, as its definition is looked up by position.
void KeysetWindow::selectIndex(const IndexDef &index) {
    m_index = index;
    m_keyCols.clear();
    m_keyFields.clear();
    for (const QString &fn : index.fields) {
        const int fi = m_schema.fieldIndex(fn);
        m_keyFields.append(fi);
        m_keyCols.append(fn == m_schema.rowIdField ? quoteIdentifier(fn)
                                                   : keyColumnName(m_schema.fields[fi]));
    }
}

void KeysetWindow::setRange(const QString &sql, const QVariantList &binds) {
    m_rangeSql = sql;
    m_rangeBinds = binds;
    // A remembered miss holds only for the range it was searched under; the same search may find a
    // row in the new one.
    m_miss = {};
}

void KeysetWindow::setFilter(const QString &sql, const QVariantList &binds) {
    m_filterSql = sql;
    m_filterBinds = binds;
    m_miss = {};
}

QString KeysetWindow::placeholders(int count) {
    QStringList p;
    for (int i = 0; i < count; ++i)
        p.append("?");
    return "(" + p.join(", ") + ")";
}

QStringList KeysetWindow::keyColumns(int count) const {
    QStringList cols = m_keyCols.mid(0, count);
    if (count > m_keyCols.size())
        cols.append(m_rowIdCol);
    return cols;
}

QString KeysetWindow::keyTuple(int count) const {
    return "(" + keyColumns(count).join(", ") + ")";
}

KeysetWindow::Condition KeysetWindow::rangeCondition(const QStringList &columns,
                                                     const QVariantList &start,
                                                     const QVariantList &end) {
    Condition c;
    QStringList parts;
    // A null bound makes a row comparison unknown from its place on, which an equality or a
    // BETWEEN with it gives too; a null and the empty text bind differently, so they differ.
    const auto same = [](const QVariant &a, const QVariant &b) {
        return !a.isNull() && !b.isNull() && a == b;
    };
    qsizetype shared = 0;
    while (shared < start.size() && shared < end.size() && same(start[shared], end[shared])) {
        parts.append(columns[shared] + " = ?");
        c.binds.append(start[shared]);
        ++shared;
    }
    const QVariantList lo = start.mid(shared);
    const QVariantList hi = end.mid(shared);
    const QStringList cols = columns.mid(shared);
    if (!lo.isEmpty() && !hi.isEmpty()) {
        // Implied by the row comparisons below when either end goes on past this field; said
        // on its own, it is what the planner reads the index by.
        parts.append(cols[0] + " BETWEEN ? AND ?");
        c.binds += {lo[0], hi[0]};
    }
    const auto bound = [&](const QVariantList &values, const char *op) {
        if (values.isEmpty() || (values.size() == 1 && !lo.isEmpty() && !hi.isEmpty()))
            return;
        if (values.size() == 1)
            parts.append(cols[0] + op + "?");
        else
            parts.append("(" + cols.mid(0, values.size()).join(", ") + ")" + op +
                         placeholders(int(values.size())));
        c.binds += values;
    };
    bound(lo, " >= ");
    bound(hi, " <= ");
    c.sql = parts.join(" AND ");
    return c;
}

// The order is range, filter, extra, and visibleBinds must list its values in the same order
// because the placeholders are positional. The parts are joined as they are, so a condition with
// an outer OR has to bring its own parentheses.
QString KeysetWindow::visibleWhere(const QString &extra) const {
    QStringList parts;
    if (!m_rangeSql.isEmpty())
        parts.append(m_rangeSql);
    if (!m_filterSql.isEmpty())
        parts.append(m_filterSql);
    if (!extra.isEmpty())
        parts.append(extra);
    return parts.isEmpty() ? QString() : " WHERE " + parts.join(" AND ");
}

QVariantList KeysetWindow::visibleBinds(const QVariantList &extra) const {
    QVariantList b = m_rangeBinds;
    if (!m_filterSql.isEmpty())
        b.append(m_filterBinds);
    b.append(extra);
    return b;
}

// The row id as last column makes the order total, so rows with equal keys keep a fixed place and
// none is skipped or repeated between pages. All columns turn together, which makes the descending
// order the exact mirror of the ascending one and lets a single tuple comparison match both.
QString KeysetWindow::orderBy(bool descending) const {
    QStringList order;
    for (const QString &k : m_keyCols)
        order.append(descending ? k + " DESC" : k);
    order.append(descending ? m_rowIdCol + " DESC" : m_rowIdCol);
    return " ORDER BY " + order.join(", ");
}

// The rows strictly after (or before) the current one in index order.
QString KeysetWindow::beyondCurrent(Direction direction, QVariantList &binds) const {
    // Needs a current row. The binds are replaced, not added to: the key values first, then the
    // row id, as in the tuple.
    const KeysetRow &cur = current();
    binds = cur.keys;
    binds.append(cur.rowId);
    return keyTuple(int(m_keyCols.size()) + 1) + (direction == Direction::Forward ? " > " : " < ") +
           placeholders(int(binds.size()));
}

// A planner that answers a filter on an indexed field by reading every match through that
// index and sorting them takes a tenth of a second for a page of a million records. A page in
// index order is usually found among the first records of that order, so they are tried first;
// only a filter that leaves few of them visible falls back to the planner's own way.
std::optional<std::vector<KeysetRow>> KeysetWindow::probeFetch(const QString &cond,
                                                               const QVariantList &binds,
                                                               bool descending, int skip,
                                                               int limit) {
    // An empty optional means that the probe gives no answer and the caller must ask in the
    // ordinary way; an empty vector is an answer, namely that no row matches.
    const DatabaseBackend &backend = m_db.backend();
    if (!backend.probesFilteredPages() || m_filterSql.isEmpty() || skip + limit > ProbeRows / 4)
        return std::nullopt;
    if (m_index.fields.size() == 1 && m_index.fields.first() == m_schema.rowIdField)
        return std::nullopt; // no index of its own to name
    QStringList parts;
    if (!m_rangeSql.isEmpty())
        parts.append(m_rangeSql);
    if (!cond.isEmpty())
        parts.append(cond);
    QSqlQuery &probe = m_db.prepared(
        "SELECT " + m_rowIdCol + ", CASE WHEN " + m_filterSql + " THEN 1 ELSE 0 END FROM " +
        m_table + backend.forceIndex(sqlIndexName(m_schema, m_index)) +
        (parts.isEmpty() ? QString() : " WHERE " + parts.join(" AND ")) + orderBy(descending) +
        " LIMIT " + QString::number(ProbeRows));
    // The filter stands in the select list, ahead of the WHERE clause, so its values are bound
    // first, unlike in visibleBinds.
    int b = 0;
    for (const QVariant &v : m_filterBinds)
        probe.bindValue(b++, v);
    for (const QVariant &v : m_rangeBinds)
        probe.bindValue(b++, v);
    for (const QVariant &v : binds)
        probe.bindValue(b++, v);
    if (!probe.exec())
        m_db.fail(probe);
    int scanned = 0;
    int visible = 0;
    QStringList ids;
    // The size is tested before next(), so reading stops as soon as the page is full. With skip 2
    // and limit 3 the first two visible rows are counted and passed over, and the third to fifth
    // are taken.
    while (ids.size() < limit && probe.next()) {
        ++scanned;
        if (probe.value(1).toInt() != 0 && ++visible > skip)
            ids.append(QString::number(probe.value(0).toLongLong()));
    }
    probe.finish();
    // Fewer than ProbeRows scanned means the rows ran out, so a short page is complete. A full
    // scan with a short page proves nothing.
    if (ids.size() < limit && scanned == ProbeRows)
        return std::nullopt; // the page may lie further on
    if (ids.isEmpty())
        return std::vector<KeysetRow>();
    // The whole rows are read in a second select by id. It needs the ORDER BY again, since a list
    // of ids does not fix the order of the result.
    QSqlQuery &q = m_db.prepared("SELECT " + m_selectList + (m_keyCols.isEmpty() ? "" : ", ") +
                                 m_keyCols.join(", ") + " FROM " + m_table + " WHERE " +
                                 backend.idInJsonArray(m_rowIdCol) + orderBy(descending));
    // All ids travel as one bound value, so the statement's text stays the same for any number of
    // them.
    q.bindValue(0, "[" + ids.join(',') + "]");
    if (!q.exec())
        m_db.fail(q);
    return readRows(q);
}

// The rows a select of the select list and the index keys gives, in its order.
std::vector<KeysetRow> KeysetWindow::readRows(QSqlQuery &q) const {
    // Expects the columns as row id, n fields, then the keys: with three fields and two keys, the
    // fields are columns 1 to 3 and the keys 4 and 5.
    std::vector<KeysetRow> rows;
    const int n = int(m_schema.fields.size());
    while (q.next()) {
        KeysetRow r;
        r.rowId = q.value(0).toLongLong();
        r.values.reserve(n);
        for (int c = 0; c < n; ++c)
            r.values.append(stored(q.value(1 + c)));
        // Keys are kept as the driver gave them, without stored(), as they are bound again in
        // later comparisons.
        for (int c = 0; c < m_keyCols.size(); ++c)
            r.keys.append(q.value(1 + n + c));
        rows.push_back(std::move(r));
    }
    q.finish();
    return rows;
}

// Rows come in the order asked for, so a descending fetch gives the nearest preceding row first
// and callers turn it round. With visibleOnly false both range and filter are ignored and the
// condition stands alone.
std::vector<KeysetRow> KeysetWindow::fetch(const QString &cond, const QVariantList &binds,
                                           bool descending, int limit, bool visibleOnly) {
    if (visibleOnly) {
        if (std::optional<std::vector<KeysetRow>> rows =
                probeFetch(cond, binds, descending, 0, limit))
            return std::move(*rows);
    }
    const QString where =
        visibleOnly ? visibleWhere(cond) : (cond.isEmpty() ? "" : " WHERE " + cond);
    QSqlQuery &q = m_db.prepared("SELECT " + m_selectList + (m_keyCols.isEmpty() ? "" : ", ") +
                                 m_keyCols.join(", ") + " FROM " + m_table + where +
                                 orderBy(descending) + " LIMIT ?");
    const QVariantList all = visibleOnly ? visibleBinds(binds) : binds;
    int i = 0;
    for (const QVariant &v : all)
        q.bindValue(i++, v);
    q.bindValue(i, limit);
    if (!q.exec())
        m_db.fail(q);
    return readRows(q);
}

// With visibleOnly set, a row that exists but lies outside the range or filter gives no result.
std::optional<KeysetRow> KeysetWindow::rowById(qint64 id, bool visibleOnly) {
    std::vector<KeysetRow> rows = fetch(m_rowIdCol + " = ?", {id}, false, 1, visibleOnly);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

void KeysetWindow::placeOn(std::vector<KeysetRow> rows, int pos) {
    // Every change of the window's rows except clear passes here, so the generation noted belongs
    // to these rows; step compares it to learn whether the neighbours in memory still hold. An
    // empty list overrides the position given.
    m_rows = std::move(rows);
    m_pos = m_rows.empty() ? -1 : pos;
    m_generation = m_db.generation(m_schema.sqlName);
}

void KeysetWindow::clear() {
    m_rows.clear();
    m_pos = -1;
    m_eof = m_bof = true;
}

// The direction is the one to read in from there: Forward lands on the first row and sets m_bof,
// Backward lands on the last and sets m_eof. Without visible rows both are set.
void KeysetWindow::toEnd(Direction direction) {
    const bool forward = direction == Direction::Forward;
    std::vector<KeysetRow> rows = fetch(QString(), {}, !forward, WindowRows);
    if (!forward)
        std::reverse(rows.begin(), rows.end());
    // Taken before the call, because the rows are moved away in the same argument list and the
    // order of evaluation there is not fixed.
    const int pos = forward ? 0 : int(rows.size()) - 1;
    placeOn(std::move(rows), pos);
    m_bof = forward || m_pos < 0;
    m_eof = !forward || m_pos < 0;
}

bool KeysetWindow::step(Direction direction) {
    const bool forward = direction == Direction::Forward;
    bool &end = forward ? m_eof : m_bof;
    // At either end only the flag is set and the current row stays; callers see from the false
    // result that nothing moved.
    if (m_pos < 0) {
        end = true;
        return false;
    }
    const int to = m_pos + (forward ? 1 : -1);
    // The window serves the move only while the table's generation is unchanged and the target
    // lies inside it; otherwise the next rows are read from the database by the current row's
    // keys.
    if (m_generation == m_db.generation(m_schema.sqlName) && to >= 0 && to < int(m_rows.size())) {
        m_pos = to;
    } else {
        const KeysetRow cur = current();
        QVariantList binds;
        const QString cond = beyondCurrent(direction, binds);
        std::vector<KeysetRow> rows = fetch(cond, binds, !forward, WindowRows);
        if (rows.empty()) {
            end = true;
            return false;
        }
        if (forward) {
            // The current row stays in front of the new ones, so a step back straight afterwards
            // needs no query.
            rows.insert(rows.begin(), cur);
            placeOn(std::move(rows), 1);
        } else {
            // The fetch gave the nearest row first. From D it may give C, B, A; turned round with
            // D added that is A, B, C, D, and position 4 - 2 = 2 is C.
            std::reverse(rows.begin(), rows.end());
            rows.push_back(cur);
            const int pos = int(rows.size()) - 2;
            placeOn(std::move(rows), pos);
        }
    }
    m_bof = m_eof = false;
    return true;
}

bool KeysetWindow::seek(const QString &cond, const QVariantList &binds) {
    // Most searches of an import find nothing (the contacts of the empty key for every new
    // company): the same search again in the same batch is not asked at all.
    const quint64 transaction = m_db.transactionNumber();
    const quint64 generation = m_db.generation(m_schema.sqlName);
    // A miss is reused only inside a numbered transaction, with the same condition, values and
    // table generation; number 0 never matches. Position and flags stay as they were, just as
    // after a miss that was really asked.
    if (transaction != 0 && m_miss.transaction == transaction && m_miss.generation == generation &&
        m_miss.cond == cond && m_miss.binds == binds)
        return false;
    // A search lands on one row; the next move reads on.
    std::vector<KeysetRow> rows = fetch(cond, binds, false, 1);
    if (rows.empty()) {
        m_miss = {cond, binds, transaction, generation};
        return false;
    }
    placeOn(std::move(rows), 0);
    m_bof = m_eof = false;
    return true;
}

// The row is taken as given, without a test against range or filter. Its keys must be those of the
// selected index, since the next step reads on from them.
void KeysetWindow::placeOnly(KeysetRow row) {
    std::vector<KeysetRow> rows;
    rows.push_back(std::move(row));
    placeOn(std::move(rows), 0);
    m_bof = m_eof = false;
}

// Works from the removed row's keys alone, so the row need not exist any more. The cursor lands on
// the row that followed it; if there is none, on the one before with m_eof set; if that is missing
// too, there is no current row and both flags are set.
void KeysetWindow::afterRemoval(const KeysetRow &removed) {
    QVariantList binds = removed.keys;
    binds.append(removed.rowId);
    const QString tuple = keyTuple(int(m_keyCols.size()) + 1);
    std::vector<KeysetRow> rows =
        fetch(tuple + " > " + placeholders(int(binds.size())), binds, false, WindowRows);
    m_eof = rows.empty();
    if (rows.empty())
        rows = fetch(tuple + " < " + placeholders(int(binds.size())), binds, true, 1);
    m_bof = rows.empty();
    if (rows.empty())
        m_eof = true;
    placeOn(std::move(rows), 0);
}

void KeysetWindow::reread() {
    if (m_pos >= 0) {
        const KeysetRow cur = current();
        // The current row is looked up by id, so it is found again even when its keys have
        // changed, and the window takes its new ones. If it is gone or no longer visible, the row
        // after its old place is taken, else the last visible row.
        if (std::optional<KeysetRow> r = rowById(cur.rowId, true)) {
            placeOn({*r}, 0);
        } else {
            QVariantList binds = cur.keys;
            binds.append(cur.rowId);
            std::vector<KeysetRow> rows =
                fetch(keyTuple(int(m_keyCols.size()) + 1) + " > " + placeholders(int(binds.size())),
                      binds, false, 1);
            if (rows.empty())
                rows = fetch(QString(), {}, true, 1);
            placeOn(std::move(rows), 0);
        }
    } else {
        placeOn(fetch(QString(), {}, false, WindowRows), 0);
    }
    // Both flags are cleared whenever a row was found, even if it is the first or last; only the
    // next step finds the end.
    m_eof = m_bof = m_pos < 0;
}

QList<QVariantList> KeysetWindow::rowsAt(qint64 offset, int count) {
    // The sum is tested as a 64-bit number before the offset is narrowed to int for the probe. The
    // cursor does not move here.
    if (offset + count <= ProbeRows / 4) {
        if (std::optional<std::vector<KeysetRow>> rows =
                probeFetch(QString(), {}, false, int(offset), count)) {
            QList<QVariantList> out;
            for (KeysetRow &r : *rows)
                out.append(std::move(r.values));
            return out;
        }
    }
    QSqlQuery &q = m_db.prepared("SELECT " + m_selectList + " FROM " + m_table +
                                 visibleWhere(QString()) + orderBy(false) + " LIMIT ? OFFSET ?");
    int i = 0;
    for (const QVariant &v : visibleBinds({}))
        q.bindValue(i++, v);
    // The count is bound before the offset, as LIMIT comes first in the statement.
    q.bindValue(i++, count);
    q.bindValue(i, offset);
    if (!q.exec())
        m_db.fail(q);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList r;
        for (int c = 0; c < m_schema.fields.size(); ++c)
            r.append(stored(q.value(1 + c)));
        out.append(r);
    }
    q.finish();
    return out;
}

// Counts the visible rows before the current one, so the position starts at zero: the third row
// gives 2. Without a current row it is -1.
qint64 KeysetWindow::currentPosition() {
    if (m_pos < 0)
        return -1;
    QVariantList binds;
    const QString cond = beyondCurrent(Direction::Backward, binds);
    QSqlQuery &q = m_db.prepared("SELECT COUNT(*) FROM " + m_table + visibleWhere(cond));
    int i = 0;
    for (const QVariant &v : visibleBinds(binds))
        q.bindValue(i++, v);
    if (!q.exec())
        m_db.fail(q);
    const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    return n;
}

// The counterpart of currentPosition, also counted from zero; a position past the last visible row
// gives no id.
std::optional<qint64> KeysetWindow::idAtPosition(qint64 position) {
    // OFFSET walks the index; grids only jump far when the user drags the scroll bar.
    QSqlQuery &q = m_db.prepared("SELECT " + m_rowIdCol + " FROM " + m_table +
                                 visibleWhere(QString()) + orderBy(false) + " LIMIT 1 OFFSET ?");
    int i = 0;
    for (const QVariant &v : visibleBinds({}))
        q.bindValue(i++, v);
    q.bindValue(i, position);
    if (!q.exec())
        m_db.fail(q);
    std::optional<qint64> id;
    if (q.next())
        id = q.value(0).toLongLong();
    q.finish();
    return id;
}
