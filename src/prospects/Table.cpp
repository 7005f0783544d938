#include "prospects/Table.h"

#include "common/Clock.h"
#include "prospects/Database.h"
#include "prospects/EngineError.h"
#include "prospects/FieldConversion.h"
#include "prospects/FilterExpression.h"

// ---------------------------------------------------------------------------------- Field

const FieldDef &Field::def() const {
    return m_table->fieldDef(m_index);
}

// Text, memo, date and time fields store a blank as an empty string, not as null, so they are
// tested by their text. A Bool has no blank state, and the remaining types are blank when null.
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

// The conversion runs before setField(), so text that does not fit the field's type throws and
// leaves the buffer unchanged.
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

// An invalid date takes the same way as clear(): empty text is converted to the field's blank.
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

// A Currency field holds whole cents, so 12.50 goes in as the integer 1250 without any conversion.
// Other field types get the amount as text and convert it by their own rules.
void Field::setAsCurrency(Currency value) {
    if (def().type != FieldType::Currency)
        m_table->setField(m_index, m_table->toStored(def(), value.toString()));
    else
        m_table->setField(m_index, value.cents());
}

// Clearing is an ordinary write: it needs edit or insert, marks the record as modified and runs
// the field's change handler.
void Field::clear() {
    m_table->setField(m_index, m_table->toStored(def(), QString()));
}

// ---------------------------------------------------------------------------------- Table

