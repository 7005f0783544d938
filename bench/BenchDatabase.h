#pragma once

#include "common/ManualClock.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>

// A generated prospects database kept under the benchmark cache and made only once; a half-built
// one (no "complete" mark) is built again. `extra` adds what one benchmark needs beyond the
// generated companies. Returns the database directory.
inline QString cachedDatabase(const QString &name, int companies, quint32 seed, int maxContacts,
                              const std::function<void(Database &)> &extra = {}) {
    const QString path = QStringLiteral(TELVORAN_BENCH_CACHE "/") + name;
    QDir dir(path);
    if (dir.exists("complete")) {
        // A database cached by an older build gets the fields added since.
        ManualClock clock;
        Database db(path, clock);
        ProspectsSchema::create(db);
        return path;
    }
    dir.removeRecursively();
    QDir().mkpath(path);
    QElapsedTimer timer;
    timer.start();
    {
        ManualClock clock; // no heartbeat needed while the tables are made
        Database db(path, clock);
        ProspectsSchema::create(db);
        // The sample numbers are British: their international key is filled in.
        ProspectsSchema::setOfficeRegion(db, QStringLiteral("GB"));
        ProspectsSchema::addSampleProspects(db, companies, seed, maxContacts);
        if (extra)
            extra(db);
        db.exec("ANALYZE");
    }
    QFile mark(dir.filePath("complete"));
    mark.open(QIODevice::WriteOnly);
    std::fprintf(stderr, "generated %s (%d companies) in %.1f s\n", qPrintable(name), companies,
                 timer.elapsed() / 1000.0);
    return path;
}

// A million companies, and the empty lookup list and filter files the prospects window reads;
// shared by the benchmarks that need that many, so the cache serves them all.
inline QString millionProspectsDatabase() {
    static const QString dir =
        cachedDatabase(QStringLiteral("prospects-window-1m"), 1'000'000, 42, 1, [](Database &db) {
            const QDir data(QFileInfo(db.filePath()).path());
            for (const char *name :
                 {"Sales.txt", "Source.txt", "Products.txt", "Category.txt", "Filter.txt"}) {
                QFile f(data.filePath(QLatin1String(name)));
                f.open(QIODevice::WriteOnly);
            }
        });
    return dir;
}
