#pragma once

#include <QLoggingCategory>

// telvoran.sip: what the SIP accounts tell the log (registrations), beside what the lines show.
Q_DECLARE_LOGGING_CATEGORY(lcSip)
