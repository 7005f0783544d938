#pragma once

#include "common/UserPrompts.h"
#include "prospects/EngineError.h"
#include "prospects/InternationalNumbersAhead.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/Table.h"

#include <QObject>
#include <optional>

class Database;
class HistoryRefreshTarget;

// The data module: the four tables of the database directory and the rules that run when
// their records are edited, inserted, posted, deleted or scrolled. Grids and edit boxes bind
// to the tables' own change signals (or to a TableModel over them).
class TDMData final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDMData)
public:
    static constexpr int MaxSilentLockRetries = 150;

    TDMData(Database &db, UserPrompts &prompts, QObject *parent = nullptr);
    ~TDMData() override;

    Table &TblData() { return m_tblData; }       // Company.DB
    Table &TblContact() { return m_tblContact; } // Contact.DB
    Table &TblTime() { return m_tblTime; }       // Time.db
    Table &TblDate() { return m_tblDate; }       // Date.db

    // Contact.DB, Company.DB, Time.db, Date.db; Company.DB on its primary key, Contact.DB on
    // its working order.
    void openTables();
    // Same order, each only if open.
    void closeTables();

    // Kind 1 puts the current company record into edit, retrying silently while another copy
    // holds it and asking after each 150 failed attempts; any other kind is yes at once.
    bool CheckTableAccess(int kind);
    // Attempts made by the last CheckTableAccess of kind 1.
    int lastAccessAttempts() const { return m_lastAttempts; }
    // " " + each entry's message, then " " + text, as an OK/Cancel question.
    UserPrompts::Answer ShowDBEConfirmError(const QString &text, const EngineError &error);

    // The prospects window, once it exists; null before.
    void setProspectsWindow(HistoryRefreshTarget *window) { m_window = window; }

    QString previousCompany() const { return m_prevCompany; }
    QString previousPostalCode() const { return m_prevPostalCode; }
    bool keyChanged() const { return m_keyChanged; }

    // The office's home region, in which the telephone rule reads national numbers (stored in
    // the database, so every desk reads them alike). Setting it reads every stored number
    // again.
    QString homeRegion();
    // Every company's international key is read again in the new region; `progress` is told
    // how far that has got.
    void setHomeRegion(const QString &region,
                       const ProspectsSchema::RecomputeProgress &progress = {});

    // The international forms that an import works out ahead of its lines.
    const InternationalNumbersAhead &numbersAhead() const { return m_numbersAhead; }

    // TelIndex for a typed Tel: its digits; nullopt (keep TelIndex) for "" and " ".
    static std::optional<QString> telIndexFor(const QString &tel);

    // The record rules, under their handler names.
    void DMDataCreate();
    void TblDataTelChange(Field tel);
    void TblDataBeforeEdit(Table &table);
    void TblDataNewRecord(Table &table);
    void TblDataBeforePost(Table &table);
    void TblDataAfterPost(Table &table);
    void TblDataAfterScroll(Table &table);
    void TblContactNewRecord(Table &table);
    void TblContactAfterPost(Table &table);
    void TblTimeBeforeInsert(Table &table);
    void TblTimeBeforeDelete(Table &table);
    void TblTimeAfterPost(Table &table);
    void TblDateAfterPost(Table &table);

    // Contact rows were written beside the prospects window's own table: the window shows its
    // company's history again.
    void historyChanged() { requestHistoryRefresh(); }

private:
    void requestHistoryRefresh();
    void rekeyContacts(const QString &company, const QString &postalCode);

    UserPrompts &m_prompts;
    Table m_tblData;
    Table m_tblContact;
    Table m_tblTime;
    Table m_tblDate;
    HistoryRefreshTarget *m_window = nullptr;
    QString m_prevCompany;
    QString m_prevPostalCode;
    bool m_keyChanged = false;
    int m_lastAttempts = 0;
    QString m_homeRegion;
    InternationalNumbersAhead m_numbersAhead;
};
