#pragma once

#include "prospects/Currency.h"
#include "prospects/KeysetWindow.h"
#include "prospects/RecordCounter.h"
#include "prospects/TableSchema.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QTime>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class Database;
class QSqlQuery;
class Table;

// A handle on one field of a table's current record. Reads give blank values when there is
// no current record; writes need the table in edit or insert and cut text to the field size.
class Field final {
public:
    Field(Table *table, int index)
        : m_table(table)
        , m_index(index) {}

    const FieldDef &def() const;
    QString name() const { return def().name; }
    int index() const { return m_index; }
    bool isNull() const; // blank

    QString asString() const;
    void setAsString(const QString &text);
    bool asBoolean() const;
    void setAsBoolean(bool value);
    QDate asDate() const; // invalid when blank
    void setAsDate(const QDate &date);
    QTime asTime() const; // invalid when blank
    void setAsTime(const QTime &time);
    qint64 asInteger() const; // 0 when blank
    void setAsInteger(qint64 value);
    Currency asCurrency() const; // 0 when blank
    void setAsCurrency(Currency value);
    void clear();

private:
    Table *m_table;
    int m_index;
};

// A cursor on one keyed table, in the order of its selected index, narrowed by a range and a
// filter (KeysetWindow reads the rows around it). Posted changes of another running copy on a
// shared server refresh the rows shown without moving the cursor.
//
// Errors are EngineError; a handler that throws Abort ends its operation silently (the Abort
// passes to the caller, which drops it without a message).
class Table final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Table)
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Handler = std::function<void(Table &)>;
    using FieldHandler = std::function<void(Field)>;
    // The values a field is about to be given, in order (an import's coming lines), so that its
    // rule can work on them ahead; an empty list: no more are coming.
    using FieldLookAhead = std::function<void(const QStringList &values)>;

    // A mark of one record; an empty bookmark goes nowhere.
    struct Bookmark {
        qint64 rowId = 0;
        bool valid = false;
        bool isEmpty() const { return !valid; }
    };

    Table(Database &db, TableSchema schema, QObject *parent = nullptr);
    ~Table() override;

    const TableSchema &schema() const { return m_schema; }
    QString tableName() const { return m_schema.name; }
    Database &database() const { return m_db; }

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isModified() const { return m_modified; }

    // Empty name: the primary key. Moves to the first record of the new order.
    void setIndexName(const QString &name);
    QString indexName() const { return m_window.index().name; }
    // Selects the index whose key fields are exactly these, in order.
    void setIndexFieldNames(const QStringList &fields);
    QStringList indexFields() const { return m_window.index().fields; }

    // Key values are texts as typed (dates in the short date format, "True"/"False") or
    // values of the field's type; empty text stands for an empty field.
    bool findKey(const QVariantList &values);
    // With `ignoreCase`, text key fields are compared without regard to case; the rows keep
    // their stored order.
    void findNearest(const QVariantList &values, bool ignoreCase = false);
    void setRange(const QVariantList &start, const QVariantList &end);
    void cancelRange();
    bool hasRange() const { return m_window.hasRange(); }

    void setFilter(const QString &expression);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // Exact, case-sensitive match on the named fields; the first match in index order.
    bool locate(const QStringList &fields, const QVariantList &values);

    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_window.eof(); }
    bool bof() const { return m_window.bof(); }
    bool isEmpty() const { return m_window.isEmpty() && m_state != State::Insert; }
    // Reads the current record again and the rows around it.
    void refresh();

    void edit();
    void insert();
    void post();
    // New records gathered to be written together: a store that takes many rows in one
    // statement (DatabaseBackend::insertsJsonRows) saves a round trip for each record.
    struct Gathering {
        struct Record {
            QByteArray given; // which fields the record gives, as insertSql takes them
            QVariantList values;
        };
        std::vector<Record> records; // not yet written
        int gathered = 0;            // records handed over, written or not
        int written = 0;             // of them, written (the others' keys were taken)
    };
    bool canGather() const;
    // While gathering, a new record's post runs its rules and hands the record over instead of
    // writing it, and the table stands on no new record. A record that gives no field, or
    // whose rules wrote elsewhere (that must go back with it should its key be taken), is
    // written at once, after those gathered before it. nullptr: every post writes at once.
    void setGathering(Gathering *into) { m_gathering = into; }
    // Writes the gathered records in the open transaction, leaving out those whose key another
    // record holds.
    void writeGathered();
    void cancel();
    void deleteRecord();

    // Visible records: within the range and the filter. Counted once and kept until the
    // records, the range or the filter change, here or in another running copy.
    qint64 recordCount();
    // The count if it is known without counting.
    std::optional<qint64> knownRecordCount();
    // The count at once if it is known or cheap (a small table); otherwise it is counted in
    // the background and recordCountKnown tells it, unless the records, range or filter have
    // changed meanwhile (then whoever still wants it asks again).
    std::optional<qint64> requestRecordCount();
    // Tables with fewer rows than this are counted at once, whatever the filter.
    static constexpr qint64 SyncCountRows = RecordCounter::SyncCountRows;

    Bookmark bookmark() const;
    void gotoBookmark(const Bookmark &mark);
    void freeBookmark(Bookmark &mark) { mark = Bookmark(); }

    // Counted: views get no change notices until the last enable, which sends one.
    void disableViews() { ++m_viewsDisabled; }
    void enableViews();
    bool viewsDisabled() const { return m_viewsDisabled > 0; }

    int fieldCount() const { return int(m_schema.fields.size()); }
    Field field(const QString &name);
    Field field(int index) { return Field(this, index); }
    // The stored form of a field of the current record: QString (text, memo, ISO date,
    // HH:mm:ss time, "" when blank), int 0/1, qint64 (integer, cents; null when blank).
    QVariant value(int index) const;
    qint64 rowId() const;

    // Posted changes are committed at once; nothing is left to write.
    void saveChanges();

    // For grids: visible records in index order, `count` from `offset` (stored values).
    QList<QVariantList> rowsAt(qint64 offset, int count);
    qint64 currentPosition();
    void moveToPosition(qint64 position);

    void setFieldChangeHandler(const QString &fieldName, FieldHandler handler);
    void setFieldLookAhead(const QString &fieldName, FieldLookAhead handler);
    bool looksAhead(int fieldIndex) const { return m_lookAheads.contains(fieldIndex); }
    void lookAhead(int fieldIndex, const QStringList &values);
    void setBeforeEdit(Handler h) { m_beforeEdit = std::move(h); }
    void setOnNewRecord(Handler h) { m_onNewRecord = std::move(h); }
    void setBeforePost(Handler h) { m_beforePost = std::move(h); }
    void setAfterPost(Handler h) { m_afterPost = std::move(h); }
    void setAfterScroll(Handler h) { m_afterScroll = std::move(h); }
    void setBeforeInsert(Handler h) { m_beforeInsert = std::move(h); }
    void setBeforeDelete(Handler h) { m_beforeDelete = std::move(h); }

    // Converts a value to the stored form of `field`; throws EngineError Conversion.
    QVariant toStored(const FieldDef &field, const QVariant &value) const;
    static QString storedToText(const FieldDef &field, const QVariant &stored);

