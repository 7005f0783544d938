#include "prospects/CsvImport.h"

#include "common/UserPrompts.h"
#include "prospects/Database.h"
#include "prospects/HistoryRefreshTarget.h"
#include "prospects/Table.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <optional>

namespace {

void letPendingMessagesRun() {
    QCoreApplication::processEvents();
}

} // namespace

CsvLine::CsvLine(const QString &line)
    : m_line(line) {
    m_starts.append(0);
    for (int i = 0; i < line.size() && m_starts.size() <= MaxFields; ++i) {
        if (line.at(i) == u',')
            m_starts.append(i + 1);
    }
    if (m_starts.size() > MaxFields) {
        // Field 254 ends at the comma before field 255; the rest of the line is beyond reach.
        m_starts.resize(MaxFields + 1);
    } else {
        m_starts.append(int(line.size()) + 1);
    }
}

QString CsvLine::field(int k) const {
    if (k < 1 || k > fieldCount())
        return QString();
    const int start = m_starts[k - 1];
    return m_line.mid(start, m_starts[k] - 1 - start);
}

QStringList CsvLine::numberedFields() const {
    QStringList out;
    for (int k = 1; k <= fieldCount(); ++k)
        out.append(QString::number(k) + QStringLiteral(": ") + field(k));
    return out;
}

const std::array<const char *, CsvImportMapping::Count> &CsvImportMapping::tableFields() {
    static const std::array<const char *, Count> f = {
        "Title",  "FirstName",  "Contact", "Company", "Address1", "Address2", "City",
        "County", "PostalCode", "Country", "Tel",     "Fax",      "Email"};
    return f;
}

const std::array<const char *, CsvImportMapping::Count> &CsvImportMapping::labels() {
    static const std::array<const char *, Count> l = {
        "&Title", "&FirstName", "Contact(&LastName)", "C&ompany", "Address&1", "Address&2",
        "C&ity",  "Co&unty",    "&PostCode",          "Cou&ntry", "Te&l",      "Fa&x",
        "&Email"};
    return l;
}

bool CsvLineReader::readLine(QString &line) {
    qint64 end = m_data.indexOf('\n', m_pos);
    qint64 next = end < 0 ? m_data.size() : end + 1;
    if (end < 0)
        end = m_data.size();
    if (end > m_pos && m_data.at(end - 1) == '\r')
        --end;
    const QByteArray bytes = m_data.mid(m_pos, end - m_pos);
    m_pos = next;
    QStringDecoder decoder(QStringDecoder::Utf8);
    line = decoder(bytes);
    return !decoder.hasError();
}

CsvImport::CsvImport(Table &company, UserPrompts &prompts)
    : m_company(company)
    , m_prompts(prompts) {
    for (const char *name : CsvImportMapping::tableFields())
        m_fieldIndexes.append(company.schema().fieldIndex(QLatin1String(name)));
}

bool CsvImport::readFirstLine(const QString &fileName, QString &line) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_prompts.error(QString::fromLatin1(FileIoErrorText));
        return false;
    }
    QByteArray bytes = file.readLine();
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        m_prompts.error(QString::fromLatin1(FileIoErrorText));
        return false;
    }
    CsvLineReader reader(bytes);
    QString text;
    if (!reader.atEnd() && !reader.readLine(text)) {
        m_prompts.error(QString::fromLatin1(FileIoErrorText));
        return false;
    }
    line = text;
    return true;
}

CsvImport::Result CsvImport::importFile(const QString &fileName, const CsvImportMapping &mapping,
                                        const Progress &progress) {
    if (m_prompts.askYesNo(QStringLiteral("Import ") + fileName + QStringLiteral("?")) !=
        UserPrompts::Answer::Yes)
        return {};
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        m_prompts.error(
            fileName.isEmpty()
                ? QStringLiteral("No import file has been selected.")
                : QStringLiteral("Cannot open file %1: %2").arg(fileName, file.errorString()));
        return {};
    }
    const QByteArray data = file.readAll();
    Result r;
    if (file.error() != QFileDevice::NoError) {
        m_prompts.error(
            QStringLiteral("Cannot read file %1: %2").arg(fileName, file.errorString()));
        return r;
    }
    file.close();
    r = run(data, mapping, progress);
    if (r.readError)
        m_prompts.information(QString::fromLatin1(ReadErrorText));
    if (r.recordError)
        m_prompts.information(QString::fromLatin1(RecordErrorText));
    return r;
}

CsvImport::Result CsvImport::run(const QByteArray &data, const CsvImportMapping &mapping,
                                 const Progress &progress) {
    Result r;
    CsvLineReader reader(data);
    BusyCursor busy(m_prompts);
    m_company.disableViews();
    const bool hold = m_refresh && !m_refresh->historyRefreshPending();
    if (hold)
        m_refresh->setHistoryRefreshPending(true);
    struct WayOut {
        Table &table;
        HistoryRefreshTarget *refresh;
        ~WayOut() {
            if (refresh)
                refresh->postHistoryRefresh(); // the mark is still set: one refresh
            letPendingMessagesRun();
            table.enableViews();
        }
    } wayOut{m_company, hold ? m_refresh : nullptr};

    // Each post is a savepoint of the batch's transaction: a failed record goes back alone. A
    // record is counted as imported only once its batch is committed, so a crash loses no more
    // than the lines since the last multiple of CommitLines, none of them reported.
    Database &db = m_company.database();
    std::optional<Database::Transaction> batch;
    int posted = 0;
    const auto commitBatch = [&] {
        if (batch) {
            batch->commit();
            batch.reset();
        }
        r.imported += posted;
        posted = 0;
    };
    try {
        while (!reader.atEnd()) {
            if (r.lines % CommitLines == 0)
                commitBatch();
            if (progress && !progress(r.lines, reader.position(), reader.size())) {
                r.cancelled = true;
                break;
            }
            // Other handlers run between batches only, so that what they post is on disk at
            // once and not held in this import's transaction.
            if (!batch)
                letPendingMessagesRun();
            QString text;
            const bool ok = reader.readLine(text);
            ++r.lines;
            if (!ok) {
                r.readError = true;
                continue;
            }
            if (!batch && !db.inTransaction())
                batch.emplace(db);
            try {
                importLine(CsvLine(text), mapping);
                ++posted;
            } catch (const std::exception &) {
                // A duplicate key above all: drop this record, go on with the next line.
                try {
                    m_company.cancel();
                } catch (const std::exception &) {
                }
                r.recordError = true;
            }
        }
        commitBatch();
    } catch (...) {
        // The batch goes back as a whole: none of it was reported as imported.
        posted = 0;
        batch.reset();
        throw;
    }
    if (progress)
        progress(r.lines, reader.position(), reader.size());
    return r;
}

void CsvImport::importLine(const CsvLine &line, const CsvImportMapping &mapping) {
    m_company.insert();
    for (int i = 0; i < CsvImportMapping::Count; ++i) {
        const int k = mapping.numbers[size_t(i)];
        if (k > 0)
            m_company.field(m_fieldIndexes[i]).setAsString(line.field(k));
    }
    m_company.post();
}