Table::Table(Database &db, TableSchema schema, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_schema(std::move(schema))
    , m_window(db, m_schema)
    , m_counter(
          db, m_schema.sqlName, m_window.rowIdColumn(), [this] { return countKey(); },
          [this] { return isOpen(); }) {
    // The initialisers above build m_window from m_schema and m_counter from m_window, so these
    // members must stay declared in that order in the header. m_columns and m_blanks get an entry
    // for every field, so a field index fits both; cols leaves out AutoInc fields, which are not
    // written.
    QStringList cols;
    for (const FieldDef &f : m_schema.fields) {
        m_columns.append(quoteIdentifier(f.name));
        if (f.type != FieldType::AutoInc)
            cols.append(m_columns.last());
        m_blanks.append(FieldConversion::blank(f));
    }
    const QString table = quoteIdentifier(m_schema.sqlName);
    const QString rowIdCol = m_window.rowIdColumn();
    // With columns A and B the join gives SET A = ?, B = ? and then the row id condition. post()
    // must bind its values in this same order, the id last.
    m_updateSql =
        "UPDATE " + table + " SET " + cols.join(" = ?, ") + " = ? WHERE " + rowIdCol + " = ?";
    // After a rollback or a new connection the rows in the window may no longer match the stored
    // ones, so both read them again.
    connect(&m_db, &Database::rolledBack, this, &Table::resync);
    connect(&m_db, &Database::reconnected, this, &Table::resync);
    connect(&m_db, &Database::changedElsewhere, this, &Table::changedElsewhere);
    connect(&m_counter, &RecordCounter::counted, this, [this](qint64 n) {
        if (!viewsDisabled())
            emit recordCountKnown(n);
    });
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

// Opening starts afresh: the first index of the schema, no range and views enabled, whatever was
// selected before an earlier close. A table that is already open is left as it is.
void Table::open() {
    if (isOpen())
        return;
    if (!m_db.hasTable(m_schema.sqlName))
        throw EngineError(EngineError::NoSuchTable,
                          QStringLiteral("Table does not exist. Table: %1").arg(m_schema.name));
    // The state must be Browse before first(), whose checkBrowseMode() refuses an inactive table.
    // The check for the table comes earlier, so a failed open leaves the state Inactive.
    m_state = State::Browse;
    m_viewsDisabled = 0;
    m_window.setRange(QString(), {});
    selectIndex(m_schema.indexes.first());
    first();
    notifyState();
    notifyData();
}

// Changes typed but not posted are dropped here, not saved.
void Table::close() {
    if (!isOpen())
        return;
    // The lock has to go before the window is cleared, because rowId() takes the id from the
    // window's current row.
    if (m_state == State::Edit) {
        try {
            m_db.unlockRecord(m_schema.sqlName, rowId());
        } catch (const EngineError &) {
            // The lock dies with this copy.
        }
    }
    m_state = State::Inactive;
    m_window.clear();
    m_modified = false;
    notifyState();
    notifyData();
}

void Table::selectIndex(const IndexDef &index) {
    m_window.selectIndex(index);
}

void Table::setIndexName(const QString &name) {
    ensureOpen();
    // The name is looked up before checkBrowseMode(), so an unknown index throws without posting
    // the record in edit.
    const IndexDef *ix = m_schema.index(name);
    if (!ix)
        throw EngineError(EngineError::NoSuchIndex,
                          QStringLiteral("Index does not exist. Index: %1").arg(name));
    checkBrowseMode();
    // A range is bound to the index it was set on.
    m_window.setRange(QString(), {});
    selectIndex(*ix);
    first();
    notifyData();
}

// The field lists must agree in number and order, though not in case: an index on two fields is
// not chosen when only its first is given. The change itself goes through setIndexName(), so the
// range is dropped and the cursor goes to the first record.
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

// The date is passed as a function, so the database's clock is read only if a conversion asks for
// today.
QVariant Table::toStored(const FieldDef &f, const QVariant &value) const {
    return FieldConversion::toStored(f, value,
                                     [this] { return m_db.clock().currentDateTime().date(); });
}

QString Table::storedToText(const FieldDef &field, const QVariant &stored) {
    return FieldConversion::toText(field, stored);
}

// Fewer values than key fields are allowed and stand for the leading part of the key: two values
// on a three-field index give two keys. More values than fields throw. postedRow() makes its keys
// with the same keyOf(), so both compare alike.
QVariantList Table::keysFor(const QVariantList &values) const {
    const QList<int> &keyFields = m_window.keyFields();
    if (values.size() > keyFields.size())
        throw EngineError(EngineError::Conversion,
                          QStringLiteral("Too many key values for index %1.")
                              .arg(indexName().isEmpty() ? "primary" : indexName()));
    QVariantList out;
    for (int i = 0; i < values.size(); ++i) {
        const FieldDef &f = fieldDef(keyFields[i]);
        out.append(
            FieldConversion::keyOf(f, toStored(f, values[i]), f.name == m_schema.rowIdField));
    }
    return out;
}

// The views hear of the move before the handler runs. Disabling the views silences only the
// signal; the handler still runs.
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
    m_window.toEnd(Direction::Forward);
    moved();
}

void Table::last() {
    checkBrowseMode();
    m_window.toEnd(Direction::Backward);
    moved();
}

// When step() reports no move, neither the views nor the after-scroll handler are called.
void Table::moveTo(Direction direction) {
    checkBrowseMode();
    if (m_window.step(direction))
        moved();
}

void Table::next() {
    moveTo(Direction::Forward);
}

void Table::prior() {
    moveTo(Direction::Backward);
}

void Table::landed(bool found) {
    if (found)
        moved();
}

// A pending edit is settled even if the search then finds nothing. With fewer values than key
// fields, only the leading fields have to match.
bool Table::findKey(const QVariantList &values) {
    checkBrowseMode();
    const QVariantList keys = keysFor(values);
    QStringList conds;
    for (int i = 0; i < keys.size(); ++i)
        conds.append(m_window.keyColumn(i) + " = ?");
    const bool found = m_window.seek(conds.join(" AND "), keys);
    landed(found);
    return found;
}

void Table::findNearest(const QVariantList &values, bool ignoreCase) {
    checkBrowseMode();
    const QVariantList keys = keysFor(values);
    if (keys.isEmpty()) {
        first();
        return;
    }
    // Row values compare from left to right. With the keys ('Baker', 5), the records ('Baker', 7)
    // and ('Carter', 1) qualify, but ('Baker', 3) does not.
    QString tuple = m_window.keyTuple(int(keys.size()));
    QString marks = KeysetWindow::placeholders(int(keys.size()));
    // Both sides of the comparison are wrapped alike, or a folded column would be compared with an
    // unfolded value. Fields that are not text keep the plain comparison.
    if (ignoreCase) {
        const DatabaseBackend &backend = m_db.backend();
        QStringList left, right;
        for (int i = 0; i < keys.size(); ++i) {
            const FieldType type = fieldDef(m_window.keyFields()[i]).type;
            const bool text = type == FieldType::Text || type == FieldType::Memo;
            left.append(text ? backend.caseless(m_window.keyColumn(i)) : m_window.keyColumn(i));
            right.append(text ? backend.caseless("?") : QStringLiteral("?"));
        }
        tuple = "(" + left.join(", ") + ")";
        marks = "(" + right.join(", ") + ")";
    }
    // If no record is at or after the keys, the cursor goes to the last one, and last() sends the
    // notices itself.
    if (!m_window.seek(tuple + " >= " + marks, keys)) {
        last();
        return;
    }
    moved();
}

void Table::setRange(const QVariantList &start, const QVariantList &end) {
    checkBrowseMode();
    const QVariantList lo = keysFor(start);
    const QVariantList hi = keysFor(end);
    const KeysetWindow::Condition range = KeysetWindow::rangeCondition(
        m_window.keyColumns(int(std::max(lo.size(), hi.size()))), lo, hi);
    m_window.setRange(range.sql, range.binds);
    first();
    notifyData();
}

void Table::cancelRange() {
    checkBrowseMode();
    m_window.setRange(QString(), {});
    first();
    notifyData();
}

void Table::applyFilter(const QString &sql, const QVariantList &binds) {
    m_window.setFilter(m_filtered ? sql : QString(), binds);
    first();
    notifyData();
}

void Table::setFilter(const QString &expression) {
    ensureOpen();
    if (m_filtered) {
        // Parsing comes before anything is changed, so a faulty expression throws with the old
        // filter still in force and the record in edit not yet posted.
        FilterExpression fx;
        if (!expression.trimmed().isEmpty())
            fx = FilterExpression::parse(expression, m_schema);
        checkBrowseMode();
        m_filterText = expression;
        applyFilter(fx.sql, fx.binds);
    } else {
        // While filtering is off the text is kept unparsed; an error in it shows only when
        // setFiltered(true) parses it.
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
    applyFilter(fx.sql, fx.binds);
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
        // In SQL a comparison with NULL is never true, so a null value needs its own condition and
        // takes no bind. Blank text is stored as an empty string and goes the usual way.
        if (v.isNull()) {
            conds.append(m_columns[fi] + QStringLiteral(" IS NULL"));
        } else {
            conds.append(m_columns[fi] + QStringLiteral(" = ?"));
            binds.append(v);
        }
    }
    const bool found = m_window.seek(conds.join(QStringLiteral(" AND ")), binds);
    landed(found);
    return found;
}

void Table::refresh() {
    checkBrowseMode();
    resync();
}

void Table::resync() {
    // In edit or insert the buffer is what counts, and a closed table has no rows to read.
    if (m_state != State::Browse)
        return;
    try {
        m_window.reread();
    } catch (const EngineError &e) {
        // While the server is away the rows in view stay; they are read again on reconnection.
        if (e.code() == EngineError::ConnectionLost)
            return;
        // After another engine error the table stays open but shows no rows, rather than rows it
        // could not confirm.
        m_window.clear();
    }
    notifyData();
}

// Another terminal's commit: the rows shown are read again; the cursor stays on its record
// unless that record is gone. A record in edit keeps what is typed.
void Table::changedElsewhere(const QString &sqlTable) {
    if (sqlTable == m_schema.sqlName && m_state == State::Browse && !viewsDisabled())
        resync();
}

// A count holds only while all four parts stay the same: the condition and its binds stand for the
// range and filter, the other two for the state of the records.
RecordCounter::Key Table::countKey() {
    return {m_window.visibleWhere(QString()), m_window.visibleBinds({}),
            m_db.generation(m_schema.sqlName), m_db.dataVersion()};
}

std::optional<qint64> Table::knownRecordCount() {
    ensureOpen();
    return m_counter.known();
}

qint64 Table::recordCount() {
    ensureOpen();
    return m_counter.count();
}

std::optional<qint64> Table::requestRecordCount() {
    ensureOpen();
    return m_counter.request();
}

// During an insert the window still stands on the previous record, which must not be marked in
// place of the new one.
Table::Bookmark Table::bookmark() const {
    if (m_window.isEmpty() || m_state == State::Insert)
        return {};
    return {m_window.current().rowId, true};
}

void Table::gotoBookmark(const Bookmark &mark) {
    if (mark.isEmpty())
        return;
    checkBrowseMode();
    std::optional<KeysetRow> r = m_window.rowById(mark.rowId, true);
    // The cursor has not moved yet at this point, but a pending edit has already been settled.
    if (!r)
        throw EngineError(EngineError::RecordNotFound, "Record not found.");
    m_window.placeOnly(std::move(*r));
    moved();
}

// After two disables the first enable goes from 2 to 1 and sends nothing; the second reaches 0 and
// sends the notices. An enable too many is ignored, which can happen because open() sets the count
// back to 0.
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
    // The buffer is asked before the window, since a record being inserted into an empty table has
    // values while the window has none.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(index);
    if (m_window.isEmpty())
        return FieldConversion::blank(fieldDef(index));
    return m_window.current().values.value(index);
}

