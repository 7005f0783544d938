/*
 * Moves tables between two open databases one at a time and then reads both sides back to compare
 * them. run first checks all the tables, before anything is written; for each table it then
 * creates it in the target, fills it, completes its indexes and takes a count and a hash from
 * either side. Copying and hashing share one column order, with the row number at the front and
 * the rows sorted by it. Each table is filled in a transaction of its own, so a failure at a later
 * table leaves the earlier ones in place. Unequal sums are not an error here: the caller has to
 * ask each result whether it matches.
 */
#include "prospects/DatabaseCopy.h"

#include "prospects/Database.h"
#include "prospects/EngineError.h"

#include <QCryptographicHash>

namespace {

// A table without a row number field of its own is numbered by the hidden column _rid.
QString rowIdColumn(const TableSchema &schema) {
    return schema.rowIdField.isEmpty() ? QStringLiteral("\"_rid\"")
                                       : quoteIdentifier(schema.rowIdField);
}

// The row number first, then every field that is not the row number.
QStringList copiedColumns(const TableSchema &schema) {
    QStringList cols{rowIdColumn(schema)};
    for (const FieldDef &f : schema.fields) {
        if (f.name != schema.rowIdField)
            cols.append(quoteIdentifier(f.name));
    }
    return cols;
}

// Runs in step with copiedColumns, position by position: fields Name, Id, Town with Id as the row
// number give the columns Id, Name, Town and the entries null, Name, Town. A change to one order
// must be made in the other, or values are hashed as the wrong type.
QList<const FieldDef *> copiedFields(const TableSchema &schema) {
    QList<const FieldDef *> fields{nullptr}; // the row number
    for (const FieldDef &f : schema.fields) {
        if (f.name != schema.rowIdField)
            fields.append(&f);
    }
    return fields;
}

// One value as both stores give it back: numbers as decimals, text as it is, blanks marked.
void addValue(QCryptographicHash &hash, const FieldDef *field, const QVariant &v) {
    // NULL has a mark of its own, so it hashes differently from empty text, which adds only the
    // end byte.
    if (v.isNull()) {
        hash.addData(QByteArrayView("\x01N\x02", 3));
        return;
    }
    // Going through a 64-bit integer evens out the drivers: a yes/no value read as true or as 1
    // adds the same "1".
    const bool number = !field || field->type == FieldType::Integer ||
                        field->type == FieldType::Currency || field->type == FieldType::AutoInc ||
                        field->type == FieldType::Bool;
    const QByteArray bytes = number ? QByteArray::number(v.toLongLong()) : v.toString().toUtf8();
    hash.addData(bytes);
    // The end byte keeps neighbours apart: without it "ab", "c" and "a", "bc" would hash alike.
    hash.addData(QByteArrayView("\x02", 1));
}

} // namespace

DatabaseCopy::DatabaseCopy(Database &from, Database &to, QList<TableSchema> tables)
    : m_from(from)
    , m_to(to)
    , m_tables(std::move(tables)) {}

QByteArray DatabaseCopy::checksum(Database &db, const TableSchema &schema, qint64 *rows) {
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    if (!q.exec("SELECT " + copiedColumns(schema).join(", ") + " FROM " +
                quoteIdentifier(schema.sqlName) + " ORDER BY " + rowIdColumn(schema)))
        db.fail(q);
    const QList<const FieldDef *> fields = copiedFields(schema);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 n = 0;
    while (q.next()) {
        for (int c = 0; c < fields.size(); ++c)
            addValue(hash, fields[c], q.value(c));
        hash.addData(QByteArrayView("\x03", 1));
        ++n;
    }
    *rows = n;
    return hash.result().toHex();
}

