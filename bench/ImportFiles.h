/*
 * Makes CSV files of invented companies and gives the import benchmarks their paths, with the
 * field numbers the import needs to read them. importFile() returns a file already in the cache as
 * it is; otherwise it writes one, line by line, from sequentialLine() or randomLine(). Both write
 * the same ten fields in the same order and mapping() relies on that order, so the three change
 * together. A cached file does not follow a changed generator: it must be deleted to be made
 * again.
 */
#pragma once

// The CSV files the import benchmarks read, made once into the benchmark cache, and the
// import's field mapping for them.
#include "prospects/CsvImport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

namespace {

constexpr int ImportLines = 100'000;

// Title, FirstName, Contact, Company, Address1, City, County, PostalCode, Country, Tel.
inline QByteArray sequentialLine(int i) {
    return QStringLiteral("Mr,Jo,Imported %1,Import Co %1,1 Way,York,Yorks,IM%2,UK,"
                          "(0190) 555-%3\r\n")
        .arg(i)
        .arg(i % 1000)
        .arg(i % 10000, 4, 10, QChar('0'))
        .toUtf8();
}

inline QByteArray randomLine(QRandomGenerator &rng) {
    static const char *const titles[] = {"Mr", "Mrs", "Ms", "Dr", ""};
    static const char *const first[] = {"James", "Mary",  "Oliver", "Amelia", "Jack",
                                        "Isla",  "Harry", "Ava",    "George", "Emily"};
    static const char *const last[] = {"Smith",  "Jones", "Taylor", "Brown",   "Williams",
                                       "Wilson", "Evans", "Thomas", "Roberts", "Walker"};
    static const char *const words[] = {"Northern", "Acme",    "Quality", "Premier", "Global",
                                        "Bridge",   "Harbour", "Castle",  "Meadow",  "Summit",
                                        "Falcon",   "Oak",     "Granite", "Silver",  "Vale"};
    static const char *const kinds[] = {"Ltd",      "plc",         "& Sons",     "Services",
                                        "Supplies", "Engineering", "Consulting", "Trading"};
    static const char *const towns[] = {"York", "Leeds",   "Hull",   "Bristol", "Derby",
                                        "Bath", "Chester", "Durham", "Exeter",  "Norwich"};
    static const char *const streets[] = {"High Street",   "Station Road", "Mill Lane",
                                          "Church Street", "Park Avenue",  "London Road"};
    // Taking the list by reference keeps it an array, so std::size() can count it.
    auto pick = [&rng](const auto &list) {
        return QString::fromLatin1(list[rng.bounded(int(std::size(list)))]);
    };
    auto letter = [&rng] { return QChar(u'A' + rng.bounded(26)); };
    // bounded() leaves out its upper end: the district runs from 1 to 98.
    const QString postcode = QString(letter()) + letter() + QString::number(rng.bounded(1, 99)) +
                             u' ' + QString::number(rng.bounded(10)) + letter() + letter();
    const QString company = pick(words) + u' ' + pick(words) + u' ' + pick(kinds);
    return (pick(titles) + u',' + pick(first) + u',' + pick(last) + u',' + company + u',' +
            QString::number(rng.bounded(1, 300)) + u' ' + pick(streets) + u',' + pick(towns) +
            QStringLiteral(",Yorkshire,") + postcode + QStringLiteral(",UK,(0") +
            QString::number(rng.bounded(1000, 9999)) + QStringLiteral(") ") +
            QString::number(rng.bounded(100000, 999999)) + QStringLiteral("\r\n"))
        .toUtf8();
}

// The file of `lines` lines, made once into the benchmark cache.
inline QString importFile(bool randomKeys, int lines) {
    const QString path = QStringLiteral(TELVORAN_BENCH_CACHE "/import-%1-%2.csv")
                             .arg(randomKeys ? "random" : "sequential")
                             .arg(lines);
    if (QFile::exists(path))
        return path;
    QDir().mkpath(QStringLiteral(TELVORAN_BENCH_CACHE));
    // Written under another name and renamed when closed, so an interrupted run leaves no short
    // file that the next one would take for finished.
    QFile out(path + QStringLiteral(".part"));
    out.open(QIODevice::WriteOnly);
    // The fixed seed repeats the draws, so runs can be compared.
    QRandomGenerator rng(7);
    for (int i = 0; i < lines; ++i)
        out.write(randomKeys ? randomLine(rng) : sequentialLine(i));
    out.close();
    QFile::rename(path + QStringLiteral(".part"), path);
    return path;
}

inline CsvImportMapping mapping() {
    CsvImportMapping m;
    // The entries 1 to 10 stand in the order of the line's ten fields; the three zeros are places
    // for which the lines have no field.
    m.numbers = {1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 0, 0};
    return m;
}

} // namespace
