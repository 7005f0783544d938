#pragma once

#include "line/Tapi.h"

#include <QDate>
#include <QString>

// Names of received fax files: the first free number from 0001 upward in the directory.
class FaxFileNames final {
public:
    // The path of the next fax file in `directory`; throws TelephonyError when all 9999
    // numbers of the day (or of the directory) are taken.
    static QString next(const QString &directory, Tapi::FaxNaming naming, const QDate &date);
};
