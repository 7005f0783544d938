#include "prospects/Table.h"

#include "common/Clock.h"
#include "common/DateFormats.h"
#include "prospects/Database.h"
#include "prospects/EngineError.h"
#include "prospects/FilterExpression.h"

#include <QPointer>
#include <QSqlQuery>
#include <algorithm>

namespace {

constexpr qint64 BlankKey = -9223372036854775807LL;

[[noreturn]] void conversionError(const QString &text, const QString &what) {
    throw EngineError(EngineError::Conversion,
                      QStringLiteral("'%1' is not a valid %2.").arg(text, what));
}

// Date boxes hand over "  /  /  " when empty.
bool isBlankDateText(const QString &text) {
    for (QChar c : text) {
        if (!c.isSpace() && c != '/' && c != '_')
            return false;
    }
    return true;
}

// SQLite binds a null QString as NULL; blank text fields hold the empty text instead.
QVariant text(const QString &s) {
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}

} // namespace

// ---------------------------------------------------------------------------------- Field

const FieldDef &Field::def() const {
    return m_table->fieldDef(m_index);
}

bool Field::isNull() const {
    const QVariant v = m_table->value(m_index);
    switch (def().type) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Date:
    case FieldType::Time:
        return v.toString().isEmpty();
    case FieldType::Bool:
        return false;
    default:
        return v.isNull();
    }
}

QString Field::asString() const {
    return Table::storedToText(def(), m_table->value(m_index));
}

void Field::setAsString(const QString &text) {
    m_table->setField(m_index, m_table->toStored(def(), text));
}

bool Field::asBoolean() const {
    return m_table->value(m_index).toInt() != 0;
}

void Field::setAsBoolean(bool value) {
    m_table->setField(m_index, m_table->toStored(def(), value));
}

QDate Field::asDate() const {
    return QDate::fromString(m_table->value(m_index).toString(), Qt::ISODate);
}

void Field::setAsDate(const QDate &date) {
    m_table->setField(m_index, date.isValid() ? m_table->toStored(def(), date)
                                              : m_table->toStored(def(), QString()));
}

QTime Field::asTime() const {
    return QTime::fromString(m_table->value(m_index).toString(), "HH:mm:ss");
}

void Field::setAsTime(const QTime &time) {
    m_table->setField(m_index, time.isValid() ? m_table->toStored(def(), time)
                                              : m_table->toStored(def(), QString()));
}

qint64 Field::asInteger() const {
    return m_table->value(m_index).toLongLong();
}

void Field::setAsInteger(qint64 value) {
    m_table->setField(m_index, m_table->toStored(def(), value));
}

Currency Field::asCurrency() const {
    return Currency::fromCents(m_table->value(m_index).toLongLong());
}

void Field::setAsCurrency(Currency value) {
    if (def().type != FieldType::Currency)
        m_table->setField(m_index, m_table->toStored(def(), value.toString()));
    else
        m_table->setField(m_index, value.cents());
}

void Field::clear() {
    m_table->setField(m_index, m_table->toStored(def(), QString()));
}

// ---------------------------------------------------------------------------------- Table

