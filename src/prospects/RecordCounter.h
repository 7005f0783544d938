#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>

class Database;

// The number of a table's visible records, counted once and kept until the records, the
// visible set or the data (here or in another running copy) change. A large table is counted
// in the background on a connection of its own.
class RecordCounter final : public QObject {
    Q_OBJECT
public:
    // What a count depends on: the visible set and every change to the data.
    struct Key {
        QString where;
        QVariantList binds;
        quint64 generation = 0;
        qint64 dataVersion = 0;
        bool operator==(const Key &o) const {
            return where == o.where && binds == o.binds && generation == o.generation &&
                   dataVersion == o.dataVersion;
        }
    };
    // Tables with fewer rows than this are counted at once, whatever the filter.
    static constexpr qint64 SyncCountRows = 20'000;

    // `keyNow` gives the key of the table's visible set as it is now; `active`, whether a
    // late count is still wanted (the table open).
    RecordCounter(Database &db, QString sqlTable, QString rowIdColumn, std::function<Key()> keyNow,
                  std::function<bool()> active);

    std::optional<qint64> known();
    qint64 count();
    // The count at once if it is known or cheap; otherwise counted in the background and told
    // by `counted`, unless the records or visible set changed meanwhile.
    std::optional<qint64> request();

signals:
    void counted(qint64 count);

private:
    qint64 countNow(const Key &key);

    Database &m_db;
    QString m_table;
    QString m_rowIdCol;
    std::function<Key()> m_keyNow;
    std::function<bool()> m_active;
    std::optional<qint64> m_count;
    Key m_key;
    std::optional<Key> m_running; // the key of the last count sent to the background
};