qint64 Table::rowId() const {
    return !m_window.isEmpty() && m_state != State::Insert ? m_window.current().rowId : 0;
}

// An unknown field name throws in field(). Each field has one handler, and setting another
// replaces it.
void Table::setFieldChangeHandler(const QString &fieldName, FieldHandler handler) {
    m_fieldHandlers.insert(field(fieldName).index(), std::move(handler));
}

void Table::setFieldLookAhead(const QString &fieldName, FieldLookAhead handler) {
    m_lookAheads.insert(field(fieldName).index(), std::move(handler));
}

void Table::lookAhead(int fieldIndex, const QStringList &values) {
    if (const auto it = m_lookAheads.constFind(fieldIndex); it != m_lookAheads.constEnd())
        it.value()(values);
}

void Table::saveChanges() {
    // Each post commits its own transaction, so posted changes are stored already; inside an
    // enclosing post they commit with it.
}

// Unlike the moves, this does not call checkBrowseMode(), so a grid can ask for rows without
// posting the record in edit.
QList<QVariantList> Table::rowsAt(qint64 offset, int count) {
    ensureOpen();
    return m_window.rowsAt(offset, count);
}

qint64 Table::currentPosition() {
    ensureOpen();
    return m_window.currentPosition();
}

// The position is turned into an id and the id into a row by two separate reads. If either finds
// nothing, for instance because the record was deleted in between, the cursor quietly stays where
// it is.
void Table::moveToPosition(qint64 position) {
    checkBrowseMode();
    const std::optional<qint64> id = m_window.idAtPosition(position);
    if (!id)
        return;
    if (std::optional<KeysetRow> r = m_window.rowById(*id, true)) {
        m_window.placeOnly(std::move(*r));
        moved();
    }
}

// A notice that comes while views are disabled is dropped, not queued; enableViews() makes up for
// it.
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
