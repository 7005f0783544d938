#include "prospects/CallHistory.h"

#include "common/DateFormats.h"
#include "prospects/EngineError.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

constexpr int RemarksSize = 255;

const QString GoneMark = QStringLiteral(" (file gone)");

// Gives one spelling for a path, because rows are found by comparing the stored text: "a/../b.wav"
// and "b.wav" both become the full path of b.wav.
QString samePath(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Compares with what kindName() writes, so stored and expected words can't drift apart; text that
// matches none, empty text included, gives nullopt.
std::optional<CallHistory::Kind> kindNamed(const QString &name) {
    for (CallHistory::Kind k :
         {CallHistory::Kind::Message, CallHistory::Kind::Fax, CallHistory::Kind::Recording}) {
        if (CallHistory::kindName(k) == name)
            return k;
    }
    return std::nullopt;
}

} // namespace

CallHistory::CallHistory(TDMData &data)
    : m_data(data) {}

CallHistory::~CallHistory() = default;

QString CallHistory::kindName(Kind kind) {
    switch (kind) {
    case Kind::Message:
        return QStringLiteral("Message");
    case Kind::Fax:
        return QStringLiteral("Fax");
    case Kind::Recording:
        return QStringLiteral("Recording");
    }
    return {};
}

QString CallHistory::remarks(Kind kind, const QTime &at, const QString &file, int length, bool gone,
                             const QString &note) {
    QString text = DateFormats::formatLongTime(at) + u' ';
    switch (kind) {
    case Kind::Message:
    case Kind::Recording:
        text += (kind == Kind::Message ? QStringLiteral("Voice message ")
                                       : QStringLiteral("Recorded conversation ")) +
                QStringLiteral("%1:%2").arg(length / 60).arg(length % 60, 2, 10, QChar(u'0'));
        break;
    case Kind::Fax:
        text += QStringLiteral("Fax of %1 page%2").arg(length).arg(length == 1 ? "" : "s");
        break;
    }
    text += u' ' + QFileInfo(file).fileName();
    if (!note.isEmpty())
        text += QStringLiteral(", ") + note;
    // The file's path is kept whole in its own field; the remarks give what fits, and always
    // say when the file is gone.
    const QString mark = gone ? GoneMark : QString();
    return text.left(RemarksSize - mark.size()) + mark;
}

Table &CallHistory::contact() {
    if (!m_contact) {
        // A table of its own: the user's edit of a row in the prospects window stays as it is.
        m_contact =
            std::make_unique<Table>(m_data.TblContact().database(), ProspectsSchema::contact());
        m_contact->open();
    }
    return *m_contact;
}

bool CallHistory::add(qint64 companyRow, const Item &item) {
    if (!m_company) {
        m_company =
            std::make_unique<Table>(m_data.TblData().database(), ProspectsSchema::company());
        m_company->open();
    }
    try {
        m_company->gotoBookmark({companyRow, true});
    } catch (const EngineError &e) {
        if (e.code() == EngineError::RecordNotFound)
            return false;
        throw;
    }
    Table &rows = contact();
    rows.insert();
    try {
        rows.field("Company").setAsString(m_company->field("Company").asString());
        rows.field("PostalCode").setAsString(m_company->field("PostalCode").asString());
        rows.field("ContactDate").setAsDate(item.at.date());
        rows.field("ContactTime").setAsTime(item.at.time());
        rows.field("Kind").setAsString(kindName(item.kind));
        rows.field("File").setAsString(samePath(item.file));
        rows.field("Length").setAsInteger(item.length);
        rows.field("Remarks").setAsString(
            remarks(item.kind, item.at.time(), item.file, item.length, false, item.note));
        rows.post();
    } catch (...) {
        rows.cancel();
        throw;
    }
    m_data.TblContactAfterPost(rows);
    m_data.historyChanged();
    return true;
}

std::optional<CallHistory::Row> CallHistory::rowOf(Table &contact) {
    if (!contact.isOpen() || contact.isEmpty())
        return std::nullopt;
    const std::optional<Kind> kind = kindNamed(contact.field("Kind").asString());
    const QString file = contact.field("File").asString();
    if (!kind || file.isEmpty())
        return std::nullopt;
    return Row{*kind, file, contact.field("FileGone").asBoolean()};
}

template <typename Change> void CallHistory::changeRowsOf(const QString &file, Change change) {
    Table &rows = contact();
    rows.refresh();
    const QString path = samePath(file);
    bool changed = false;
    // Each changed row no longer matches, so the search starts again until none is left.
    for (;;) {
        if (!rows.locate({"File", "FileGone"}, {path, false}))
            break;
        const std::optional<Kind> kind = kindNamed(rows.field("Kind").asString());
        rows.edit();
        // A Kind that names none of the three doesn't stop the change; the remarks are then worded
        // as for a message.
        change(rows, kind.value_or(Kind::Message));
        rows.post();
        m_data.TblContactAfterPost(rows);
        changed = true;
    }
    // One notice covers however many rows changed, and none goes out when nothing matched.
    if (changed)
        m_data.historyChanged();
}

// The remarks contain the file name, so they are rebuilt too, from the time and length the row
// already holds.
void CallHistory::fileRenamed(const QString &from, const QString &to) {
    const QString target = samePath(to);
    changeRowsOf(from, [&](Table &rows, Kind kind) {
        rows.field("File").setAsString(target);
        rows.field("Remarks").setAsString(remarks(kind, rows.field("ContactTime").asTime(), target,
                                                  int(rows.field("Length").asInteger()), false));
    });
}

// File keeps its path, so rowOf() can still report it; setting FileGone takes the row out of the
// search in changeRowsOf() and so out of later renames.
void CallHistory::fileDeleted(const QString &file) {
    changeRowsOf(file, [&](Table &rows, Kind kind) {
        rows.field("FileGone").setAsBoolean(true);
        rows.field("Remarks").setAsString(remarks(kind, rows.field("ContactTime").asTime(),
                                                  rows.field("File").asString(),
                                                  int(rows.field("Length").asInteger()), true));
    });
}
