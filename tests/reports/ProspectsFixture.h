#pragma once

#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "config/SettingsStore.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "reports/ReportLayout.h"

#include <QDate>
#include <QHash>
#include <QTemporaryDir>
#include <memory>

// A fresh database directory and settings file per test, with the data module open on it.
struct ProspectsFixture {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(9, 30))};
    ScriptedPrompts prompts;
    std::unique_ptr<Database> db;
    std::unique_ptr<TDMData> dm;
    std::unique_ptr<SettingsStore> settings;

    ProspectsFixture() {
        db = std::make_unique<Database>(dir.path(), clock);
        ProspectsSchema::create(*db);
        dm = std::make_unique<TDMData>(*db, prompts);
        dm->openTables();
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.reg"));
    }

    Table &companies() { return dm->TblData(); }

    // A company with the given fields (texts as typed) and no other values.
    void addCompany(const QString &company, const QString &postal,
                    const QHash<QString, QString> &fields = {}) {
        Table &t = companies();
        t.insert();
        t.field("Company").setAsString(company);
        t.field("PostalCode").setAsString(postal);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            t.field(it.key()).setAsString(it.value());
        t.post();
    }

    void addContact(const QString &company, const QString &postal, const QDate &date,
                    const QString &remarks) {
        db->exec("INSERT INTO contact (Company, PostalCode, ContactDate, Remarks) "
                 "VALUES (?, ?, ?, ?)",
                 {company, postal, date.toString(Qt::ISODate), remarks});
    }

    QString fieldOf(const QString &company, const QString &postal, const QString &field) {
        Table probe(*db, ProspectsSchema::company());
        probe.open();
        if (!probe.findKey({company, postal}))
            return QStringLiteral("<missing>");
        return probe.field(field).asString();
    }
};

// The values of the master rows laid out, one list per record (level 0 export rows).
inline QList<QStringList> masterRows(const ReportLayout &layout) {
    QList<QStringList> out;
    for (int p = 0; p < layout.pageCount(); ++p)
        for (const ExportRow &row : layout.page(p).rows)
            if (row.level == 0)
                out.append(row.values);
    return out;
}

// Texts of all pages, in drawing order, page numbers resolved.
inline QStringList allTexts(const ReportLayout &layout) {
    QStringList texts;
    for (int p = 0; p < layout.pageCount(); ++p)
        for (const PageItem &item : layout.page(p).items)
            if (item.kind != PageItem::Kind::Line && !item.text.isEmpty())
                texts.append(layout.systemText(item, p));
    return texts;
}
