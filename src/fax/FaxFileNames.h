#pragma once

#include <QDate>
#include <QString>

// Names of received fax files: the receiving date's two-digit month and day, then the first
// number from 0001 up whose file does not exist yet, then ".fax" (12210001.fax is the first
// fax of 21 December). After 9999 the number simply grows a digit (122110000.fax), so a busy
// day never loses a fax for want of a name.
namespace FaxFileNames {

inline constexpr int MaxNumber = 999999;

// "MMDD" + the number with at least four digits + ".fax". Throws std::invalid_argument for an
// invalid date or a number outside 1..MaxNumber.
QString fileName(const QDate &date, int number);

// The number in a name that fileName() would give for `date`, or 0 when the name is not one
// of that date's fax names. Letter case does not count, as on the office's shared drives.
int numberOf(const QString &fileName, const QDate &date);

// The first name that is free in `directory` as it stands now. Only a hint: another line may
// take the name a moment later; publish() is what claims a name.
QString firstFreeName(const QString &directory, const QDate &date);

// Moves the finished file `sourcePath` (which must lie in `directory`) to the first free name
// for `date` and returns the new full path. A name is claimed atomically and no existing file
// is ever replaced, so two lines finishing a fax at the same moment get different names.
// Throws FaxError when no name is left or the file cannot be moved.
QString publish(const QString &sourcePath, const QString &directory, const QDate &date);

} // namespace FaxFileNames
