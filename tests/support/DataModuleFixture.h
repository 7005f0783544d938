#pragma once

#include "common/ManualClock.h"
#include "config/SettingsStore.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A fresh database directory and settings file per test, with the four tables open through
// the data module, and ways to fill them.
struct DataModuleFixture {
    QTemporaryDir dir;
    ManualClock clock;
    ScriptedPrompts prompts;
    std::unique_ptr<Database> db;
    std::unique_ptr<TDMData> data;
    std::unique_ptr<SettingsStore> settings;

    explicit DataModuleFixture(const QDateTime &now = QDateTime(QDate(2026, 12, 21), QTime(10, 0)))
        : clock(now) {
        db = std::make_unique<Database>(dir.path(), clock);
        ProspectsSchema::create(*db);
        data = std::make_unique<TDMData>(*db, prompts);
        data->openTables();
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.reg"));
    }

    Table &company() { return data->TblData(); }
    Table &contact() { return data->TblContact(); }

    // A company with the given fields (texts as typed), posted through the table's rules.
    void addCompany(const QString &name, const QString &postal,
                    const QHash<QString, QString> &fields = {}) {
        Table &t = company();
        t.insert();
        t.field("Company").setAsString(name);
        t.field("PostalCode").setAsString(postal);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            t.field(it.key()).setAsString(it.value());
        t.post();
    }

    struct Lead {
        QString company, postalCode;
        QString salesPerson = {};
        QString nextContact = {}; // short date or ""
        bool selected = false;
        QString contact = {};
        QString city = {};
    };
    void addCompanies(const QList<Lead> &leads) {
        for (const Lead &l : leads)
            addCompany(l.company, l.postalCode,
                       {{"SalesPerson", l.salesPerson},
                        {"NextContact", l.nextContact},
                        {"Selected", l.selected ? "True" : "False"},
                        {"Contact", l.contact},
                        {"City", l.city}});
    }

    // Contact rows posted through the table, each "date|remarks".
    void addContacts(const QString &companyName, const QString &postalCode,
                     const QStringList &datesAndRemarks) {
        Table &t = contact();
        for (const QString &entry : datesAndRemarks) {
            const QStringList p = entry.split('|');
            t.insert();
            t.field("Company").setAsString(companyName);
            t.field("PostalCode").setAsString(postalCode);
            t.field("ContactDate").setAsString(p.value(0));
            t.field("Remarks").setAsString(p.value(1));
            t.post();
        }
    }
    // A contact row written straight into the table, past its rules.
    void addContact(const QString &companyName, const QString &postal, const QDate &date,
                    const QString &remarks) {
        db->exec("INSERT INTO contact (Company, PostalCode, ContactDate, Remarks) "
                 "VALUES (?, ?, ?, ?)",
                 {companyName, postal, date.toString(Qt::ISODate), remarks});
    }

    // Names of the visible companies in the current order, from the first.
    QStringList companyNames() {
        QStringList out;
        Table &t = company();
        t.first();
        while (!t.eof()) {
            out.append(t.field("Company").asString());
            t.next();
        }
        return out;
    }

    // A field of the stored record, read through a table of its own.
    QString fieldOf(const QString &companyName, const QString &postal, const QString &field) {
        Table probe(*db, ProspectsSchema::company());
        probe.open();
        if (!probe.findKey({companyName, postal}))
            return QStringLiteral("<missing>");
        return probe.field(field).asString();
    }

    qint64 count(const QString &sql, const QVariantList &binds = {}) {
        QSqlQuery q(db->connection());
        q.prepare(sql);
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        if (!q.exec() || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }
};
