#pragma once

#include "prospects/TableSchema.h"

#include <QtGlobal>

class Database;

// The four tables of the database directory, their fields, sizes, display widths and indexes.
namespace ProspectsSchema {

TableSchema company(); // Company.DB
TableSchema contact(); // Contact.DB
TableSchema time();    // Time.db
TableSchema date();    // Date.db

// Every table of the prospects database, in the order they are made and copied.
QList<TableSchema> tables();

// The key fields of Contact.DB's working order.
QStringList contactOrder();

// Creates the four tables that are missing and gives a new Time.db its seven day rows.
void create(Database &db);
// A database with none of the four tables gets them all (create); one that has any of them
// is left alone. True when the tables were made.
bool provision(Database &db);

// Adds `count` generated companies (deterministic for a seed), each with up to
// `maxContacts` dated contact rows. Large loads build Company.DB's indexes once at the end.
void addSampleProspects(Database &db, int count, quint32 seed = 1, int maxContacts = 4);

} // namespace ProspectsSchema
