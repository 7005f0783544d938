/*
 * Turns a table's schema into SQL text, with names quoted and column types supplied by the
 * backend, so that one schema can serve different databases. createStatements brings the other
 * functions together: stored columns first, then a generated sort column for each numeric field
 * that needs one, then the indexes, whose keys name the sort columns. Name lookup in a schema and
 * the backend's choice of column type are here too.
 */
#include "prospects/TableSchema.h"

#include "prospects/DatabaseBackend.h"

int TableSchema::fieldIndex(const QString &fieldName) const {
    // The rules name fields as the schema spells them: the exact name is found without a
    // comparison letter by letter, which every field a record rule looks up by name paid.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name == fieldName)
            return i;
    }
    // Reached only when no name matches exactly; of names that differ in case alone, the first in
    // field order wins.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// An empty name finds the primary key. The pointer leads into the schema's own list, so it holds
// only while that list is unchanged.
const IndexDef *TableSchema::index(const QString &indexName) const {
    for (const IndexDef &ix : indexes) {
        if (ix.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &ix;
    }
    return nullptr;
}

QString quoteIdentifier(const QString &name) {
    QString q = name;
    // A quote inside a name is doubled, as SQL requires: a"b becomes "a""b".
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

// AutoInc is left out, so such a field is sorted and indexed by its own column.
bool fieldHasKeyColumn(const FieldDef &field) {
    return field.type == FieldType::Integer || field.type == FieldType::Currency;
}

QString keyColumnName(const FieldDef &field) {
    return fieldHasKeyColumn(field) ? quoteIdentifier("_k_" + field.name)
                                    : quoteIdentifier(field.name);
}

// For the table T, the primary key's index is named "T_pk" and an index ByDate "T_ByDate".
QString sqlIndexName(const TableSchema &schema, const IndexDef &index) {
    return quoteIdentifier(schema.sqlName + "_" + (index.name.isEmpty() ? "pk" : index.name));
}

QString columnDefinition(const TableSchema &schema, const FieldDef &f,
                         const DatabaseBackend &backend) {
    using Column = DatabaseBackend::Column;
    // AutoInc is tested first, so an auto-increment field that is also the row id field keeps its
    // auto-increment type.
    const Column column = f.type == FieldType::AutoInc  ? Column::AutoInc
                          : f.name == schema.rowIdField ? Column::IntegerRowId
                                                        : Column::Plain;
    return quoteIdentifier(f.name) + u' ' + backend.columnSql(f, column);
}

QString keyColumnDefinition(const FieldDef &f, const DatabaseBackend &backend) {
    return keyColumnName(f) + u' ' +
           backend.generatedColumnSql("coalesce(" + quoteIdentifier(f.name) +
                                      ", -9223372036854775807)");
}

QStringList createStatements(const TableSchema &schema, const DatabaseBackend &backend) {
    QStringList cols;
    // The empty FieldDef only fills the parameter: columnSql settles a hidden row id without
    // looking at the field.
    if (schema.rowIdField.isEmpty())
        cols.append("\"_rid\" " +
                    backend.columnSql(FieldDef{}, DatabaseBackend::Column::HiddenRowId));
    for (const FieldDef &f : schema.fields)
        cols.append(columnDefinition(schema, f, backend));
    for (const FieldDef &f : schema.fields) {
        // The row id field gets no key column, so the index keys below name its stored column. The
        // two conditions must change together, or an index would name a column that does not
        // exist.
        if (fieldHasKeyColumn(f) && f.name != schema.rowIdField)
            cols.append(keyColumnDefinition(f, backend));
    }
    QStringList out;
    out.append("CREATE TABLE IF NOT EXISTS " + quoteIdentifier(schema.sqlName) + " (" +
               cols.join(", ") + ")");
    for (const IndexDef &ix : schema.indexes) {
        if (ix.fields.size() == 1 && ix.fields.first() == schema.rowIdField)
            continue; // the row number is its own index
        QStringList keys;
        for (const QString &fn : ix.fields) {
            const int fi = schema.fieldIndex(fn);
            if (fi < 0)
                continue;
            keys.append(fn == schema.rowIdField ? quoteIdentifier(fn)
                                                : keyColumnName(schema.fields[fi]));
        }
        // All four values go into one arg call, so a percent sign followed by a digit in a name is
        // not taken for a placeholder.
        out.append(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                       .arg(ix.unique ? "UNIQUE " : "", sqlIndexName(schema, ix),
                            quoteIdentifier(schema.sqlName), keys.join(", ")));
    }
    out.append(backend.tableNoticeStatements(schema));
    return out;
}

// The column's role decides first, and only a plain column goes by its field type. Dates, times
// and memos fall to the default and are stored as text.
QString DatabaseBackend::columnSql(const FieldDef &field, Column column) const {
    const ColumnTypes types = columnTypes();
    switch (column) {
    case Column::HiddenRowId:
        return types.hiddenRowId;
    case Column::AutoInc:
        return types.autoInc;
    case Column::IntegerRowId:
        return types.integerRowId;
    case Column::Plain:
        break;
    }
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::Currency:
    case FieldType::AutoInc:
        return types.integer;
    case FieldType::Bool:
        return types.boolean;
    default:
        return types.text;
    }
}
