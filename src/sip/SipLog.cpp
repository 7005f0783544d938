#include "sip/SipLog.h"

Q_LOGGING_CATEGORY(lcSip, "telvoran.sip", QtInfoMsg)
