#include "line/CallerIdentification.h"

#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "config/TerminalSettings.h"
#include "line/CallLog.h"
#include "line/LineCall.h"
#include "line/LineShared.h"
#include "line/ProspectsAccess.h"

namespace {
const QString OrSeparator = QStringLiteral(" OR ");
// After the company (No Record) in the call record, when the database did not answer in time.
const QString LookupTimedOut = QStringLiteral(" (the database did not answer in time)");
} // namespace

QString CallerIdentification::digitsOf(const QString &text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

std::optional<ProspectsAccess::Caller> CallerIdentification::find(ProspectsAccess &prospects,
                                                                  const QString &received,
                                                                  const QString &digits) const {
    if (m_call.terminal().callerIdAlgorithm == TerminalSettings::InternationalLookup) {
        const ProspectsAccess::InternationalMatch match = prospects.findByInternational(received);
        if (match.caller)
            return match.caller;
        // A record whose own number could not be read internationally is still found by the
        // digits the two have in common; an unreadable caller's number by its digits alone.
    }
    return prospects.findByTelephone(digits);
}

void CallerIdentification::automaticLookup() {
    lookup(Kind::Automatic);
}

void CallerIdentification::manualLookup() {
    lookup(Kind::Manual);
}

CallState CallerIdentification::withCaller(CallState call, const QString &callerId,
                                           const QString &company, bool queCaller,
                                           qint64 callerRow) {
    call.callerId = callerId;
    call.callerCompany = company;
    call.queCaller = queCaller;
    call.callerRow = callerRow;
    return call;
}

void CallerIdentification::lookup(Kind kind) {
    ProspectsAccess *prospects = m_call.prospects();
    // The search works on what the call had when the lookup began. Nothing in it waits, so
    // the call is the same when it takes the result, also the part found before a failing
    // step; that is taken before the failure is shown, since a message box handles events.
    QString callerId = m_call.state().callerId;
    QString company = m_call.state().callerCompany;
    bool queCaller = false;
    qint64 callerRow = 0;
    const auto take = [&] {
        m_call.change([&](const CallState &s) {
            return withCaller(s, callerId, company, queCaller, callerRow);
        });
    };
    try {
        if (prospects)
            prospects->setBookmarkToCurrent();
        if (callerId.isEmpty() || callerId == QLatin1String(" ")) {
            company = LineTexts::NoRecord;
        } else {
            const QString received = callerId;
            callerId = digitsOf(callerId);
            std::optional<ProspectsAccess::Caller> found;
            // A withheld number leaves no digit: there is nothing to search for.
            if (prospects && !callerId.isEmpty())
                found = find(*prospects, received, callerId);
            std::optional<ProspectsAccess::Nearest> nearest;
            if (!found && kind == Kind::Manual && prospects && !callerId.isEmpty())
                nearest = prospects->nearestByTelephone(callerId);
            // The lookup may have waited for the database: a new call that began meanwhile
            // (its caller data cleared or another number) takes nothing of it.
            if (m_call.state().callerId != received) {
                m_call.set(&CallState::lookupDone, true);
                return;
            }
            const bool timedOut = prospects && prospects->lastLookupTimedOut();
            if (found) {
                company = found->company;
                queCaller = found->queCaller;
                callerRow = found->row;
                prospects->showProspect(found->row);
                if (kind == Kind::Automatic && m_call.shared().bringWindowToFront())
                    m_call.popUpCaller(found->row);
            } else if (nearest) {
                company = LineTexts::NearestPrefix + nearest->atOrAfter.company + OrSeparator +
                          nearest->before.company;
                prospects->showProspect(nearest->before.row);
            } else {
                company = LineTexts::NoRecord;
            }
            const QString recordFile = m_call.callRecordFile();
            if (kind == Kind::Automatic && !recordFile.isEmpty()) {
                CallLog::appendLine(recordFile, CallLog::callRecordLine(
                                                    m_call.clock().currentDateTime(), callerId,
                                                    timedOut ? company + LookupTimedOut : company,
                                                    m_call.lineNumber()));
            }
        }
        take();
    } catch (const std::exception &error) {
        take();
        m_call.prompts().error(QString::fromUtf8(error.what()));
    }
    m_call.set(&CallState::lookupDone, true);
    if (kind == Kind::Manual)
        m_call.showStatusText(company);
    else
        m_call.processPendingEvents();
}

bool CallerIdentification::togglePopUpOnRing(bool checked, LineShared &shared,
                                             const SettingsStore &store) {
    shared.setBringWindowToFront(!checked);
    TerminalSettings::writeBringWindowToFront(store, shared.bringWindowToFront());
    return shared.bringWindowToFront();
}

bool CallerIdentification::popsUpOnNewCall(const QString &direction, const LineShared &shared) {
    return direction == QLatin1String("In") && shared.bringWindowToFront();
}
