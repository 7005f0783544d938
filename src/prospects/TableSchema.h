#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DatabaseBackend;

enum class FieldType { Text, Bool, Date, Time, Integer, Currency, Memo, AutoInc };

// One field as grids and the engine see it.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;         // characters, text fields only
    int displayWidth = 0; // default column width in characters
    bool hidden = false;  // not shown by a generic field list
};

struct IndexDef {
    QString name; // empty: the primary key
    QStringList fields;
    bool unique = false;
};

// A keyed table: its logical name ("Company.DB"), the SQL table that holds it, its fields in
// order and its indexes. The first index is the primary key (empty name).
struct TableSchema {
    QString name;
    QString sqlName;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    // The field that numbers the rows (an auto-increment or integer primary key), or empty:
    // then a hidden row number is kept beside the fields.
    QString rowIdField;
    // Holds settings that a new database is made with (office hours, home region): a copy
    // of a whole database replaces them.
    bool settings = false;

    int fieldIndex(const QString &fieldName) const;        // case-insensitive; -1 if none
    const IndexDef *index(const QString &indexName) const; // case-insensitive
};

// SQL text for a field's storage column and for its key (sort) column; identifiers are always
// quoted and come from the schema, never from outside input.
QString quoteIdentifier(const QString &name);
// Numeric fields may be blank (NULL); their key column is a generated column that sorts blanks
// first, so keyset comparisons over rows stay total.
QString keyColumnName(const FieldDef &field);
bool fieldHasKeyColumn(const FieldDef &field);
// A field's storage column as CREATE TABLE and ALTER TABLE ADD COLUMN take it, and its key
// column (fields with one only).
QString columnDefinition(const TableSchema &schema, const FieldDef &field,
                         const DatabaseBackend &backend);
QString keyColumnDefinition(const FieldDef &field, const DatabaseBackend &backend);
// CREATE TABLE and CREATE INDEX statements for a fresh database: the table first.
QStringList createStatements(const TableSchema &schema, const DatabaseBackend &backend);
QString sqlIndexName(const TableSchema &schema, const IndexDef &index);
