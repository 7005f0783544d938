// The editing half of Table: the edit buffer, posts and deletes, and the record locks that
// keep two running copies from editing one record.
#include "prospects/Database.h"
#include "prospects/EngineError.h"
#include "prospects/FieldConversion.h"
#include "prospects/Table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

// Asking again while in edit or insert does nothing, and on an empty table an edit becomes an
// insert. The before-edit handler runs ahead of the lock, so an Abort from it leaves no lock
// behind.
void Table::edit() {
    ensureOpen();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_window.isEmpty()) {
        insert();
        return;
    }
    if (m_beforeEdit)
        m_beforeEdit(*this);
    const qint64 id = m_window.current().rowId;
    m_db.lockRecord(m_schema.sqlName, id);
    std::optional<KeysetRow> fresh;
    // The record is read again only once it is locked, so the buffer starts from what is stored
    // now and not from an older row in the window. If the read fails or the record is gone, the
    // lock is given back before the error leaves.
    try {
        fresh = m_window.rowById(id, false);
    } catch (...) {
        m_db.unlockRecord(m_schema.sqlName, id);
        throw;
    }
    if (!fresh) {
        m_db.unlockRecord(m_schema.sqlName, id);
        throw EngineError(EngineError::RecordDeleted, "Record/key deleted.");
    }
    // The values are copied first, because the next line moves the row away.
    m_buffer = fresh->values;
    m_window.replaceCurrent(std::move(*fresh));
    m_state = State::Edit;
    m_modified = false;
    notifyState();
}

void Table::insert() {
    checkBrowseMode();
    if (m_beforeInsert)
        m_beforeInsert(*this);
    m_buffer = m_blanks;
    // The state must be Insert before the new-record handler runs, or setField() would refuse the
    // values it sets. If the handler throws, the table returns to Browse without the new record.
    m_state = State::Insert;
    try {
        if (m_onNewRecord)
            m_onNewRecord(*this);
    } catch (...) {
        m_state = State::Browse;
        m_buffer.clear();
        throw;
    }
    // Values set by the handler do not count as typed, so checkBrowseMode() cancels a new record
    // nobody has touched.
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
        const quint64 touchesBefore = m_db.touches();
        if (m_beforePost)
            m_beforePost(*this);
        if (m_state == State::Edit) {
            id = m_window.current().rowId;
            if (const std::optional<QString> holder =
                    m_db.backend().lockHolder(m_schema.sqlName, id))
                throw EngineError::recordLocked(*holder);
            Database::Statement &s = m_db.statement(m_updateSql);
            int b = 0;
            for (int i = 0; i < fieldCount(); ++i) {
                if (fieldDef(i).type != FieldType::AutoInc)
                    s.bind(b++, m_buffer[i]);
            }
            s.bind(b, id);
            QSqlQuery &q = s.query();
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
            QByteArray given(fieldCount(), '0');
            QVariantList values;
            values.reserve(fieldCount());
            for (int i = 0; i < fieldCount(); ++i) {
                const QVariant &v = m_buffer[i];
                const QVariant &blank = m_blanks[i];
                if (fieldDef(i).type != FieldType::AutoInc &&
                    (v.isNull() != blank.isNull() || v.metaType() != blank.metaType() ||
                     v != blank)) {
                    given[i] = '1';
                    values.append(v);
                }
            }
            if (m_gathering && given.contains('1') && m_db.touches() == touchesBefore) {
                m_gathering->records.push_back({std::move(given), std::move(values)});
                ++m_gathering->gathered;
                tx.commit();
                m_state = State::Browse;
                m_modified = false;
                m_buffer.clear();
                notifyState();
                if (m_afterPost)
                    m_afterPost(*this);
                return;
            }
            if (m_gathering)
                writeGathered();
            // Nothing that can fail follows the insert in this transaction.
            id = m_db.insertRow(insertSql(given), values);
        }
        m_db.touch(m_schema.sqlName);
        tx.commit();
    }
    m_state = State::Browse;
    m_modified = false;
    // The record is as written: reading it back cost a third of an import's time.
    KeysetRow row = postedRow(id);
    m_buffer.clear();
    m_window.placeOnly(std::move(row));
    notifyState();
    notifyData();
    if (m_afterPost)
        m_afterPost(*this);
}

bool Table::canGather() const {
    return m_db.backend().insertsJsonRows();
}

