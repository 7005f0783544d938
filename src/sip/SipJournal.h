#pragma once

#include <QString>

// What the SIP accounts do, for the one running the attendant: each line goes to standard error
// with the journal's priority prefix ("<6>" info, "<4>" warning), so that systemd keeps it.
// Safe from any thread; never given a password or a key.
namespace SipJournal {

void info(const QString &account, const QString &text);
void warning(const QString &account, const QString &text);

} // namespace SipJournal
