/*
 * Gives a test its own tables in a temporary directory, with a clock that starts at a fixed time.
 * The schema must exist before the data module opens its tables, so the constructor creates it
 * first. Tests then add records through the same Table objects that the data module holds, and
 * check them either by walking those tables or by direct SQL on the same database.
 */
#pragma once

#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A fresh database directory with the four tables open through the data module.
struct DeskFixture {
    // Members are destroyed in reverse order, so data goes before the db it was built on, and db
    // before its directory is removed.
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 21), QTime(10, 0))};
    ScriptedPrompts prompts;
    std::unique_ptr<Database> db;
    std::unique_ptr<TDMData> data;

    DeskFixture() {
        db = std::make_unique<Database>(dir.path(), clock);
        ProspectsSchema::create(*db);
        data = std::make_unique<TDMData>(*db, prompts);
        data->openTables();
    }

    Table &company() { return data->TblData(); }
    Table &contact() { return data->TblContact(); }

    struct Lead {
        QString company, postalCode;
        QString salesPerson = {};
        QString nextContact = {}; // short date or ""
        bool selected = false;
        QString contact = {};
        QString city = {};
    };

    // Posts companies through the table and its rules.
    void addCompanies(const QList<Lead> &leads) {
        for (const Lead &l : leads) {
            Table &t = company();
            t.insert();
            t.field("Company").setAsString(l.company);
            t.field("PostalCode").setAsString(l.postalCode);
            t.field("SalesPerson").setAsString(l.salesPerson);
            t.field("NextContact").setAsString(l.nextContact);
            t.field("Selected").setAsBoolean(l.selected);
            t.field("Contact").setAsString(l.contact);
            t.field("City").setAsString(l.city);
            t.post();
        }
    }

    void addContacts(const QString &companyName, const QString &postalCode,
                     const QStringList &datesAndRemarks) {
        Table &t = contact();
        for (const QString &entry : datesAndRemarks) {
            // "D|Called" gives date "D" and remark "Called". Without a '|' the remark is empty;
            // text after a second '|' is dropped.
            const QStringList p = entry.split('|');
            t.insert();
            t.field("Company").setAsString(companyName);
            t.field("PostalCode").setAsString(postalCode);
            t.field("ContactDate").setAsString(p.value(0));
            t.field("Remarks").setAsString(p.value(1));
            t.post();
        }
    }

    // Names of the visible companies in the current order, from the first.
    QStringList companies() {
        QStringList out;
        // This moves the shared table's own position: afterwards it stands at the end, not on the
        // record that was current before.
        Table &t = company();
        t.first();
        while (!t.eof()) {
            out.append(t.field("Company").asString());
            t.next();
        }
        return out;
    }

    qint64 count(const QString &sql, const QVariantList &binds = {}) {
        QSqlQuery q(db->connection());
        q.prepare(sql);
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        // -1 marks a query that failed or gave no row, which keeps it apart from a real count of
        // 0.
        if (!q.exec() || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }
};
