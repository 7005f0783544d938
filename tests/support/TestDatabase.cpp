/*
 * Chooses the store for a test run from an environment variable, where an unset one means the
 * embedded database.
 */
#include "support/TestDatabase.h"

#include "support/PostgresServer.h"

bool TestDatabase::onServer() {
    return qEnvironmentVariable("TELVORAN_TEST_BACKEND")
               .compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

QString TestDatabase::newLocation(const QString &directory, QString *problem, bool *absent) {
    *absent = false;
    // The embedded store needs no server, so `problem` is left untouched.
    if (!onServer())
        return directory;
    // Checked before starting a server, so that a missing installation skips the test while a
    // failed start, with `absent` still false, fails it.
    if (const QString why = PostgresServer::unavailableReason(); !why.isEmpty()) {
        *absent = true;
        *problem = why;
        return QString();
    }
    PostgresServer *server = PostgresServer::shared(problem);
    return server ? server->createDatabase(problem) : QString();
}
