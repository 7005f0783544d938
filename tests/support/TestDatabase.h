#pragma once

#include <QString>
#include <QTest>

// The store a test run uses: the embedded database file in the test's temporary directory, or,
// when TELVORAN_TEST_BACKEND is "postgresql", a new empty database on the PostgreSQL server
// that the test program starts for itself. The same cases run on both.
namespace TestDatabase {

bool onServer();
// The location to open: `directory`, or a new database's address. Empty, with `problem` set,
// when no server could be started; `absent` tells that PostgreSQL is not installed.
QString newLocation(const QString &directory, QString *problem, bool *absent);

} // namespace TestDatabase

// Skips a test whose server cannot run here, and fails one whose server would not start.
#define TELVORAN_REQUIRE_DATABASE(fx)                                                              \
    do {                                                                                           \
        if (!(fx).db) {                                                                            \
            if ((fx).absent)                                                                       \
                QSKIP(qPrintable((fx).problem));                                                   \
            QFAIL(qPrintable((fx).problem));                                                       \
        }                                                                                          \
    } while (false)
