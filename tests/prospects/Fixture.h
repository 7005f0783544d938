#pragma once

#include "common/ManualClock.h"
#include "prospects/Database.h"
#include "prospects/Table.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A fresh database per test (a directory, or a database on the test's server), with a small
// table of people: Name (primary key), City, Odds, Born, Active, Worth, Notes.
struct Fixture {
    QTemporaryDir dir;
    ManualClock clock;
    QString location; // what another running copy opens
    QString problem;
    bool absent = false;
    std::unique_ptr<Database> db;

    Fixture() {
        location = TestDatabase::newLocation(dir.path(), &problem, &absent);
        if (!location.isEmpty())
            db = std::make_unique<Database>(location, clock);
    }

    static TableSchema people() {
        TableSchema s;
        s.name = "People.DB";
        s.sqlName = "people";
        s.fields = {
            {"Name", FieldType::Text, 10, 10, false},  {"City", FieldType::Text, 10, 10, false},
            {"Odds", FieldType::Integer, 0, 5, false}, {"Born", FieldType::Date, 0, 10, false},
            {"Active", FieldType::Bool, 0, 5, false},  {"Worth", FieldType::Currency, 0, 10, false},
            {"Notes", FieldType::Memo, 0, 10, true}};
        s.indexes = {{"", {"Name"}, true},
                     {"CityNx", {"City"}, false},
                     {"OddsNx", {"Odds"}, false},
                     {"CityBornNx", {"City", "Born"}, false}};
        return s;
    }

    struct Person {
        QString name, city;
        QVariant odds; // null: blank
        QString born;  // ISO or ""
        bool active = false;
    };

    // Writes rows straight into the table, then opens a cursor on it.
    std::unique_ptr<Table> peopleTable(const QList<Person> &rows) {
        db->createTable(people());
        for (const Person &p : rows)
            db->exec("INSERT INTO people (\"Name\", \"City\", \"Odds\", \"Born\", \"Active\") "
                     "VALUES (?, ?, ?, ?, ?)",
                     {p.name, p.city, p.odds, p.born, p.active ? 1 : 0});
        auto t = std::make_unique<Table>(*db, people());
        t->open();
        return t;
    }

    // The standard rows: two cities share names of people, blanks in Odds and Born.
    std::unique_ptr<Table> standardPeople() {
        return peopleTable({{"Ann", "York", 50, "1990-05-01", true},
                            {"Bob", "Leeds", 20, "", false},
                            {"Cat", "York", QVariant(), "1985-01-31", true},
                            {"Dan", "", 70, "2001-12-24", false},
                            {"Eve", "Leeds", 20, "1979-07-07", true},
                            {"Fay", "York", 90, "1990-05-01", false},
                            {"ann", "Bath", 10, "", false}});
    }
};

// Names of the visible records from the first to the end, and back from the last.
inline QStringList walkForward(Table &t) {
    QStringList out;
    t.first();
    while (!t.eof()) {
        out.append(t.field("Name").asString());
        t.next();
    }
    return out;
}

inline QStringList walkBackward(Table &t) {
    QStringList out;
    t.last();
    while (!t.bof()) {
        out.prepend(t.field("Name").asString());
        t.prior();
    }
    return out;
}
