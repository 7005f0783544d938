#pragma once

#include <QDateTime>
#include <QString>

// The two call log files of the call-log directory: "CallRec.txt", one line per caller
// looked up, and "CallLog.txt", one line at each close of the program. Text in UTF-8, lines
// ended by CR LF, only ever appended to.
namespace CallLog {

inline constexpr auto CallRecordFileName = "CallRec.txt";
inline constexpr auto CallLogFileName = "CallLog.txt";

// The short date, one blank and the long time; the date alone at exactly midnight.
QString dateTimeText(const QDateTime &dateTime);

// Time, number, company and line number joined by "," as they are: a company with a comma
// in it gives a line of more than four fields. No line end.
QString callRecordLine(const QDateTime &dateTime, const QString &number, const QString &company,
                       int lineNumber);
// Time, one blank, the number of calls dialled. No line end.
QString closingLine(const QDateTime &dateTime, int callsDialled);

// Appends the line and CR LF to the file, creating it when missing. Throws std::runtime_error
// with a text for the user when the file cannot be opened or written.
void appendLine(const QString &filePath, const QString &line);

} // namespace CallLog