void DatabaseCopy::refuseNonEmptyTarget() {
    for (const TableSchema &schema : m_tables) {
        if (!m_from.hasTable(schema.sqlName))
            throw EngineError(EngineError::NoSuchTable,
                              QStringLiteral("The database %1 has no table %2: nothing is copied.")
                                  .arg(m_from.filePath(), schema.name));
        // A table the target lacks counts as empty; run creates it later.
        if (!m_to.hasTable(schema.sqlName))
            continue;
        if (schema.settings)
            continue; // replaced by the source's
        QSqlQuery q(m_to.connection());
        if (!q.exec("SELECT COUNT(*) FROM " + quoteIdentifier(schema.sqlName)))
            m_to.fail(q);
        if (q.next() && q.value(0).toLongLong() > 0)
            throw EngineError(EngineError::DatabaseFailure,
                              QStringLiteral("The database %1 already holds records (%2): it is "
                                             "not overwritten. Copy into a new, empty database.")
                                  .arg(m_to.filePath(), schema.name));
    }
}

qint64 DatabaseCopy::copyTable(const TableSchema &schema,
                               const std::function<void(const QString &, qint64)> &progress) {
    const QStringList cols = copiedColumns(schema);
    const QString table = quoteIdentifier(schema.sqlName);
    QSqlQuery read(m_from.connection());
    read.setForwardOnly(true);
    if (!read.exec("SELECT " + cols.join(", ") + " FROM " + table + " ORDER BY " +
                   rowIdColumn(schema)))
        m_from.fail(read);

    const QString tuple = "(" + QStringList(cols.size(), QStringLiteral("?")).join(", ") + ")";
    // Two columns and three rows end in VALUES (?, ?), (?, ?), (?, ?).
    auto insertSql = [&](int rows) {
        return "INSERT INTO " + table + " (" + cols.join(", ") + ") VALUES " +
               QStringList(rows, tuple).join(", ");
    };
    // The delete and all the inserts belong to one transaction, so a settings table loses its old
    // rows only if the new ones arrive.
    Database::Transaction tx(m_to);
    m_to.exec("DELETE FROM " + table);
    qint64 copied = 0;
    QVariantList batch;
    int batchRows = 0;
    auto flush = [&] {
        if (batchRows == 0)
            return;
        // The statement text depends on the number of rows, so full batches share one prepared
        // statement and the remainder needs a second: 450 rows go as 200, 200 and 50.
        QSqlQuery &q = m_to.prepared(insertSql(batchRows));
        for (int i = 0; i < batch.size(); ++i)
            q.bindValue(i, batch[i]);
        if (!q.exec())
            m_to.fail(q);
        q.finish();
        copied += batchRows;
        batch.clear();
        batchRows = 0;
        if (progress)
            progress(schema.name, copied);
    };
    while (read.next()) {
        for (int c = 0; c < cols.size(); ++c) {
            // A null from the source can carry a column type; it is passed on as a null without
            // one.
            const QVariant v = read.value(c);
            batch.append(v.isNull() ? QVariant() : v);
        }
        if (++batchRows == BatchRows)
            flush();
    }
    flush();
    m_to.backend().afterBulkLoad(schema);
    m_to.touch(schema.sqlName);
    tx.commit();
    return copied;
}

QList<DatabaseCopy::TableResult>
DatabaseCopy::run(const std::function<void(const QString &, qint64)> &progress) {
    refuseNonEmptyTarget();
    QList<TableResult> results;
    for (const TableSchema &schema : m_tables) {
        m_to.createTable(schema);
        // Secondary indexes are built once at the end rather than kept up row by row.
        for (const IndexDef &ix : schema.indexes.mid(1))
            m_to.exec("DROP INDEX IF EXISTS " + sqlIndexName(schema, ix));
        copyTable(schema, progress);
        // The second call puts back the indexes dropped above, now that the rows are in.
        m_to.createTable(schema);
        TableResult r;
        r.table = schema.name;
        r.sourceChecksum = checksum(m_from, schema, &r.sourceRows);
        r.targetChecksum = checksum(m_to, schema, &r.targetRows);
        results.append(r);
    }
    return results;
}
