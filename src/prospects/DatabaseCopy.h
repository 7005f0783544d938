#pragma once

#include "prospects/TableSchema.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class Database;

// Moves an office's prospects database from one store to another (a file and a server, either
// way): every record of every table with its row number, so bookmarks and the numbering of new
// rows go on as before. The target must hold no records but the settings it was made with
// (office hours, home region), which the source's replace. Afterwards the records of each
// table are counted and checksummed on both sides.
class DatabaseCopy final {
public:
    struct TableResult {
        QString table;
        qint64 sourceRows = 0;
        qint64 targetRows = 0;
        QByteArray sourceChecksum;
        QByteArray targetChecksum;
        bool matches() const {
            return sourceRows == targetRows && sourceChecksum == targetChecksum;
        }
    };

    static constexpr int BatchRows = 200;

    DatabaseCopy(Database &from, Database &to, QList<TableSchema> tables);

    // Throws EngineError: a source without a table, a target that holds records, a failed
    // write (nothing of the failed table is kept).
    QList<TableResult>
    run(const std::function<void(const QString &table, qint64 rows)> &progress = {});

    // SHA-256 over the records in row-number order: the row number and every field, each in
    // a form the same on both stores. Also the number of records.
    static QByteArray checksum(Database &db, const TableSchema &schema, qint64 *rows);

private:
    void refuseNonEmptyTarget();
    qint64 copyTable(const TableSchema &schema,
                     const std::function<void(const QString &, qint64)> &progress);

    Database &m_from;
    Database &m_to;
    QList<TableSchema> m_tables;
};