Table::Table(Database &db, TableSchema schema, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_schema(std::move(schema)) {
    m_rowIdCol = m_schema.rowIdField.isEmpty() ? QStringLiteral("\"_rid\"")
                                               : quoteIdentifier(m_schema.rowIdField);
    QStringList cols{m_rowIdCol};
    for (const FieldDef &f : m_schema.fields)
        cols.append(quoteIdentifier(f.name));
    m_selectList = cols.join(", ");
    connect(&m_db, &Database::rolledBack, this, &Table::resync);
}

Table::~Table() {
    try {
        close();
    } catch (const std::exception &) {
        // Closing at exit ignores errors.
    }
}

void Table::ensureOpen() const {
    if (m_state == State::Inactive)
        throw EngineError(EngineError::NotOpen,
                          QStringLiteral("Cannot perform this operation on a closed dataset (%1).")
                              .arg(m_schema.name));
}

void Table::open() {
    if (isOpen())
        return;
    if (!m_db.hasTable(m_schema.sqlName))
        throw EngineError(EngineError::NoSuchTable,
                          QStringLiteral("Table does not exist. Table: %1").arg(m_schema.name));
    m_state = State::Browse;
    m_viewsDisabled = 0;
    m_rangeSql.clear();
    m_rangeBinds.clear();
    selectIndex(m_schema.indexes.first());
    first();
    notifyState();
    notifyData();
}

void Table::close() {
    if (!isOpen())
        return;
    if (m_state == State::Edit) {
        try {
            m_db.unlockRecord(m_schema.sqlName, rowId());
        } catch (const EngineError &) {
            // The lock dies with this copy.
        }
    }
    m_state = State::Inactive;
    m_window.clear();
    m_pos = -1;
    m_eof = m_bof = true;
    m_modified = false;
    notifyState();
    notifyData();
}

void Table::selectIndex(const IndexDef &index) {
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

void Table::setIndexName(const QString &name) {
    ensureOpen();
    const IndexDef *ix = m_schema.index(name);
    if (!ix)
        throw EngineError(EngineError::NoSuchIndex,
                          QStringLiteral("Index does not exist. Index: %1").arg(name));
    checkBrowseMode();
    // A range is bound to the index it was set on.
    m_rangeSql.clear();
    m_rangeBinds.clear();
    selectIndex(*ix);
    first();
    notifyData();
}

void Table::setIndexFieldNames(const QStringList &fields) {
    for (const IndexDef &ix : m_schema.indexes) {
        bool same = ix.fields.size() == fields.size();
        for (int i = 0; same && i < fields.size(); ++i)
            same = ix.fields[i].compare(fields[i], Qt::CaseInsensitive) == 0;
        if (same) {
            setIndexName(ix.name);
            return;
        }
    }
    throw EngineError(EngineError::NoSuchIndex,
                      QStringLiteral("No index for fields %1").arg(fields.join(';')));
}

// ------------------------------------------------------------------------- value conversion

QVariant Table::toStored(const FieldDef &f, const QVariant &value) const {
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = value.toString();
    switch (f.type) {
    case FieldType::Text:
        return ::text(f.size > 0 ? text.left(f.size) : text);
    case FieldType::Memo:
        return ::text(text);
    case FieldType::Bool:
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        if (isText) {
            if (text.compare("True", Qt::CaseInsensitive) == 0)
                return 1;
            if (text.compare("False", Qt::CaseInsensitive) == 0 || text.isEmpty())
                return 0;
            conversionError(text, "boolean value");
        }
        return value.toLongLong() != 0 ? 1 : 0;
    case FieldType::Date: {
        if (value.typeId() == QMetaType::QDate)
            return ::text(value.toDate().isValid() ? value.toDate().toString(Qt::ISODate)
                                                   : QString());
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date().toString(Qt::ISODate);
        if (isBlankDateText(text))
            return ::text(QString());
        QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!d.isValid())
            d = DateFormats::parseShortDate(text.trimmed(), m_db.clock().currentDateTime().date());
        if (!d.isValid())
            conversionError(text, "date");
        return d.toString(Qt::ISODate);
    }
    case FieldType::Time: {
        if (value.typeId() == QMetaType::QTime)
            return ::text(value.toTime().isValid() ? value.toTime().toString("HH:mm:ss")
                                                   : QString());
        if (text.trimmed().isEmpty() || text.trimmed() == ":")
            return ::text(QString());
        QTime t = QTime::fromString(text.trimmed(), "H:mm");
        if (!t.isValid())
            t = QTime::fromString(text.trimmed(), "H:mm:ss");
        if (!t.isValid())
            conversionError(text, "time");
        return t.toString("HH:mm:ss");
    }
    case FieldType::Integer:
    case FieldType::AutoInc: {
        if (value.isNull() || (isText && text.trimmed().isEmpty()))
            return QVariant();
        if (isText) {
            bool ok = false;
            const qint64 v = text.trimmed().toLongLong(&ok);
            if (!ok)
                conversionError(text, "integer value");
            return v;
        }
        if (value.typeId() == QMetaType::Double)
            conversionError(text, "integer value");
        return value.toLongLong();
    }
    case FieldType::Currency: {
        if (value.isNull() || (isText && text.trimmed().isEmpty()))
            return QVariant();
        if (!isText && value.typeId() != QMetaType::Double)
            return value.toLongLong() * 100; // whole units
        const std::optional<Currency> c = Currency::parse(text);
        if (!c)
            conversionError(text, "currency value");
        return c->cents();
    }
    }
    return QVariant();
}

QString Table::storedToText(const FieldDef &f, const QVariant &v) {
    switch (f.type) {
    case FieldType::Text:
    case FieldType::Memo:
        return v.toString();
    case FieldType::Bool:
        return v.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: {
        const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
        return d.isValid() ? DateFormats::formatShortDate(d) : QString();
    }
    case FieldType::Time: {
        const QTime t = QTime::fromString(v.toString(), "HH:mm:ss");
        return t.isValid() ? DateFormats::formatLongTime(t) : QString();
    }
    case FieldType::Integer:
    case FieldType::AutoInc:
        return v.isNull() ? QString() : QString::number(v.toLongLong());
    case FieldType::Currency:
        return v.isNull() ? QString() : Currency::fromCents(v.toLongLong()).toString();
    }
    return QString();
}

QVariant Table::toKey(const FieldDef &f, const QVariant &value) const {
    const QVariant stored = toStored(f, value);
    if (fieldHasKeyColumn(f) && f.name != m_schema.rowIdField && stored.isNull())
        return BlankKey;
    return stored;
}

QVariantList Table::keysFor(const QVariantList &values) const {
    if (values.size() > m_keyFields.size())
        throw EngineError(EngineError::Conversion,
                          QStringLiteral("Too many key values for index %1.")
                              .arg(m_index.name.isEmpty() ? "primary" : m_index.name));
    QVariantList out;
    for (int i = 0; i < values.size(); ++i)
        out.append(toKey(m_schema.fields[m_keyFields[i]], values[i]));
    return out;
}

// --------------------------------------------------------------------------------- fetching

QString Table::placeholders(int count) const {
    QStringList p;
    for (int i = 0; i < count; ++i)
        p.append("?");
    return "(" + p.join(", ") + ")";
}

QString Table::rowTuple(int count) const {
    QStringList cols = m_keyCols.mid(0, count);
    if (count > m_keyCols.size())
        cols.append(m_rowIdCol);
    return "(" + cols.join(", ") + ")";
}

QString Table::visibleWhere(const QString &extra) const {
    QStringList parts;
    if (!m_rangeSql.isEmpty())
        parts.append(m_rangeSql);
    if (m_filtered && !m_filterSql.isEmpty())
        parts.append(m_filterSql);
    if (!extra.isEmpty())
        parts.append(extra);
    return parts.isEmpty() ? QString() : " WHERE " + parts.join(" AND ");
}

QVariantList Table::visibleBinds(const QVariantList &extra) const {
    QVariantList b = m_rangeBinds;
    if (m_filtered && !m_filterSql.isEmpty())
        b.append(m_filterBinds);
    b.append(extra);
    return b;
}

QString Table::orderBy(bool descending) const {
    QStringList order;
    for (const QString &k : m_keyCols)
        order.append(descending ? k + " DESC" : k);
    order.append(descending ? m_rowIdCol + " DESC" : m_rowIdCol);
    return " ORDER BY " + order.join(", ");
}

// SQLite answers a filter on an indexed field by reading every match through that index and
// sorting them: on a million records a page takes a tenth of a second. A page in index order
// is usually found among the first records of that order, so they are tried first; only a
// filter that leaves few of them visible falls back to the planner's own way.
std::optional<std::vector<Table::Row>> Table::probeFetch(const QString &cond,
                                                         const QVariantList &binds, bool descending,
                                                         int skip, int limit) {
    if (!m_filtered || m_filterSql.isEmpty() || skip + limit > ProbeRows / 4)
        return std::nullopt;
    if (m_index.fields.size() == 1 && m_index.fields.first() == m_schema.rowIdField)
        return std::nullopt; // no index of its own to name
    QStringList parts;
    if (!m_rangeSql.isEmpty())
        parts.append(m_rangeSql);
    if (!cond.isEmpty())
        parts.append(cond);
    const QString table = quoteIdentifier(m_schema.sqlName);
    QSqlQuery &probe = m_db.prepared(
        "SELECT " + m_rowIdCol + ", CASE WHEN " + m_filterSql + " THEN 1 ELSE 0 END FROM " + table +
        " INDEXED BY " + sqlIndexName(m_schema, m_index) +
        (parts.isEmpty() ? QString() : " WHERE " + parts.join(" AND ")) + orderBy(descending) +
        " LIMIT " + QString::number(ProbeRows));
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
    while (ids.size() < limit && probe.next()) {
        ++scanned;
        if (probe.value(1).toInt() != 0 && ++visible > skip)
            ids.append(QString::number(probe.value(0).toLongLong()));
    }
    probe.finish();
    if (ids.size() < limit && scanned == ProbeRows)
        return std::nullopt; // the page may lie further on
    if (ids.isEmpty())
        return std::vector<Row>();
    QSqlQuery &q = m_db.prepared("SELECT " + m_selectList + (m_keyCols.isEmpty() ? "" : ", ") +
                                 m_keyCols.join(", ") + " FROM " + table + " WHERE " + m_rowIdCol +
                                 " IN (SELECT value FROM json_each(?))" + orderBy(descending));
    q.bindValue(0, "[" + ids.join(',') + "]");
    if (!q.exec())
        m_db.fail(q);
    return readRows(q);
}

// The rows a select of the select list and the index keys gives, in its order.
std::vector<Table::Row> Table::readRows(QSqlQuery &q) const {
    std::vector<Row> rows;
    const int n = fieldCount();
    while (q.next()) {
        Row r;
        r.rowId = q.value(0).toLongLong();
        r.values.reserve(n);
        for (int c = 0; c < n; ++c)
            r.values.append(q.value(1 + c));
        for (int c = 0; c < m_keyCols.size(); ++c)
            r.keys.append(q.value(1 + n + c));
        rows.push_back(std::move(r));
    }
    q.finish();
    return rows;
}

std::vector<Table::Row> Table::fetch(const QString &cond, const QVariantList &binds,
                                     bool descending, int limit, bool visibleOnly) {
    if (visibleOnly) {
        if (std::optional<std::vector<Row>> rows = probeFetch(cond, binds, descending, 0, limit))
            return std::move(*rows);
    }
    const QString where =
        visibleOnly ? visibleWhere(cond) : (cond.isEmpty() ? "" : " WHERE " + cond);
    const QString sql = "SELECT " + m_selectList + (m_keyCols.isEmpty() ? "" : ", ") +
                        m_keyCols.join(", ") + " FROM " + quoteIdentifier(m_schema.sqlName) +
                        where + orderBy(descending) + " LIMIT ?";
    QSqlQuery &q = m_db.prepared(sql);
    const QVariantList all = visibleOnly ? visibleBinds(binds) : binds;
    int i = 0;
    for (const QVariant &v : all)
        q.bindValue(i++, v);
    q.bindValue(i, limit);
    if (!q.exec())
        m_db.fail(q);
    return readRows(q);
}

std::optional<Table::Row> Table::rowById(qint64 id, bool visibleOnly) {
    std::vector<Row> rows = fetch(m_rowIdCol + " = ?", {id}, false, 1, visibleOnly);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

void Table::placeOn(std::vector<Row> rows, int pos) {
    m_window = std::move(rows);
    m_pos = m_window.empty() ? -1 : pos;
    m_generation = m_db.generation(m_schema.sqlName);
}

void Table::moved() {
    notifyCurrent();
    if (m_afterScroll)
        m_afterScroll(*this);
}

// -------------------------------------------------------------------------------- navigation

void Table::checkBrowseMode() {
    ensureOpen();
    if (m_state == State::Edit || m_state == State::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

void Table::first() {
    checkBrowseMode();
    placeOn(fetch(QString(), {}, false, WindowRows), 0);
    m_bof = true;
    m_eof = m_pos < 0;
    moved();
}

void Table::last() {
    checkBrowseMode();
    std::vector<Row> rows = fetch(QString(), {}, true, WindowRows);
    std::reverse(rows.begin(), rows.end());
    const int pos = int(rows.size()) - 1;
    placeOn(std::move(rows), pos);
    m_eof = true;
    m_bof = m_pos < 0;
    moved();
}

void Table::next() {
    checkBrowseMode();
    if (m_pos < 0) {
        m_eof = true;
        return;
    }
    const bool fresh = m_generation == m_db.generation(m_schema.sqlName);
    if (fresh && m_pos + 1 < int(m_window.size())) {
        ++m_pos;
    } else {
        const Row cur = m_window[m_pos];
        QVariantList binds = cur.keys;
        binds.append(cur.rowId);
        std::vector<Row> rows =
            fetch(rowTuple(int(m_keyCols.size()) + 1) + " > " + placeholders(int(binds.size())),
                  binds, false, WindowRows);
        if (rows.empty()) {
            m_eof = true;
            return;
        }
        rows.insert(rows.begin(), cur);
        placeOn(std::move(rows), 1);
    }
    m_bof = false;
    m_eof = false;
    moved();
}

void Table::prior() {
    checkBrowseMode();
    if (m_pos < 0) {
        m_bof = true;
        return;
    }
    const bool fresh = m_generation == m_db.generation(m_schema.sqlName);
    if (fresh && m_pos > 0) {
        --m_pos;
    } else {
        const Row cur = m_window[m_pos];
        QVariantList binds = cur.keys;
        binds.append(cur.rowId);
        std::vector<Row> rows =
            fetch(rowTuple(int(m_keyCols.size()) + 1) + " < " + placeholders(int(binds.size())),
                  binds, true, WindowRows);
        if (rows.empty()) {
            m_bof = true;
            return;
        }
        std::reverse(rows.begin(), rows.end());
        rows.push_back(cur);
        const int pos = int(rows.size()) - 2;
        placeOn(std::move(rows), pos);
    }
    m_bof = false;
    m_eof = false;
    moved();
}

bool Table::findKey(const QVariantList &values) {
    checkBrowseMode();
    const QVariantList keys = keysFor(values);
    QStringList conds;
    for (int i = 0; i < keys.size(); ++i)
        conds.append(m_keyCols[i] + " = ?");
    std::vector<Row> rows = fetch(conds.join(" AND "), keys, false, 1);
    if (rows.empty())
        return false;
    placeOn(std::move(rows), 0);
    m_bof = m_eof = false;
    moved();
    return true;
}

void Table::findNearest(const QVariantList &values, bool ignoreCase) {
    checkBrowseMode();
    const QVariantList keys = keysFor(values);
    if (keys.isEmpty()) {
        first();
        return;
    }
    QString tuple = rowTuple(int(keys.size()));
    if (ignoreCase) {
        QStringList cols;
        for (int i = 0; i < keys.size(); ++i) {
            const FieldType type = m_schema.fields[m_keyFields[i]].type;
            cols.append(type == FieldType::Text || type == FieldType::Memo
                            ? m_keyCols[i] + " COLLATE NOCASE"
                            : m_keyCols[i]);
        }
        tuple = "(" + cols.join(", ") + ")";
    }
    std::vector<Row> rows = fetch(tuple + " >= " + placeholders(int(keys.size())), keys, false,
                                  1); // a search lands on one row; the next move reads on
    if (rows.empty()) {
        last();
        return;
    }
    placeOn(std::move(rows), 0);
    m_bof = m_eof = false;
    moved();
}

void Table::setRange(const QVariantList &start, const QVariantList &end) {
    checkBrowseMode();
    const QVariantList lo = keysFor(start);
    const QVariantList hi = keysFor(end);
    QStringList parts;
    if (!lo.isEmpty())
        parts.append(rowTuple(int(lo.size())) + " >= " + placeholders(int(lo.size())));
    if (!hi.isEmpty())
        parts.append(rowTuple(int(hi.size())) + " <= " + placeholders(int(hi.size())));
    m_rangeSql = parts.join(" AND ");
    m_rangeBinds = lo + hi;
    first();
    notifyData();
}

void Table::cancelRange() {
    checkBrowseMode();
    m_rangeSql.clear();
    m_rangeBinds.clear();
    first();
    notifyData();
}

void Table::setFilter(const QString &expression) {
    ensureOpen();
    if (m_filtered) {
        FilterExpression fx;
        if (!expression.trimmed().isEmpty())
            fx = FilterExpression::parse(expression, m_schema);
        checkBrowseMode();
        m_filterText = expression;
        m_filterSql = fx.sql;
        m_filterBinds = fx.binds;
        first();
        notifyData();
    } else {
        m_filterText = expression;
    }
}

void Table::setFiltered(bool on) {
    ensureOpen();
    FilterExpression fx;
    if (on && !m_filterText.trimmed().isEmpty())
        fx = FilterExpression::parse(m_filterText, m_schema);
    checkBrowseMode();
    m_filtered = on;
    m_filterSql = fx.sql;
    m_filterBinds = fx.binds;
    first();
    notifyData();
}

bool Table::locate(const QStringList &fields, const QVariantList &values) {
    checkBrowseMode();
    if (fields.size() != values.size())
        throw EngineError(EngineError::Conversion, "Locate needs one value per field.");
    QStringList conds;
    QVariantList binds;
    for (int i = 0; i < fields.size(); ++i) {
        const int fi = m_schema.fieldIndex(fields[i]);
        if (fi < 0)
            throw EngineError(EngineError::NoSuchField,
                              QStringLiteral("Field '%1' not found.").arg(fields[i]));
        const QVariant v = toStored(fieldDef(fi), values[i]);
        if (v.isNull()) {
            conds.append(quoteIdentifier(fieldDef(fi).name) + " IS NULL");
        } else {
            conds.append(quoteIdentifier(fieldDef(fi).name) + " = ?");
            binds.append(v);
        }
    }
    std::vector<Row> rows = fetch(conds.join(" AND "), binds, false, 1);
    if (rows.empty())
        return false;
    placeOn(std::move(rows), 0);
    m_bof = m_eof = false;
    moved();
    return true;
}

void Table::refresh() {
    checkBrowseMode();
    resync();
}

void Table::resync() {
    if (m_state != State::Browse)
        return;
    try {
        if (m_pos >= 0) {
            const Row cur = m_window[m_pos];
            if (std::optional<Row> r = rowById(cur.rowId, true)) {
                placeOn({*r}, 0);
            } else {
                QVariantList binds = cur.keys;
                binds.append(cur.rowId);
                std::vector<Row> rows = fetch(rowTuple(int(m_keyCols.size()) + 1) + " > " +
                                                  placeholders(int(binds.size())),
                                              binds, false, 1);
                if (rows.empty())
                    rows = fetch(QString(), {}, true, 1);
                placeOn(std::move(rows), 0);
            }
        } else {
            placeOn(fetch(QString(), {}, false, WindowRows), 0);
        }
        m_eof = m_bof = m_pos < 0;
    } catch (const EngineError &) {
        placeOn({}, 0);
    }
    notifyData();
}

// -------------------------------------------------------------------------------- editing

void Table::edit() {
    ensureOpen();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_pos < 0) {
        insert();
        return;
    }
    if (m_beforeEdit)
        m_beforeEdit(*this);
    const qint64 id = m_window[m_pos].rowId;
    m_db.lockRecord(m_schema.sqlName, id);
    std::optional<Row> fresh;
    try {
        fresh = rowById(id, false);
    } catch (...) {
        m_db.unlockRecord(m_schema.sqlName, id);
        throw;
    }
    if (!fresh) {
        m_db.unlockRecord(m_schema.sqlName, id);
        throw EngineError(EngineError::RecordDeleted, "Record/key deleted.");
    }
    m_window[m_pos] = *fresh;
    m_buffer = fresh->values;
    m_state = State::Edit;
    m_modified = false;
    notifyState();
}

void Table::insert() {
    checkBrowseMode();
    if (m_beforeInsert)
        m_beforeInsert(*this);
    m_buffer.clear();
    for (const FieldDef &f : m_schema.fields) {
        switch (f.type) {
        case FieldType::Bool:
            m_buffer.append(0);
            break;
        case FieldType::Integer:
        case FieldType::Currency:
        case FieldType::AutoInc:
            m_buffer.append(QVariant());
            break;
        default:
            m_buffer.append(::text(QString()));
            break;
        }
    }
    m_state = State::Insert;
    try {
        if (m_onNewRecord)
            m_onNewRecord(*this);
    } catch (...) {
        m_state = State::Browse;
        m_buffer.clear();
        throw;
    }
    m_modified = false;
    notifyState();
    notifyCurrent();
    if (m_afterScroll)
        m_afterScroll(*this);
}

void Table::post() {
    ensureOpen();
    if (m_state != State::Edit && m_state != State::Insert)
        throw EngineError(EngineError::NotEditing, "Dataset not in edit or insert mode.");
    qint64 id = 0;
    {
        // Whatever the before-post handler writes commits or fails together with the post.
        Database::Transaction tx(m_db);
        if (m_beforePost)
            m_beforePost(*this);
        QStringList cols;
        QVariantList binds;
        for (int i = 0; i < fieldCount(); ++i) {
            const FieldDef &f = fieldDef(i);
            if (f.type == FieldType::AutoInc)
                continue;
            cols.append(quoteIdentifier(f.name));
            binds.append(m_buffer[i]);
        }
        const QString table = quoteIdentifier(m_schema.sqlName);
        if (m_state == State::Edit) {
            id = m_window[m_pos].rowId;
            if (m_db.isLockedByOther(m_schema.sqlName, id))
                throw EngineError(EngineError::RecordLocked, "Record locked by another user.");
            QSqlQuery &q = m_db.prepared("UPDATE " + table + " SET " + cols.join(" = ?, ") +
                                         " = ? WHERE " + m_rowIdCol + " = ?");
            int b = 0;
            for (const QVariant &v : binds)
                q.bindValue(b++, v);
            q.bindValue(b, id);
            if (!q.exec())
                m_db.fail(q);
            const int affected = q.numRowsAffected();
            q.finish();
            if (affected == 0)
                throw EngineError(EngineError::RecordDeleted, "Record/key deleted.");
            m_db.unlockRecord(m_schema.sqlName, id);
            if (const FieldDef *rf = rowIdFieldDef())
                id = m_buffer[m_schema.fieldIndex(rf->name)].toLongLong();
        } else {
            QSqlQuery &q = m_db.prepared("INSERT INTO " + table + " (" + cols.join(", ") +
                                         ") VALUES " + placeholders(int(cols.size())));
            int b = 0;
            for (const QVariant &v : binds)
                q.bindValue(b++, v);
            if (!q.exec())
                m_db.fail(q);
            id = q.lastInsertId().toLongLong();
            q.finish();
        }
        m_db.touch(m_schema.sqlName);
        tx.commit();
    }
    m_state = State::Browse;
    m_modified = false;
    // The record is as written: reading it back cost a third of an import's time.
    std::vector<Row> rows;
    rows.push_back(postedRow(id));
    m_buffer.clear();
    placeOn(std::move(rows), 0);
    m_eof = m_bof = false;
    notifyState();
    notifyData();
    if (m_afterPost)
        m_afterPost(*this);
}

Table::Row Table::postedRow(qint64 id) const {
    Row r;
    r.rowId = id;
    r.values.reserve(fieldCount());
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef &f = fieldDef(i);
        const QVariant &v = m_buffer[i];
        switch (f.type) {
        case FieldType::AutoInc:
            r.values.append(id);
            break;
        case FieldType::Bool:
            r.values.append(qint64(v.toLongLong() != 0 ? 1 : 0));
            break;
        case FieldType::Integer:
        case FieldType::Currency:
            r.values.append(v.isNull() ? QVariant() : QVariant(v.toLongLong()));
            break;
        default:
            r.values.append(::text(v.toString()));
            break;
        }
    }
    for (int k = 0; k < m_keyFields.size(); ++k) {
        const FieldDef &f = fieldDef(m_keyFields[k]);
        const QVariant &v = r.values[m_keyFields[k]];
        if (fieldHasKeyColumn(f) && f.name != m_schema.rowIdField && v.isNull())
            r.keys.append(BlankKey);
        else
            r.keys.append(v);
    }
    return r;
}

const FieldDef *Table::rowIdFieldDef() const {
    if (m_schema.rowIdField.isEmpty())
        return nullptr;
    const int i = m_schema.fieldIndex(m_schema.rowIdField);
    return i >= 0 && m_schema.fields[i].type != FieldType::AutoInc ? &m_schema.fields[i] : nullptr;
}

void Table::cancel() {
    ensureOpen();
    if (m_state == State::Browse)
        return;
    const bool wasEdit = m_state == State::Edit;
    m_state = State::Browse;
    m_modified = false;
    m_buffer.clear();
    if (wasEdit && m_pos >= 0) {
        const qint64 id = m_window[m_pos].rowId;
        m_db.unlockRecord(m_schema.sqlName, id);
        if (std::optional<Row> r = rowById(id, false))
            m_window[m_pos] = *r;
    }
    notifyState();
    notifyCurrent();
}

void Table::deleteRecord() {
    ensureOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_pos < 0)
        throw EngineError(EngineError::EmptyTable,
                          "Cannot perform this operation on an empty dataset.");
    if (m_beforeDelete)
        m_beforeDelete(*this);
    const Row cur = m_window[m_pos];
    {
        Database::Transaction tx(m_db);
        m_db.lockRecord(m_schema.sqlName, cur.rowId);
        m_db.exec("DELETE FROM " + quoteIdentifier(m_schema.sqlName) + " WHERE " + m_rowIdCol +
                      " = ?",
                  {cur.rowId});
        m_db.unlockRecord(m_schema.sqlName, cur.rowId);
        m_db.touch(m_schema.sqlName);
        tx.commit();
    }
    m_state = State::Browse;
    m_modified = false;
    m_buffer.clear();
    QVariantList binds = cur.keys;
    binds.append(cur.rowId);
    const QString tuple = rowTuple(int(m_keyCols.size()) + 1);
    std::vector<Row> rows =
        fetch(tuple + " > " + placeholders(int(binds.size())), binds, false, WindowRows);
    if (rows.empty()) {
        rows = fetch(tuple + " < " + placeholders(int(binds.size())), binds, true, 1);
        m_eof = true;
    } else {
        m_eof = false;
    }
    m_bof = rows.empty();
    if (rows.empty())
        m_eof = true;
    placeOn(std::move(rows), 0);
    notifyState();
    notifyData();
    moved();
}

Table::CountKey Table::countKey() {
    return {visibleWhere(QString()), visibleBinds({}), m_db.generation(m_schema.sqlName),
            m_db.dataVersion()};
}

qint64 Table::countNow(const CountKey &key) {
    QSqlQuery &q =
        m_db.prepared("SELECT COUNT(*) FROM " + quoteIdentifier(m_schema.sqlName) + key.where);
    int i = 0;
    for (const QVariant &v : key.binds)
        q.bindValue(i++, v);
    if (!q.exec())
        m_db.fail(q);
    const qint64 n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    m_count = n;
    m_countKey = key;
    return n;
}

std::optional<qint64> Table::knownRecordCount() {
    ensureOpen();
    if (m_count && m_countKey == countKey())
        return m_count;
    return std::nullopt;
}

qint64 Table::recordCount() {
    ensureOpen();
    const CountKey key = countKey();
    if (m_count && m_countKey == key)
        return *m_count;
    return countNow(key);
}

std::optional<qint64> Table::requestRecordCount() {
    ensureOpen();
    const CountKey key = countKey();
    if (m_count && m_countKey == key)
        return m_count;
    // The worker sees only committed rows; and a small table counts faster than a thread starts.
    bool cheap = m_db.inTransaction();
    if (!cheap) {
        QSqlQuery &q = m_db.prepared("SELECT max(" + m_rowIdCol + ") FROM " +
                                     quoteIdentifier(m_schema.sqlName));
        if (!q.exec())
            m_db.fail(q);
        cheap = !q.next() || q.value(0).toLongLong() < SyncCountRows;
        q.finish();
    }
    if (cheap)
        return countNow(key);
    if (m_countRunning && *m_countRunning == key)
        return std::nullopt;
    m_countRunning = key;
    m_db.countInBackground("SELECT COUNT(*) FROM " + quoteIdentifier(m_schema.sqlName) + key.where,
                           key.binds, [self = QPointer<Table>(this), key](std::optional<qint64> n) {
                               if (!self)
                                   return;
                               if (self->m_countRunning && *self->m_countRunning == key)
                                   self->m_countRunning.reset();
                               if (!n || !self->isOpen())
                                   return;
                               // Anything changed since the request, here or elsewhere, makes the
                               // count stale; for the same records in view it is counted again,
                               // and a count taken there and then is told like a late one.
                               const CountKey now = self->countKey();
                               if (!(now == key)) {
                                   if (now.where != key.where || now.binds != key.binds)
                                       return;
                                   n = self->requestRecordCount();
                                   if (!n)
                                       return;
                               } else {
                                   self->m_count = n;
                                   self->m_countKey = key;
                               }
                               if (!self->viewsDisabled())
                                   emit self->recordCountKnown(*n);
                           });
    return std::nullopt;
}

Table::Bookmark Table::bookmark() const {
    if (m_pos < 0 || m_state == State::Insert)
        return {};
    return {m_window[m_pos].rowId, true};
}

void Table::gotoBookmark(const Bookmark &mark) {
    if (mark.isEmpty())
        return;
    checkBrowseMode();
    std::optional<Row> r = rowById(mark.rowId, true);
    if (!r)
        throw EngineError(EngineError::RecordNotFound, "Record not found.");
    placeOn({*r}, 0);
    m_bof = m_eof = false;
    moved();
}

void Table::enableViews() {
    if (m_viewsDisabled == 0)
        return;
    if (--m_viewsDisabled == 0) {
        notifyState();
        notifyData();
    }
}

Field Table::field(const QString &name) {
    const int i = m_schema.fieldIndex(name);
    if (i < 0)
        throw EngineError(EngineError::NoSuchField,
                          QStringLiteral("Field '%1' not found.").arg(name));
    return Field(this, i);
}

QVariant Table::value(int index) const {
    if (index < 0 || index >= fieldCount())
        return QVariant();
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(index);
    if (m_pos < 0) {
        switch (m_schema.fields[index].type) {
        case FieldType::Bool:
            return 0;
        case FieldType::Integer:
        case FieldType::Currency:
        case FieldType::AutoInc:
            return QVariant();
        default:
            return QString();
        }
    }
    return m_window[m_pos].values.value(index);
}

qint64 Table::rowId() const {
    return m_pos >= 0 && m_state != State::Insert ? m_window[m_pos].rowId : 0;
}

void Table::setField(int index, const QVariant &stored) {
    ensureOpen();
    if (m_state != State::Edit && m_state != State::Insert)
        throw EngineError(EngineError::NotEditing, "Dataset not in edit or insert mode.");
    if (fieldDef(index).type == FieldType::AutoInc)
        throw EngineError(
            EngineError::ReadOnlyField,
            QStringLiteral("Field '%1' cannot be modified.").arg(fieldDef(index).name));
    m_buffer[index] = stored;
    m_modified = true;
    if (!viewsDisabled())
        emit fieldChanged(index);
    if (const auto it = m_fieldHandlers.constFind(index); it != m_fieldHandlers.constEnd())
        it.value()(Field(this, index));
}

void Table::setFieldChangeHandler(const QString &fieldName, FieldHandler handler) {
    const int i = m_schema.fieldIndex(fieldName);
    if (i < 0)
        throw EngineError(EngineError::NoSuchField,
                          QStringLiteral("Field '%1' not found.").arg(fieldName));
    m_fieldHandlers.insert(i, std::move(handler));
}

void Table::saveChanges() {
    // Each post commits its own transaction with a synced write-ahead log, so posted changes
    // are on disk already; inside an enclosing post they commit with it.
}

QList<QVariantList> Table::rowsAt(qint64 offset, int count) {
    ensureOpen();
    if (offset + count <= ProbeRows / 4) {
        if (std::optional<std::vector<Row>> rows =
                probeFetch(QString(), {}, false, int(offset), count)) {
            QList<QVariantList> out;
            for (Row &r : *rows)
                out.append(std::move(r.values));
            return out;
        }
    }
    QStringList order = m_keyCols;
    order.append(m_rowIdCol);
    QSqlQuery &q = m_db.prepared("SELECT " + m_selectList + " FROM " +
                                 quoteIdentifier(m_schema.sqlName) + visibleWhere(QString()) +
                                 " ORDER BY " + order.join(", ") + " LIMIT ? OFFSET ?");
    int i = 0;
    for (const QVariant &v : visibleBinds({}))
        q.bindValue(i++, v);
    q.bindValue(i++, count);
    q.bindValue(i, offset);
    if (!q.exec())
        m_db.fail(q);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList r;
        for (int c = 0; c < fieldCount(); ++c)
            r.append(q.value(1 + c));
        out.append(r);
    }
    q.finish();
    return out;
}

