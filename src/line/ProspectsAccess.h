#pragma once

#include <QString>
#include <optional>

// The prospects table as a line uses it: the PIN check and the caller lookup move the shared
// table's current record, so they switch its index and set the prospects window's bookmark.
// The data module (with the prospects window's bookmark) satisfies it. Failures are exceptions.
class ProspectsAccess {
public:
    struct Caller {
        QString company;
        bool queCaller = false;
    };

    virtual ~ProspectsAccess() = default;

    virtual QString currentIndex() = 0;
    virtual void setCurrentIndex(const QString &indexName) = 0;
    // The prospects window's bookmark: where "Get Bookmark" returns to.
    virtual void setBookmarkToCurrent() = 0;
    // Exact whole-field search of the current index for one key value; a found record becomes
    // the current record.
    virtual std::optional<Caller> findKey(const QString &value) = 0;
    // The manual caller lookup's fallback: moves to the first record whose key sorts at or
    // after `value` (the last record when none does) and returns its company.
    virtual QString moveToNearest(const QString &value) = 0;
    // Moves one record back (stays on the first record) and returns its company.
    virtual QString moveToPrior() = 0;
};

namespace ProspectIndexes {
inline const QString PinNx = QStringLiteral("PinNx");
inline const QString TelNx = QStringLiteral("TelNx");
} // namespace ProspectIndexes
