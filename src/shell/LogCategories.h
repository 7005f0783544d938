#pragma once

#include <QLoggingCategory>

// The attendant's log, one category per subsystem (telvoran.sip is the SIP library's own), so
// QT_LOGGING_RULES (or a grep of the journal) picks one out: "telvoran.line.info=false" quietens
// the lines' messages.
Q_DECLARE_LOGGING_CATEGORY(lcAttendant) // telvoran.attendant: start, reload, end
Q_DECLARE_LOGGING_CATEGORY(lcLine)      // telvoran.line: the lines' messages
Q_DECLARE_LOGGING_CATEGORY(lcDb)        // telvoran.db: settings, aliases and the database
Q_DECLARE_LOGGING_CATEGORY(lcMail)      // telvoran.mail: the outbox and its deliveries
Q_DECLARE_LOGGING_CATEGORY(lcNet)       // telvoran.net: the terminal network

namespace LogCategories {
// Every message of the process goes to standard error as one line, "<priority>category: text",
// with the journal's priority prefix, which systemd reads off a service's standard error.
void installJournalHandler();
} // namespace LogCategories
