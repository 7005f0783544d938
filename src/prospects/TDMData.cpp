#include "prospects/TDMData.h"

#include "prospects/Database.h"
#include "prospects/HistoryRefreshTarget.h"
#include "prospects/ProspectsSchema.h"

#include <QCoreApplication>

namespace {

void letPendingMessagesRun() {
    QCoreApplication::processEvents();
}

// Inside a transaction of someone else's (an import's batch) other handlers must not run:
// whatever they posted would wait for that transaction's commit instead of going to disk.
void letPendingMessagesRun(const Table &table, int ownDepth) {
    // ownDepth is how many open transactions the caller accounts for. With 1 allowed, depth 1 lets
    // messages run, but depth 2 means that an outer batch is open and they wait.
    if (table.database().transactionDepth() <= ownDepth)
        QCoreApplication::processEvents();
}

} // namespace

TDMData::TDMData(Database &db, UserPrompts &prompts, QObject *parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_tblData(db, ProspectsSchema::company())
    , m_tblContact(db, ProspectsSchema::contact())
    , m_tblTime(db, ProspectsSchema::time())
    , m_tblDate(db, ProspectsSchema::date()) {
    m_tblData.setFieldChangeHandler("Tel", [this](Field f) { TblDataTelChange(f); });
    m_tblData.setFieldLookAhead("Tel", [this](const QStringList &numbers) {
        // An empty list ends the look-ahead, so the numbers prepared for it are dropped.
        if (numbers.isEmpty())
            m_numbersAhead.clear();
        else
            m_numbersAhead.expect(numbers, homeRegion());
    });
    m_tblData.setBeforeEdit([this](Table &t) { TblDataBeforeEdit(t); });
    m_tblData.setOnNewRecord([this](Table &t) { TblDataNewRecord(t); });
    m_tblData.setBeforePost([this](Table &t) { TblDataBeforePost(t); });
    m_tblData.setAfterPost([this](Table &t) { TblDataAfterPost(t); });
    m_tblData.setAfterScroll([this](Table &t) { TblDataAfterScroll(t); });
    m_tblContact.setOnNewRecord([this](Table &t) { TblContactNewRecord(t); });
    m_tblContact.setAfterPost([this](Table &t) { TblContactAfterPost(t); });
    m_tblTime.setBeforeInsert([this](Table &t) { TblTimeBeforeInsert(t); });
    m_tblTime.setBeforeDelete([this](Table &t) { TblTimeBeforeDelete(t); });
    m_tblTime.setAfterPost([this](Table &t) { TblTimeAfterPost(t); });
    m_tblDate.setAfterPost([this](Table &t) { TblDateAfterPost(t); });
    DMDataCreate();
}

TDMData::~TDMData() {
    // An exception leaving a destructor would end the program.
    try {
        closeTables();
    } catch (const std::exception &) {
        // Closing at exit ignores errors.
    }
}

void TDMData::openTables() {
    m_tblContact.open();
    m_tblContact.setIndexFieldNames(ProspectsSchema::contactOrder());
    m_tblData.open();
    m_tblTime.open();
    m_tblDate.open();
}

void TDMData::closeTables() {
    for (Table *t : {&m_tblContact, &m_tblData, &m_tblTime, &m_tblDate}) {
        if (t->isOpen())
            t->close();
    }
}

// Keeps the ASCII digits in order: "+49 (30) 12-3" gives "4930123". No value means there was no
// number to index, whereas an empty string means that the text held no digits.
std::optional<QString> TDMData::telIndexFor(const QString &tel) {
    if (tel.isEmpty() || tel == QLatin1String(" "))
        return std::nullopt;
    QString digits;
    for (QChar c : tel) {
        if (c >= '0' && c <= '9')
            digits.append(c);
    }
    return digits;
}

void TDMData::DMDataCreate() {
    m_prevCompany.clear();
    m_prevPostalCode.clear();
    m_keyChanged = false;
}

void TDMData::TblDataTelChange(Field tel) {
    const QString typed = tel.asString();
    if (const std::optional<QString> digits = telIndexFor(typed)) {
        m_tblData.field("TelIndex").setAsString(*digits);
        m_tblData.field("TelE164").setAsString(m_numbersAhead.e164(typed, homeRegion()));
    }
}

QString TDMData::homeRegion() {
    // Read from the database on first use and then kept, as each telephone change needs it.
    if (m_homeRegion.isEmpty())
        m_homeRegion = ProspectsSchema::officeRegion(m_tblData.database());
    return m_homeRegion;
}

void TDMData::setHomeRegion(const QString &region,
                            const ProspectsSchema::RecomputeProgress &progress) {
    ProspectsSchema::setOfficeRegion(m_tblData.database(), region, progress);
    m_homeRegion = region;
    if (m_tblData.isOpen() && m_tblData.state() == Table::State::Browse)
        m_tblData.refresh();
}

// These are the values the contact rows still carry, and rekeyContacts finds them by these once
// the fields hold something else.
void TDMData::TblDataBeforeEdit(Table &table) {
    m_prevCompany = table.field("Company").asString();
    m_prevPostalCode = table.field("PostalCode").asString();
}

// A new record starts with empty previous values; those left from an earlier edit would make its
// post move that other company's contacts.
void TDMData::TblDataNewRecord(Table &) {
    DMDataCreate();
}

void TDMData::TblDataBeforePost(Table &table) {
    const QString company = table.field("Company").asString();
    const QString postalCode = table.field("PostalCode").asString();
    m_keyChanged = company != m_prevCompany || postalCode != m_prevPostalCode;
    // The post runs in one transaction with this handler: should the company's own write fail
    // (a duplicate key above all), the re-keyed contact rows go back with it.
    if (m_keyChanged && m_tblContact.isOpen())
        rekeyContacts(company, postalCode);
    requestHistoryRefresh();
}

// Each post takes one row out of the old key, so the search is repeated until it finds none. The
// caller must have checked that the key differs: with equal keys the same row would be found
// forever.
void TDMData::rekeyContacts(const QString &company, const QString &postalCode) {
    m_tblContact.disableViews();
    try {
        static const QStringList key{QStringLiteral("Company"), QStringLiteral("PostalCode")};
        for (;;) {
            letPendingMessagesRun(m_tblContact, 1); // the company's post is ours
            if (!m_tblContact.locate(key, {m_prevCompany, m_prevPostalCode}))
                break;
            m_tblContact.edit();
            m_tblContact.field("Company").setAsString(company);
            m_tblContact.field("PostalCode").setAsString(postalCode);
            m_tblContact.post();
        }
    } catch (...) {
        // A failed post can leave the row in edit mode; it is cancelled so that the contact table
        // is usable again. Views are switched back on here as on the normal way out.
        if (m_tblContact.state() == Table::State::Edit) {
            try {
                m_tblContact.cancel();
            } catch (const EngineError &) {
                // The enclosing post rolls back; the first error is the one to report.
            }
        }
        m_tblContact.enableViews();
        throw;
    }
    m_tblContact.enableViews();
}

void TDMData::TblDataAfterPost(Table &table) {
    // Saved before messages run, so that their handlers find the record already stored.
    table.saveChanges();
    letPendingMessagesRun(table, 0);
}

void TDMData::TblDataAfterScroll(Table &) {
    requestHistoryRefresh();
}

// The flag is set before the message is posted, so a run of scrolls and posts leads to one refresh
// until the flag is cleared. Without a window nothing is asked.
void TDMData::requestHistoryRefresh() {
    if (m_window && !m_window->historyRefreshPending()) {
        m_window->setHistoryRefreshPending(true);
        m_window->postHistoryRefresh();
    }
}

// Takes the key of the company that is current now, which is what links the new contact to it.
void TDMData::TblContactNewRecord(Table &table) {
    table.field("Company").setAsString(m_tblData.field("Company").asString());
    table.field("PostalCode").setAsString(m_tblData.field("PostalCode").asString());
}

void TDMData::TblContactAfterPost(Table &table) {
    table.saveChanges();
}

// Abort stops the insert, so the seven day rows stay the fixed set.
void TDMData::TblTimeBeforeInsert(Table &) {
    throw Abort();
}

void TDMData::TblTimeBeforeDelete(Table &table) {
    const qint64 day = table.field("Index").asInteger();
    // Rows 1 to 7 are the days and cannot be deleted; a row with another index, such as 0 or 8,
    // can.
    if (day >= 1 && day <= 7)
        throw Abort();
}

void TDMData::TblTimeAfterPost(Table &table) {
    table.saveChanges();
}

void TDMData::TblDateAfterPost(Table &table) {
    table.saveChanges();
}

UserPrompts::Answer TDMData::ShowDBEConfirmError(const QString &text, const EngineError &error) {
    QString message;
    for (const EngineError::Entry &e : error.entries())
        message += ' ' + e.message;
    message += ' ' + text;
    return m_prompts.askOkCancel(message);
}

// For kind 1, true means that the company table is now in edit mode, and false that the user gave
// up. Other kinds get true without the table being touched.
bool TDMData::CheckTableAccess(int kind) {
    if (kind != 1)
        return true;
    // The destructor runs on both returns and on an exception that is not caught here, so the busy
    // state cannot outlast the call.
    struct WayOut {
        UserPrompts &prompts;
        ~WayOut() {
            prompts.setBusy(false);
            letPendingMessagesRun();
        }
    } wayOut{m_prompts};

    m_lastAttempts = 0;
    // count covers the tries since the user was last asked, m_lastAttempts all tries of this call.
    int count = 0;
    for (;;) {
        ++count;
        ++m_lastAttempts;
        try {
            m_tblData.edit();
            return true;
        } catch (const EngineError &e) {
            m_prompts.setBusy(true);
            const bool locked = e.code() == EngineError::RecordLocked;
            // A lock is retried silently up to the limit, with messages run in between, and the
            // next failure asks. Any other error asks at once.
            if (locked && count <= MaxSilentLockRetries) {
                letPendingMessagesRun();
                continue;
            }
            if (ShowDBEConfirmError(QStringLiteral("  Retry? "), e) != UserPrompts::Answer::Ok)
                return false;
            // Agreeing to wait for a lock grants a full new round of silent retries.
            if (locked)
                count = 0;
            letPendingMessagesRun();
        }
    }
}