signals:
    void currentChanged();
    void dataChanged();
    void stateChanged();
    void fieldChanged(int index);
    void recordCountKnown(qint64 count);

private:
    friend class Field;
    using Direction = KeysetWindow::Direction;

    void ensureOpen() const;
    void checkBrowseMode();
    void selectIndex(const IndexDef &index);
    void applyFilter(const QString &sql, const QVariantList &binds);
    QVariantList keysFor(const QVariantList &values) const;
    KeysetRow postedRow(qint64 rowId) const; // the record in edit or insert, as now stored
    void moveTo(Direction direction);
    void landed(bool found);
    void moved();
    void setField(int index, const QVariant &stored);
    void resync();
    void changedElsewhere(const QString &sqlTable);
    void notifyData();
    void notifyCurrent();
    void notifyState();
    const FieldDef &fieldDef(int index) const { return m_schema.fields[index]; }
    const FieldDef *rowIdFieldDef() const;
    RecordCounter::Key countKey();

    Database &m_db;
    TableSchema m_schema;
    KeysetWindow m_window;
    RecordCounter m_counter;
    // The INSERT of a new record names only the fields it gives other than blank (each column's
    // default is its field's blank): an import no longer binds twenty blanks into every
    // record. One for each set of fields given, made once.
    const QString &insertSql(const QByteArray &given);
    QHash<QByteArray, QString> m_insertSqls;
    Gathering *m_gathering = nullptr;
    QStringList m_columns; // each field's column, quoted
    QVariantList m_blanks; // each field's blank, a new record's values
    QString m_updateSql;   // made once: a post's own share of an import

    State m_state = State::Inactive;
    bool m_modified = false;
    QVariantList m_buffer;

    QString m_filterText;
    bool m_filtered = false;

    int m_viewsDisabled = 0;

    QHash<int, FieldHandler> m_fieldHandlers;
    QHash<int, FieldLookAhead> m_lookAheads;
    Handler m_beforeEdit, m_onNewRecord, m_beforePost, m_afterPost, m_afterScroll, m_beforeInsert,
        m_beforeDelete;
};
