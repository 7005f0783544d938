#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The prospects table as a line uses it. The PIN check and the caller lookup are keyed queries
// of their own: they move neither the prospects window's table nor its index. A record they
// find is then shown by the prospects window, after its bookmark was set to where it was, so
// "&Get Bookmark" returns there. The data module satisfies it. Failures are exceptions.
class ProspectsAccess {
public:
    struct Caller {
        qint64 row = 0;
        QString company;
        bool queCaller = false;
    };
    // The manual lookup's fallback: the first record whose telephone key sorts at or after the
    // number (the last record when none does), and the record before that one (the same
    // record when it is the first).
    struct Nearest {
        Caller atOrAfter;
        Caller before;
    };

    // The international lookup's answer: `parsed` false when the number is no valid telephone
    // number in the office's home region, and the lookup by digits has to do.
    struct InternationalMatch {
        bool parsed = false;
        std::optional<Caller> caller;
    };

    virtual ~ProspectsAccess() = default;

    // The record whose TelIndex is exactly `digits` (index TelNx).
    virtual std::optional<Caller> findByTelephone(const QString &digits) = 0;
    // The record whose international key (TelE164Nx) is that of `number` as received, read in
    // the office's home region. A store without that key parses nothing.
    virtual InternationalMatch findByInternational(const QString &number) {
        Q_UNUSED(number);
        return {};
    }
    // The record whose PIN is exactly `pin` (index PinNx).
    virtual std::optional<Caller> findByPin(const QString &pin) = 0;
    // Nothing when the table has no record.
    virtual std::optional<Nearest> nearestByTelephone(const QString &digits) = 0;

    // Whether the last lookup gave up because the database did not answer in time: the call
    // then goes on as for an unknown caller, and its record says why.
    virtual bool lastLookupTimedOut() const { return false; }

    // The prospects window's bookmark: where "&Get Bookmark" returns to.
    virtual void setBookmarkToCurrent() = 0;
    // The prospects window shows record `row`; nothing when its view hides that record.
    virtual void showProspect(qint64 row) = 0;
};
