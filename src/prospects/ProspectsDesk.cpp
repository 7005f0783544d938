#include "prospects/ProspectsDesk.h"

#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/UserPrompts.h"
#include "prospects/CsvExport.h"
#include "prospects/EngineError.h"
#include "prospects/TDMData.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Handlers run nested inside the calling command and may call the desk again, so a caller cannot
// assume that the tables stand where it left them.
void letPendingMessagesRun() {
    QCoreApplication::processEvents();
}

const QStringList CompanyKey{"Company", "PostalCode"};

} // namespace

ProspectsDesk::ProspectsDesk(TDMData &data, UserPrompts &prompts, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_prompts(prompts)
    , m_clock(clock) {
    m_data.setProspectsWindow(this);
    // The history shows the current company's rows from the first, not the rows some earlier
    // range left in the contact table.
    m_refreshPending = true;
    postHistoryRefresh();
}

ProspectsDesk::~ProspectsDesk() {
    m_data.setProspectsWindow(nullptr);
}

Table &ProspectsDesk::company() const {
    return m_data.TblData();
}

Table &ProspectsDesk::contact() const {
    return m_data.TblContact();
}

// Abort ends the command without a message; exceptions of other types pass through. Steps finished
// before the throw are not undone.
template <typename F> bool ProspectsDesk::guarded(F &&f) {
    try {
        f();
        return true;
    } catch (const EngineError &e) {
        m_prompts.error(e.message());
    } catch (const Abort &) {
    }
    return false;
}

// --------------------------------------------------------------------------------- search

SearchOrder ProspectsDesk::searchOrder() const {
    if (m_order < 0)
        return ProspectSearch::initialOrder();
    return ProspectSearch::orders().at(m_order);
}

void ProspectsDesk::chooseSearchOrder(int order) {
    if (order < 0 || order >= ProspectSearch::orders().size())
        return;
    // The choice is stored before the signal, so a listener that calls searchOrder() gets the new
    // order, although the table is still on the old index.
    m_order = order;
    emit searchOrderChanged();
    guarded([&] {
        company().setIndexName(ProspectSearch::orders().at(order).indexName);
        company().findNearest({QString()});
    });
    letPendingMessagesRun();
}

bool ProspectsDesk::searchFor(const QString &text) {
    const bool ok = guarded([&] {
        // People type names in lower case; "ac" finds "Acme Ltd".
        company().findNearest({text}, true);
        // Inside the guard, so an error raised by the after-scroll rule also makes the search
        // return false.
        m_data.TblDataAfterScroll(company());
    });
    letPendingMessagesRun();
    return ok;
}

// ------------------------------------------------------------------------- history refresh

void ProspectsDesk::postHistoryRefresh() {
    // Qt takes ownership of the posted event and deletes it after delivery. The call returns at
    // once, and event() does the refresh when the event loop gets there.
    QCoreApplication::postEvent(this, new QEvent(HistoryRefreshEvent));
}

bool ProspectsDesk::event(QEvent *e) {
    if (e->type() == HistoryRefreshEvent) {
        historyRefresh();
        return true;
    }
    return QObject::event(e);
}

// The same key serves as both ends of the range, which leaves just the rows with this Company and
// PostalCode. The lines after the guard run even when a table is closed or an error was shown, so
// the pending mark cannot stick. It is cleared after the signal, so directly connected listeners
// still see it set.
void ProspectsDesk::historyRefresh() {
    guarded([&] {
        if (contact().isOpen() && company().isOpen()) {
            const QVariantList key{company().field("Company").asString(),
                                   company().field("PostalCode").asString()};
            contact().setRange(key, key);
            contact().last();
        }
    });
    ++m_refreshCount;
    emit historyRefreshed();
    m_refreshPending = false;
}

// -------------------------------------------------------------------------------- bookmark

void ProspectsDesk::setBookmark() {
    // The old mark is given back first, because the assignment drops the only copy the desk has of
    // it.
    company().freeBookmark(m_bookmark);
    m_bookmark = company().bookmark();
}

void ProspectsDesk::gotoBookmark() {
    if (m_bookmark.isEmpty())
        return;
    guarded([&] { company().gotoBookmark(m_bookmark); });
}

void ProspectsDesk::releaseBookmark() {
    company().freeBookmark(m_bookmark);
}

// ------------------------------------------------------------------------------ quick view

QString ProspectsDesk::quickViewText() const {
    Table &t = company();
    auto f = [&](const char *name) { return t.field(QLatin1String(name)).asString(); };
    QStringList lines;
    QString first = f("Title");
    for (const char *name : {"FirstName", "Contact"}) {
        if (!f(name).isEmpty())
            first += u' ' + f(name);
    }
    // The person's line is added even when empty, so the first line is never the company. "Mr",
    // "Sam" and "Smith" give "Mr Sam Smith"; the fields below are left out when empty.
    lines.append(first);
    for (const char *name : {"Company", "Address1", "Address2", "City", "County", "PostalCode",
                             "Country", "Tel", "Fax", "Email"}) {
        if (!f(name).isEmpty())
            lines.append(f(name));
    }
    return lines.join(u'\n');
}

// ------------------------------------------------------------------------- lead operations

bool ProspectsDesk::deleteCompany() {
    if (company().isEmpty())
        return false;
    if (m_prompts.askYesNo(QStringLiteral("Are you sure you want to delete this record?")) !=
        UserPrompts::Answer::Yes)
        return false;
    return guarded([&] {
        // The key is copied out first, because the loop below lets events run and uses the same
        // values on each pass.
        const QString name = company().field("Company").asString();
        const QString postalCode = company().field("PostalCode").asString();
        const QVariantList key{name, postalCode};
        // The history grid shows a range of this company; the search must see every row.
        contact().cancelRange();
        // Each pass searches afresh until no row has the key. The company goes last, so an error
        // part way leaves it in place with its remaining contacts.
        while (contact().findKey(key)) {
            contact().edit();
            contact().deleteRecord();
            letPendingMessagesRun();
        }
        company().edit();
        company().deleteRecord();
    });
}

void ProspectsDesk::insertCompany() {
    guarded([&] { company().insert(); });
    letPendingMessagesRun();
}

void ProspectsDesk::cancelCompanyEdit() {
    guarded([&] { company().cancel(); });
    letPendingMessagesRun();
}

void ProspectsDesk::postCompanyEdit() {
    guarded([&] {
        if (company().state() == Table::State::Edit || company().state() == Table::State::Insert)
            company().post();
    });
    letPendingMessagesRun();
}

// An untouched edit mask such as "__/__/__" counts as blank, and so does empty text. A single
// digit is enough to make it a date: "01/__/__" is passed on to be read as one.
bool ProspectsDesk::isBlankDate(const QString &text) {
    for (QChar c : text) {
        if (!c.isSpace() && c != u'/' && c != u'_')
            return false;
    }
    return true;
}

std::optional<ProspectsDesk::Range> ProspectsDesk::setSalesPersonRange(const QString &salesPerson,
                                                                       const QString &from,
                                                                       const QString &to) {
    Range r;
    r.from = isBlankDate(from) ? QStringLiteral("01/01/90") : from;
    r.to = isBlankDate(to) ? DateFormats::formatShortDate(m_clock.currentDateTime().date()) : to;
    const bool ok = guarded([&] {
        // Read the dates first: selecting the index would drop the range in force.
        const TableSchema &schema = company().schema();
        const FieldDef &next = schema.fields[schema.fieldIndex(QStringLiteral("NextContact"))];
        // The converted value is not needed; the call is there for the error it raises on an
        // unreadable date, which leaves the guard before the index changes.
        company().toStored(next, r.from);
        company().toStored(next, r.to);
        company().setIndexName(QStringLiteral("BellingNx"));
        // Both ends name the same sales person, so only the date varies within the range. For
        // "Bob" with both dates blank it runs from Bob, 01/01/90 to Bob, today.
        company().setRange({salesPerson, r.from}, {salesPerson, r.to});
        m_data.TblDataAfterScroll(company());
        r.count = company().recordCount();
    });
    letPendingMessagesRun();
    if (!ok)
        return std::nullopt;
    return r;
}

std::optional<qint64> ProspectsDesk::locateUnattachedLeads(const QString &salesPerson) {
    qint64 count = 0;
    const bool ok = guarded([&] {
        company().setIndexName(QStringLiteral("BellingNx"));
        // An empty date at both ends narrows the index to this person's leads that have no next
        // contact.
        company().setRange({salesPerson, QString()}, {salesPerson, QString()});
        // Has a guard of its own, so an error there is shown but the count is still returned.
        historyRefresh();
        count = company().recordCount();
    });
    letPendingMessagesRun();
    if (!ok)
        return std::nullopt;
    return count;
}

void ProspectsDesk::clearLeads() {
    guarded([&] { company().cancelRange(); });
    letPendingMessagesRun();
}

void ProspectsDesk::clearSelectedMarks() {
    Table &t = company();
    BusyCursor busy(m_prompts);
    Table::Bookmark mark = t.bookmark();
    t.disableViews();
    contact().disableViews();
    // Its destructor runs on each way out of the method, before mark and the busy cursor go. The
    // move back is guarded because an exception leaving a destructor would end the program.
    struct WayOut {
        ProspectsDesk &desk;
        Table::Bookmark &mark;
        ~WayOut() {
            desk.contact().enableViews();
            desk.company().enableViews();
            desk.guarded([&] {
                try {
                    desk.company().gotoBookmark(mark);
                } catch (const EngineError &e) {
                    // Under a filter on the marks the record has left the view with its mark.
                    if (e.code() != EngineError::RecordNotFound)
                        throw;
                    desk.company().first();
                }
            });
            desk.company().freeBookmark(mark);
        }
    } wayOut{*this, mark};

    guarded([&] {
        t.first();
        while (!t.eof()) {
            // Access is checked for each record, so a refused one keeps its mark and the walk goes
            // on.
            if (m_data.CheckTableAccess(1))
                t.field("Selected").setAsBoolean(false);
            t.next();
            letPendingMessagesRun();
        }
        // The last record is posted by the move past it; make sure nothing stays in edit.
        if (t.state() == Table::State::Edit)
            t.post();
    });
}

bool ProspectsDesk::setCallBackDate(const QDate &date) {
    if (!m_data.CheckTableAccess(1))
        return false;
    // Nothing is posted here; the date waits in the edited record until postCompanyEdit() or a
    // move off the record.
    return guarded([&] { company().field("NextContact").setAsDate(date); });
}

// ---------------------------------------------------------------------------------- export

bool ProspectsDesk::exportCurrent() {
    const QString name = company().isEmpty() ? QString() : company().field("Company").asString();
    if (!CsvExport::appendCurrent(m_exportFile, company(), m_prompts))
        return false;
    const int lines = CsvExport::lineCount(m_exportFile);
    const QString file = QDir::toNativeSeparators(m_exportFile);
    emit told(lines == 1 ? tr("Exported %1 to %2 — 1 line").arg(name, file)
                         : tr("Exported %1 to %2 — %3 lines").arg(name, file).arg(lines));
    return true;
}

bool ProspectsDesk::emptyExportFile() {
    if (!CsvExport::emptyFile(m_exportFile, m_prompts))
        return false;
    emit told(tr("Emptied %1").arg(QDir::toNativeSeparators(m_exportFile)));
    return true;
}