qint64 Table::currentPosition() {
    ensureOpen();
    if (m_pos < 0)
        return -1;
    const Row &cur = m_window[m_pos];
    QVariantList binds = cur.keys;
    binds.append(cur.rowId);
    QSqlQuery &q = m_db.prepared("SELECT COUNT(*) FROM " + quoteIdentifier(m_schema.sqlName) +
                                 visibleWhere(rowTuple(int(m_keyCols.size()) + 1) + " < " +
                                              placeholders(int(binds.size()))));
    int i = 0;
    for (const QVariant &v : visibleBinds(binds))
        q.bindValue(i++, v);
    if (!q.exec())
        m_db.fail(q);
    const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    return n;
}

void Table::moveToPosition(qint64 position) {
    checkBrowseMode();
    QStringList order = m_keyCols;
    order.append(m_rowIdCol);
    // OFFSET walks the index; grids only jump far when the user drags the scroll bar.
    QSqlQuery &q = m_db.prepared("SELECT " + m_rowIdCol + " FROM " +
                                 quoteIdentifier(m_schema.sqlName) + visibleWhere(QString()) +
                                 " ORDER BY " + order.join(", ") + " LIMIT 1 OFFSET ?");
    int i = 0;
    for (const QVariant &v : visibleBinds({}))
        q.bindValue(i++, v);
    q.bindValue(i, position);
    if (!q.exec())
        m_db.fail(q);
    const bool found = q.next();
    const qint64 id = found ? q.value(0).toLongLong() : 0;
    q.finish();
    if (!found)
        return;
    if (std::optional<Row> r = rowById(id, true)) {
        placeOn({*r}, 0);
        m_bof = m_eof = false;
        moved();
    }
}

void Table::notifyData() {
    if (!viewsDisabled())
        emit dataChanged();
}

void Table::notifyCurrent() {
    if (!viewsDisabled())
        emit currentChanged();
}

void Table::notifyState() {
    if (!viewsDisabled())
        emit stateChanged();
}