void Table::writeGathered() {
    ensureOpen();
    if (!m_gathering || m_gathering->records.empty())
        return;
    // As text, read by each column's own type: a number keeps every digit.
    const auto json = [](const QVariant &v) {
        return v.isNull() ? QJsonValue() : QJsonValue(v.toString());
    };
    // Every record in one statement, whatever fields it gives: those it leaves out take the
    // blank, which is also each column's default. (A statement for each set of fields given
    // was one for every three records of a file whose titles are sometimes blank.)
    QStringList names;
    QJsonObject blank;
    for (int i = 0; i < fieldCount(); ++i) {
        if (fieldDef(i).type == FieldType::AutoInc)
            continue;
        names.append(fieldDef(i).name);
        blank.insert(fieldDef(i).name, json(m_blanks[i]));
    }
    QJsonArray rows;
    for (const Gathering::Record &record : m_gathering->records) {
        QJsonObject row;
        qsizetype c = 0;
        for (int i = 0; i < fieldCount(); ++i) {
            if (record.given[i] == '1')
                row.insert(fieldDef(i).name, json(record.values[c++]));
        }
        rows.append(row);
    }
    Database::Statement &s =
        m_db.statement(m_db.backend().insertJsonRowsSql(m_schema.sqlName, names));
    s.bind(0, QString::fromUtf8(QJsonDocument(blank).toJson(QJsonDocument::Compact)));
    s.bind(1, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    QSqlQuery &q = s.query();
    if (!q.exec())
        m_db.fail(q);
    m_gathering->written += q.numRowsAffected();
    q.finish();
    m_gathering->records.clear();
    m_db.touch(m_schema.sqlName);
}

// The result refers into the hash, so it should be used before another statement is added, which
// may move the entries.
const QString &Table::insertSql(const QByteArray &given) {
    auto it = m_insertSqls.find(given);
    if (it == m_insertSqls.end()) {
        QStringList cols;
        for (int i = 0; i < fieldCount(); ++i) {
            if (given[i] == '1')
                cols.append(m_columns[i]);
        }
        // SQL allows no empty column list, so a record with nothing but blanks uses DEFAULT
        // VALUES. The mask "0101" names the second and fourth columns with two placeholders.
        const QString values = cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                                              : " (" + cols.join(", ") + ") VALUES " +
                                                    KeysetWindow::placeholders(int(cols.size()));
        it =
            m_insertSqls.insert(given, "INSERT INTO " + quoteIdentifier(m_schema.sqlName) + values +
                                           m_db.backend().returningRowId(m_window.rowIdColumn()));
    }
    return it.value();
}

// Builds the row as a read would return it: an AutoInc field takes the new id, and the others go
// through asRead(). The keys follow from these values, so the window can place the row among those
// it has read.
KeysetRow Table::postedRow(qint64 id) const {
    KeysetRow r;
    r.rowId = id;
    r.values.reserve(fieldCount());
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef &f = fieldDef(i);
        r.values.append(f.type == FieldType::AutoInc ? QVariant(id)
                                                     : FieldConversion::asRead(f, m_buffer[i]));
    }
    r.keys.reserve(m_window.keyFields().size());
    for (int k : m_window.keyFields()) {
        const FieldDef &f = fieldDef(k);
        r.keys.append(FieldConversion::keyOf(f, r.values[k], f.name == m_schema.rowIdField));
    }
    return r;
}

// Gives null for an AutoInc id as well, since setField() refuses such a field and an edit cannot
// change it.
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
    // After an insert the window still holds the former record, which simply becomes current
    // again. After an edit the lock is released and the stored values are read again; if the
    // record is gone, the old row stays in view.
    if (wasEdit && !m_window.isEmpty()) {
        const qint64 id = m_window.current().rowId;
        m_db.unlockRecord(m_schema.sqlName, id);
        if (std::optional<KeysetRow> r = m_window.rowById(id, false))
            m_window.replaceCurrent(std::move(*r));
    }
    notifyState();
    notifyCurrent();
}

void Table::deleteRecord() {
    ensureOpen();
    // A new record is not stored yet, so deleting it only means dropping the buffer.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_window.isEmpty())
        throw EngineError(EngineError::EmptyTable,
                          "Cannot perform this operation on an empty dataset.");
    if (m_beforeDelete)
        m_beforeDelete(*this);
    // Taken after the handler, which may have moved the cursor. It is a copy because
    // afterRemoval() still needs the row once it is deleted.
    const KeysetRow cur = m_window.current();
    {
        Database::Transaction tx(m_db);
        // Taking the lock first keeps a record from being deleted while another copy is editing
        // it.
        m_db.lockRecord(m_schema.sqlName, cur.rowId);
        m_db.exec("DELETE FROM " + quoteIdentifier(m_schema.sqlName) + " WHERE " +
                      m_window.rowIdColumn() + " = ?",
                  {cur.rowId});
        m_db.unlockRecord(m_schema.sqlName, cur.rowId);
        m_db.touch(m_schema.sqlName);
        tx.commit();
    }
    m_state = State::Browse;
    m_modified = false;
    m_buffer.clear();
    m_window.afterRemoval(cur);
    notifyState();
    notifyData();
    moved();
}

// Writing the same value again also marks the record as modified and runs the handler.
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
    // The buffer already holds the new value, so the handler can read it and set other fields. A
    // handler that sets its own field is called again from here and needs a condition to stop. It
    // runs even while views are disabled.
    if (const auto it = m_fieldHandlers.constFind(index); it != m_fieldHandlers.constEnd())
        it.value()(Field(this, index));
}
