#pragma once

#include "prospects/Table.h"

#include <QDateTime>
#include <QString>
#include <memory>

class TDMData;

// What a call left, on its company's contact history: a voice message, a received fax or a
// recorded conversation becomes a typed row of Contact.DB (its kind, date and time, file and
// length) beside the rows typed by hand, and the row follows its file when the desk browsers
// rename or delete it.
class CallHistory final {
    Q_DISABLE_COPY_MOVE(CallHistory)
public:
    enum class Kind { Message, Fax, Recording };

    struct Item {
        Kind kind = Kind::Message;
        QDateTime at;
        QString file;
        // Seconds of a message or recording, pages of a fax.
        int length = 0;
        // Said after the file's name ("recovered after an interruption"); empty: nothing.
        QString note;
    };

    // The row as the history grid shows it.
    struct Row {
        Kind kind = Kind::Message;
        QString file;
        bool gone = false;
    };

    explicit CallHistory(TDMData &data);
    ~CallHistory();

    // Adds the item to the history of company record `companyRow`, with the company's key as
    // a row typed there would carry it, and saves it at once. False when the record is gone.
    bool add(qint64 companyRow, const Item &item);
    // Rows that name file `from` name `to` from now on.
    void fileRenamed(const QString &from, const QString &to);
    // Rows that name `file` are marked as gone.
    void fileDeleted(const QString &file);

    // The typed row Contact.DB's current record is, when it is one.
    static std::optional<Row> rowOf(Table &contact);
    // The remarks the history grid shows for such a row, for example
    // "10:05 Voice message 1:05 Msg12 Acme.wav".
    static QString remarks(Kind kind, const QTime &at, const QString &file, int length, bool gone,
                           const QString &note = {});
    static QString kindName(Kind kind);

private:
    Table &contact();
    // Applies `change` to every row that names `file` and is not marked as gone.
    template <typename Change> void changeRowsOf(const QString &file, Change change);

    TDMData &m_data;
    std::unique_ptr<Table> m_contact;
    std::unique_ptr<Table> m_company;
};
