#pragma once

#include "prospects/TableSchema.h"

#include <QVariant>
#include <optional>
#include <vector>

class Database;

// One record as a cursor holds it: its row number, its stored values in field order and the
// values of the selected index's key columns.
struct KeysetRow {
    qint64 rowId = 0;
    QVariantList values;
    QVariantList keys;
};

// The rows around a table's cursor, in the order of the selected index (ties by row number),
// within the range and the filter. Only a small window of rows is read; every move past it is
// a keyset query on the index, so a table of a million rows navigates as fast as a small one.
class KeysetWindow final {
public:
    enum class Direction { Forward, Backward };
    static constexpr int WindowRows = 32;
    // A filtered page is first looked for among this many records in index order.
    static constexpr int ProbeRows = 4096;

    KeysetWindow(Database &db, const TableSchema &schema);

    void selectIndex(const IndexDef &index);
    const IndexDef &index() const { return m_index; }
    // Schema field indexes of the selected index's key fields, in order.
    const QList<int> &keyFields() const { return m_keyFields; }
    // The SQL column of the i-th key field.
    const QString &keyColumn(int i) const { return m_keyCols[i]; }
    QString rowIdColumn() const { return m_rowIdCol; }
    QString selectList() const { return m_selectList; }

    // The visible set: a range on the leading key columns and a filter condition (SQL with
    // bound values). Empty SQL: none.
    void setRange(const QString &sql, const QVariantList &binds);
    bool hasRange() const { return !m_rangeSql.isEmpty(); }
    void setFilter(const QString &sql, const QVariantList &binds);
    QString visibleWhere(const QString &extra) const;
    QVariantList visibleBinds(const QVariantList &extra) const;
    // "(k1, k2, …)" of the first `count` key columns; one more adds the row number.
    QString keyTuple(int count) const;
    QStringList keyColumns(int count) const;
    // The rows whose leading `columns` lie between the row values `start` and `end` (either may
    // be empty: no bound), as SQL with its bound values. The leading values both ends share
    // become equalities and the first that differs a BETWEEN: planners read that form through
    // the index several times faster than a comparison of row values, with the same rows.
    struct Condition {
        QString sql;
        QVariantList binds;
    };
    static Condition rangeCondition(const QStringList &columns, const QVariantList &start,
                                    const QVariantList &end);
    static QString placeholders(int count);

    bool isEmpty() const { return m_pos < 0; }
    const KeysetRow &current() const { return m_rows[m_pos]; }
    void replaceCurrent(KeysetRow row) { m_rows[m_pos] = std::move(row); }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void clear();

    // The first or the last visible record; both ends are set on an empty set.
    void toEnd(Direction direction);
    // One record on; false, with that end set, when there is none.
    bool step(Direction direction);
    // The first visible record in index order that satisfies `cond`.
    bool seek(const QString &cond, const QVariantList &binds);
    // On `row` alone; the next step reads on from it.
    void placeOnly(KeysetRow row);
    // The current record removed: the next one, or else the last.
    void afterRemoval(const KeysetRow &removed);
    // Reads the current record again, or the one after it if it is no longer visible.
    void reread();

    std::optional<KeysetRow> rowById(qint64 rowId, bool visibleOnly);

    // For grids: visible records `count` from `offset` (stored values).
    QList<QVariantList> rowsAt(qint64 offset, int count);
    // Visible records before the current one; -1 if none is current.
    qint64 currentPosition();
    std::optional<qint64> idAtPosition(qint64 position);

private:
    QString orderBy(bool descending) const;
    QString beyondCurrent(Direction direction, QVariantList &binds) const;
    std::vector<KeysetRow> readRows(class QSqlQuery &q) const;
    std::vector<KeysetRow> fetch(const QString &cond, const QVariantList &binds, bool descending,
                                 int limit, bool visibleOnly = true);
    std::optional<std::vector<KeysetRow>> probeFetch(const QString &cond, const QVariantList &binds,
                                                     bool descending, int skip, int limit);
    void placeOn(std::vector<KeysetRow> rows, int pos);

    Database &m_db;
    const TableSchema &m_schema;
    IndexDef m_index;
    QStringList m_keyCols; // SQL key columns of the selected index
    QList<int> m_keyFields;
    QString m_selectList;
    QString m_rowIdCol;
    QString m_table;

    QString m_rangeSql;
    QVariantList m_rangeBinds;
    QString m_filterSql;
    QVariantList m_filterBinds;

    // A search that found nothing inside the open transaction, while this copy changed
    // nothing in the table: asked again, it finds nothing again (no other copy writes into the
    // embedded store meanwhile; on a server, another terminal's rows show with the next batch).
    struct Miss {
        QString cond;
        QVariantList binds;
        quint64 transaction = 0;
        quint64 generation = 0;
    } m_miss;

    std::vector<KeysetRow> m_rows;
    int m_pos = -1;
    quint64 m_generation = 0;
    bool m_eof = true;
    bool m_bof = true;
};
