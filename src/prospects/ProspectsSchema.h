#pragma once

#include <functional>

#include "prospects/TableSchema.h"

#include <QtGlobal>

class Database;

// The four tables of the database directory, their fields, sizes, display widths and indexes.
namespace ProspectsSchema {

TableSchema company(); // Company.DB
TableSchema contact(); // Contact.DB
TableSchema time();    // Time.db
TableSchema date();    // Date.db
// The office's home region, in which national telephone numbers are read: one row.
TableSchema homeRegion();
// The calls that ended before the caller got anywhere, as every desk sees them.
TableSchema missedCalls();

// Every table of the prospects database, in the order they are made and copied.
QList<TableSchema> tables();

// The key fields of Contact.DB's working order.
QStringList contactOrder();

// Throws EngineError ("…holds tables that are not a Telvoran office database") when a table
// of ours was made by another program (it lacks our row numbers or its first field), or the
// database was set up by a newer Telvoran (its schema version row).
void check(Database &db);
// After the check: creates the tables that are missing, adds the columns an older database
// lacks, keeps the schema version row, and gives a new Time.db its seven day rows.
void create(Database &db);
// A database with none of the tables gets them all (create); one that has any of them is
// checked and left alone. One that holds only other programs' tables is refused. True when
// the tables were made.
bool provision(Database &db);

// The home region of the database's office: set from the system's locale when the database
// has none yet.
QString officeRegion(Database &db);
// Told how many of `total` companies have been read again, now and then while a long
// recompute runs.
using RecomputeProgress = std::function<void(qint64 done, qint64 total)>;
// Changes it, and reads every company's telephone number again in the new region.
void setOfficeRegion(Database &db, const QString &region, const RecomputeProgress &progress = {});
// Company.DB's international key of every record, read in `region`.
void refreshInternationalNumbers(Database &db, const QString &region,
                                 const RecomputeProgress &progress = {});

// The telephone number of generated company `n`: the first 14,000 are valid British numbers
// from the ranges kept for drama, the others only look like numbers; the draws are the
// generator's, used past those ranges.
QString sampleTelephone(int n, int areaDraw, int localDraw);

// Adds `count` generated companies (deterministic for a seed), each with up to
// `maxContacts` dated contact rows. Large loads build Company.DB's indexes once at the end.
void addSampleProspects(Database &db, int count, quint32 seed = 1, int maxContacts = 4);

} // namespace ProspectsSchema
