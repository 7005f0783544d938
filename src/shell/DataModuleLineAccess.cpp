#include "shell/DataModuleLineAccess.h"

#include "shell/CallerLookupWorker.h"

#include "prospects/EngineError.h"
#include "prospects/InternationalNumber.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"

namespace {

// While the database server is away the lines go on answering: a lookup finds nothing (the
// caller is "No Record") and every day is open. The loss itself is told once, elsewhere.
template <typename Result, typename Lookup> Result unlessServerLost(Result lost, Lookup lookup) {
    try {
        return lookup();
    } catch (const EngineError &e) {
        // Other engine errors are real failures and go on to the caller.
        if (e.code() != EngineError::ConnectionLost)
            throw;
        return lost;
    }
}

} // namespace

DataModuleLineAccess::DataModuleLineAccess(TDMData &data, std::function<void()> setBookmark)
    : m_data(data)
    , m_setBookmark(std::move(setBookmark)) {}

DataModuleLineAccess::~DataModuleLineAccess() = default;

// Must run before either map is read. One stamp covers both maps, so they are emptied together. If
// the server is lost, a default stamp stands in, and the kept hours are dropped when it differs
// from the last one.
void DataModuleLineAccess::keepHoursFresh() {
    const Database::ChangeStamp stamp = unlessServerLost(
        Database::ChangeStamp(), [&] { return m_data.TblTime().database().changeStamp(); });
    if (stamp == m_hoursStamp)
        return;
    m_closedDates.clear();
    m_dayTimes.clear();
    m_hoursStamp = stamp;
}

bool DataModuleLineAccess::isClosedDate(const QDate &date) {
    keepHoursFresh();
    if (const auto kept = m_closedDates.find(date); kept != m_closedDates.end())
        return kept->second;
    // The answer is stored inside the lookup, after findKey has succeeded. When the server is
    // lost, "open" is returned but not kept, so the next call asks again.
    return unlessServerLost(false, [&] {
        const bool closed = m_data.TblDate().findKey({date});
        m_closedDates[date] = closed;
        return closed;
    });
}

std::optional<OfficeCalendar::DayTimes> DataModuleLineAccess::dayTimes(int weekday) {
    keepHoursFresh();
    if (const auto kept = m_dayTimes.find(weekday); kept != m_dayTimes.end())
        return kept->second;
    return unlessServerLost(std::optional<DayTimes>(), [&] {
        Table &time = m_data.TblTime();
        // A weekday without a record is kept as an empty optional, so it is not looked up again;
        // find above tells it apart from a day not yet asked for.
        std::optional<DayTimes> times;
        if (time.findKey({weekday}))
            times = DayTimes{time.field("StartDay").asTime(), time.field("StartBreak").asTime(),
                             time.field("FinishBreak").asTime(), time.field("FinishDay").asTime()};
        m_dayTimes[weekday] = times;
        return times;
    });
}

Table &DataModuleLineAccess::lookup(const QString &index) {
    if (!m_lookup) {
        m_lookup = std::make_unique<Table>(m_data.TblData().database(), ProspectsSchema::company());
        m_lookup->open();
    }
    // The index is switched only when it differs, since consecutive lookups often use the same
    // one.
    if (m_lookup->indexName().compare(index, Qt::CaseInsensitive) != 0)
        m_lookup->setIndexName(index);
    return *m_lookup;
}

// Reads the record under the lookup table's cursor, so lookup must have run and the cursor must
// stand on the wanted record.
ProspectsAccess::Caller DataModuleLineAccess::current() {
    return {m_lookup->rowId(), m_lookup->field("Company").asString(),
            m_lookup->field("QueCaller").asBoolean()};
}

std::optional<ProspectsAccess::Caller>
DataModuleLineAccess::findByTelephone(const QString &digits) {
    if (m_worker) {
        const CallerLookupWorker::Answer answer = m_worker->find(QStringLiteral("TelNx"), digits);
        m_timedOut = !answer.answered;
        return answer.caller;
    }
    return unlessServerLost(std::optional<Caller>(), [&]() -> std::optional<Caller> {
        if (!lookup(QStringLiteral("TelNx")).findKey({digits}))
            return std::nullopt;
        return current();
    });
}

ProspectsAccess::InternationalMatch
DataModuleLineAccess::findByInternational(const QString &number) {
    const QString e164 = InternationalNumber::e164(number, m_data.homeRegion());
    if (e164.isEmpty())
        return {};
    InternationalMatch match;
    match.parsed = true;
    if (m_worker) {
        const CallerLookupWorker::Answer answer = m_worker->find(QStringLiteral("TelE164Nx"), e164);
        m_timedOut = !answer.answered;
        match.caller = answer.caller;
        return match;
    }
    return unlessServerLost(match, [&] {
        if (lookup(QStringLiteral("TelE164Nx")).findKey({e164}))
            match.caller = current();
        return match;
    });
}

std::optional<ProspectsAccess::Caller> DataModuleLineAccess::findByPin(const QString &pin) {
    if (m_worker) {
        const CallerLookupWorker::Answer answer = m_worker->find(QStringLiteral("PinNx"), pin);
        m_timedOut = !answer.answered;
        return answer.caller;
    }
    return unlessServerLost(std::optional<Caller>(), [&]() -> std::optional<Caller> {
        if (!lookup(QStringLiteral("PinNx")).findKey({pin}))
            return std::nullopt;
        return current();
    });
}

std::optional<ProspectsAccess::Nearest>
DataModuleLineAccess::nearestByTelephone(const QString &digits) {
    if (m_worker) {
        const CallerLookupWorker::Answer answer = m_worker->nearest(digits);
        m_timedOut = !answer.answered;
        return answer.nearest;
    }
    return unlessServerLost(std::optional<Nearest>(), [&]() -> std::optional<Nearest> {
        Table &table = lookup(QStringLiteral("TelNx"));
        table.findNearest({digits});
        if (table.isEmpty())
            return std::nullopt;
        Nearest nearest;
        nearest.atOrAfter = current();
        table.prior();
        nearest.before = current();
        return nearest;
    });
}

void DataModuleLineAccess::setBookmarkToCurrent() {
    // Calling an empty std::function would throw, and without a prospects window there is none to
    // call.
    if (m_setBookmark)
        m_setBookmark();
}

void DataModuleLineAccess::showProspect(qint64 row) {
    try {
        // Moves the prospects window's own table, which the lookups above leave alone.
        m_data.TblData().gotoBookmark({row, true});
    } catch (const EngineError &e) {
        // A record the window's range or filter hides stays unshown; the line has its company.
        if (e.code() != EngineError::RecordNotFound && e.code() != EngineError::ConnectionLost)
            throw;
    }
}
