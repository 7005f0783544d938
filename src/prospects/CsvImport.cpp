#include "prospects/CsvImport.h"

#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "prospects/Database.h"
#include "prospects/HistoryRefreshTarget.h"
#include "prospects/Table.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace {

// The store's settings for a long import, given back when it ends.
class ImportSettings final {
    Q_DISABLE_COPY_MOVE(ImportSettings)
public:
    explicit ImportSettings(Database &db)
        : m_db(db) {
        m_db.backend().beginImport();
    }
    ~ImportSettings() { m_db.backend().endImport(); }

private:
    Database &m_db;
};

// How many bytes at the end of `bytes` begin a UTF-8 sequence not yet complete; -1 when the
// bytes are not UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate or
// a value past U+10FFFF).
qsizetype utf8Tail(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = uchar(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t value = 0;
        char32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            value = c & 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            value = c & 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            value = c & 0x07;
            least = 0x10000;
        } else {
            return -1;
        }
        for (int k = 1; k < length; ++k) {
            // The sequence runs past the end: E2 82 alone gives 2, and the caller keeps those two
            // bytes for the next chunk.
            if (i + k >= n)
                return n - i;
            const uchar d = uchar(bytes[i + k]);
            if ((d & 0xC0) != 0x80)
                return -1;
            value = (value << 6) | (d & 0x3F);
        }
        // Refuses sequences whose bits are well formed but whose value isn't allowed: C0 80
        // decodes to 0, below the least value 0x80 for two bytes.
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return -1;
        i += length;
    }
    return 0;
}

} // namespace

CsvLine::CsvLine(const QString &line)
    : m_line(line) {
    // The line "a,,b" gives starts 0, 2, 3 and the end mark 5, as if a comma followed the text;
    // field 2 is then 3 - 1 - 2 = 0 characters long. An empty line has one empty field.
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
    // A default CsvLine has no starts, so its count is -1 and every k is refused here.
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
        "&Title", "&FirstName", "Contact(L&astName)", "C&ompany", "Address&1", "Address&2",
        "C&ity",  "Co&unty",    "&PostCode",          "Cou&ntry", "Te&l",      "Fa&x",
        "&Email"};
    return l;
}

CsvEncoding CsvEncoding::codePage(const QString &name) {
    CsvEncoding e;
    e.m_kind = Kind::CodePage;
    e.m_codePage = name;
    return e;
}

CsvEncoding CsvEncoding::detect(QIODevice &device, const QString &codePage) {
    const qint64 start = device.pos();
    // Puts the device back where it was on every way out, because the reader has to read the mark
    // and the text again.
    const auto rewind = qScopeGuard([&] { device.seek(start); });
    const QByteArray head = device.peek(3);
    CsvEncoding e;
    // A mark settles the encoding without a look at the rest; lines that can't be decoded that way
    // show up later as read errors.
    if (head.startsWith("\xEF\xBB\xBF")) {
        e.m_kind = Kind::Utf8WithMark;
        return e;
    }
    if (head.startsWith("\xFF\xFE")) {
        e.m_kind = Kind::Utf16LE;
        return e;
    }
    if (head.startsWith("\xFE\xFF")) {
        e.m_kind = Kind::Utf16BE;
        return e;
    }
    // A chunk at a time; a sequence cut by the chunk's end is completed by the next one.
    constexpr qint64 Chunk = 1 << 20;
    QByteArray pending;
    bool valid = true;
    while (valid) {
        const QByteArray chunk = device.read(Chunk);
        if (chunk.isEmpty())
            break;
        pending += chunk;
        // Only the cut-off tail is carried on, three bytes at most, so memory doesn't grow with
        // the file. In Windows-1252 the text "é," is E9 2C: E9 calls for continuation bytes, 2C
        // isn't one, and the file is judged not to be UTF-8.
        const qsizetype tail = utf8Tail(pending);
        valid = tail >= 0;
        if (valid)
            pending.remove(0, pending.size() - tail);
    }
    // Bytes still pending mean that the file stops inside a sequence, so it isn't UTF-8 either.
    // Plain ASCII and an empty file return here as UTF-8.
    if (valid && pending.isEmpty())
        return e;
    const QString name =
        QStringDecoder(codePage.toLatin1().constData()).isValid() && !codePage.isEmpty()
            ? codePage
            : QString::fromLatin1(DefaultCodePage);
    return CsvEncoding::codePage(name);
}

QString CsvEncoding::name() const {
    switch (m_kind) {
    case Kind::Utf8:
        return QStringLiteral("UTF-8");
    case Kind::Utf8WithMark:
        return QStringLiteral("UTF-8 (byte-order mark)");
    case Kind::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case Kind::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case Kind::CodePage:
        return m_codePage;
    }
    return {};
}

int CsvEncoding::markSize() const {
    switch (m_kind) {
    case Kind::Utf8WithMark:
        return 3;
    case Kind::Utf16LE:
    case Kind::Utf16BE:
        return 2;
    default:
        return 0;
    }
}

int CsvEncoding::unitSize() const {
    return m_kind == Kind::Utf16LE || m_kind == Kind::Utf16BE ? 2 : 1;
}

// The decoders are stateless, so each line is decoded on its own and a character broken off at the
// end of one isn't joined to the next.
QStringDecoder CsvEncoding::decoder() const {
    switch (m_kind) {
    case Kind::Utf8:
    case Kind::Utf8WithMark:
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    case Kind::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    case Kind::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
    case Kind::CodePage:
        return QStringDecoder(m_codePage.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    }
    return {};
}

// The size is taken before the mark is read, and the mark counts as consumed, so position() can
// reach size(): a 3-byte mark and 5 bytes of text give 8 for both. A sequential device reports
// size 0.
CsvLineReader::CsvLineReader(QIODevice &device, const CsvEncoding &encoding)
    : m_device(device)
    , m_encoding(encoding)
    , m_decoder(encoding.decoder())
    , m_size(device.isSequential() ? 0 : device.size() - device.pos()) {
    const QByteArray mark = device.read(encoding.markSize());
    m_consumed = mark.size();
}

bool CsvLineReader::fill() {
    // What was read into lines goes; a line longer than a chunk grows the buffer.
    constexpr qint64 Chunk = 64 * 1024;
    // m_scanned is an offset into the same buffer and must shift with it. After atEnd() it can be
    // stale, but readLine() sets it anew for each line.
    if (m_at > 0) {
        m_buffer.remove(0, m_at);
        m_scanned -= m_at;
        m_at = 0;
    }
    const QByteArray more = m_device.read(Chunk);
    if (more.isEmpty())
        return false;
    m_buffer += more;
    return true;
}

bool CsvLineReader::atEnd() {
    return m_at >= m_buffer.size() && !fill();
}

qsizetype CsvLineReader::lineEnd() const {
    if (m_encoding.unitSize() == 1)
        return m_buffer.indexOf('\n', m_scanned);
    // A byte 0A alone proves nothing in UTF-16: U+010A is 0A 01 in little-endian order. So both
    // bytes are compared, and the scan has to start on a unit boundary.
    const bool little = m_encoding.kind() == CsvEncoding::Kind::Utf16LE;
    for (qsizetype i = m_scanned; i + 1 < m_buffer.size(); i += 2) {
        const char lo = little ? m_buffer[i] : m_buffer[i + 1];
        const char hi = little ? m_buffer[i + 1] : m_buffer[i];
        if (lo == '\n' && hi == 0)
            return i;
    }
    return -1;
}

bool CsvLineReader::readLine(QString &line) {
    const int unit = m_encoding.unitSize();
    m_scanned = m_at;
    qsizetype end = lineEnd();
    while (end < 0) {
        // Scan on from the last whole unit already looked at.
        m_scanned = m_at + (m_buffer.size() - m_at) / unit * unit;
        if (!fill())
            break;
        end = lineEnd();
    }
    // The offsets are worked out after the last fill(), which may have moved the buffer's
    // contents. With no line end found, the rest of the buffer is the last line.
    const qsizetype next = end < 0 ? m_buffer.size() : end + unit;
    if (end < 0)
        end = m_buffer.size();
    QByteArrayView bytes(m_buffer.constData() + m_at, end - m_at);
    const bool little = m_encoding.kind() != CsvEncoding::Kind::Utf16BE;
    if (unit == 1 && bytes.endsWith('\r'))
        bytes.chop(1);
    else if (unit == 2 && bytes.size() >= 2 &&
             bytes.last(2) == (little ? QByteArrayView("\r\0", 2) : QByteArrayView("\0\r", 2)))
        bytes.chop(2);
    // The conversion happens on assignment to the string, so hasError() must be asked after it.
    // resetState() then keeps one bad line from failing the next.
    line = m_decoder(bytes);
    const bool ok = !m_decoder.hasError();
    m_decoder.resetState();
    m_consumed += next - m_at;
    m_at = next;
    return ok;
}

CsvImport::CsvImport(Table &company, UserPrompts &prompts, QString codePage)
    : m_company(company)
    , m_prompts(prompts)
    , m_codePage(std::move(codePage)) {
    // Looked up once, so that posting a line needs no search by name.
    for (const char *name : CsvImportMapping::tableFields())
        m_fieldIndexes.append(company.schema().fieldIndex(QLatin1String(name)));
}

// `line` is set only on success, while the encoding is kept as soon as detection has worked. An
// empty file succeeds with an empty line.
bool CsvImport::readFirstLine(const QString &fileName, QString &line) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_prompts.error(QString::fromLatin1(FileIoErrorText));
        return false;
    }
    const CsvEncoding encoding = CsvEncoding::detect(file, m_codePage);
    // A failed read looks like the end of the file to detect(), so the file itself must be asked.
    if (file.error() != QFileDevice::NoError) {
        m_prompts.error(QString::fromLatin1(FileIoErrorText));
        return false;
    }
    m_encoding = encoding;
    CsvLineReader reader(file, encoding);
    QString text;
    if (!reader.atEnd() && !reader.readLine(text)) {
        m_prompts.error(QString::fromLatin1(FileIoErrorText));
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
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
    Result r;
    try {
        r = run(file, mapping, progress);
    } catch (const std::exception &e) {
        r = m_last;
        r.interrupted = true;
        file.seek(0);
        const int total = countLines(file);
        m_prompts.error(QStringLiteral("%1\n\n%2 of %3 rows stored; importing the same file "
                                       "again adds only the rest")
                            .arg(QString::fromUtf8(e.what()))
                            .arg(r.imported)
                            .arg(total));
        return r;
    }
    if (file.error() != QFileDevice::NoError) {
        m_prompts.error(
            QStringLiteral("Cannot read file %1: %2").arg(fileName, file.errorString()));
        return r;
    }
    if (r.readError)
        m_prompts.information(QString::fromLatin1(ReadErrorText));
    if (r.recordError)
        m_prompts.information(QString::fromLatin1(RecordErrorText));
    return r;
}

int CsvImport::countLines(QIODevice &device) {
    const CsvEncoding encoding = CsvEncoding::detect(device, m_codePage);
    CsvLineReader reader(device, encoding);
    int lines = 0;
    QString text;
    while (!reader.atEnd()) {
        reader.readLine(text);
        ++lines;
    }
    return lines;
}

CsvImport::Result CsvImport::run(const QByteArray &data, const CsvImportMapping &mapping,
                                 const Progress &progress) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return run(buffer, mapping, progress);
}

CsvImport::Result CsvImport::run(QIODevice &device, const CsvImportMapping &mapping,
                                 const Progress &progress) {
    Result r;
    m_last = {};
    m_encoding = CsvEncoding::detect(device, m_codePage);
    CsvLineReader reader(device, m_encoding);
    if (mapping.firstLineIsHeader && !reader.atEnd()) {
        QString names;
        reader.readLine(names);
    }
    BusyCursor busy(m_prompts);
    m_company.disableViews();
    const bool hold = m_refresh && !m_refresh->historyRefreshPending();
    if (hold)
        m_refresh->setHistoryRefreshPending(true);
    struct WayOut {
        CsvImport &import;
        const CsvImportMapping &mapping;
        HistoryRefreshTarget *refresh;
        ~WayOut() {
            import.m_company.setGathering(nullptr);
            import.tellAhead({}, mapping);
            if (refresh)
                refresh->postHistoryRefresh(); // the mark is still set: one refresh
            QCoreApplication::processEvents();
            import.m_company.enableViews();
        }
    } wayOut{*this, mapping, hold ? m_refresh : nullptr};

    // The lines read ahead of the one being posted, each with the file position after it.
    struct ReadLine {
        CsvLine line;
        bool ok;
        qint64 end;
    };
    std::deque<ReadLine> ahead;
    qint64 position = reader.position();
    const auto readAhead = [&] {
        if (ahead.size() > size_t(LookAheadLines))
            return;
        QList<CsvLine> block;
        while (block.size() < LookAheadLines && !reader.atEnd()) {
            QString text;
            const bool ok = reader.readLine(text);
            ahead.push_back({ok ? CsvLine(text) : CsvLine(), ok, reader.position()});
            if (ok)
                block.append(ahead.back().line);
        }
        if (!block.isEmpty())
            tellAhead(block, mapping);
    };

    // A failed record goes back alone: each post is a savepoint of the batch's transaction, or
    // where a failed statement spoils the whole transaction and the posts took none, the batch
    // is done again with one for each. A record is counted as imported only once its batch is
    // committed, so a crash loses no more than the lines of the open batch, none of them
    // reported.
    Database &db = m_company.database();
    const Clock &clock = db.clock();
    const ImportSettings settings(db);
    std::optional<Database::Transaction> batch;
    qint64 batchStart = 0;
    qint64 carefulUntil = -1;
    QList<CsvLine> batchLines; // the lines posted in the open batch, to do again
    int posted = 0;
    int settled = 0;
    // On a server the records of a batch that takes no savepoints are written together when it
    // commits: one statement, and one change notice, for the batch instead of each record.
    Table::Gathering gathered;
    const bool gathers = m_company.canGather();
    std::function<void()> doAgainCarefully;
    qint64 batchMs = CommitMs; // how long the open batch lasts
    const auto commitBatch = [&] {
        if (batch && gathered.gathered > 0) {
            try {
                m_company.writeGathered();
                // A record whose key is taken is dropped, as one by one.
                posted += gathered.written - gathered.gathered;
                r.recordError = r.recordError || gathered.written < gathered.gathered;
                gathered = {};
            } catch (const std::exception &) {
                if (!db.spoiled())
                    throw;
                doAgainCarefully();
                return;
            }
        }
        m_company.setGathering(nullptr);
        if (batch) {
            const qint64 began = clock.nowMs();
            batch->commit();
            batch.reset();
            batchMs = std::clamp(CommitShare * (clock.nowMs() - began), CommitMs, MaxCommitMs);
        }
        r.imported += posted;
        posted = 0;
        settled = r.lines;
        batchLines.clear();
    };
    const auto post = [&](const CsvLine &line) {
        try {
            importLine(line, mapping);
            ++posted;
        } catch (const std::exception &) {
            if (db.spoiled())
                throw;
            // A duplicate key above all: drop this record, go on with the next line.
            try {
                m_company.cancel();
            } catch (const std::exception &) {
            }
            r.recordError = true;
        }
    };
    doAgainCarefully = [&] {
        try {
            m_company.cancel();
        } catch (const std::exception &) {
        }
        m_company.setGathering(nullptr);
        gathered = {};
        batch.reset();
        posted = 0;
        batch.emplace(db);
        for (const CsvLine &line : batchLines)
            post(line);
        commitBatch();
        carefulUntil = clock.nowMs() + CarefulMs;
    };
    const auto step = [&] {
        return Step{r.lines, batch ? settled : r.lines, r.imported, position, reader.size()};
    };
    try {
        for (readAhead(); !ahead.empty(); readAhead()) {
            if (batch &&
                (clock.nowMs() - batchStart >= batchMs || batchLines.size() >= MaxBatchRows))
                commitBatch();
            if (progress && !progress(step())) {
                r.cancelled = true;
                break;
            }
            // Other handlers run between batches only, so that what they post is on disk at
            // once and not held in this import's transaction.
            if (!batch)
                QCoreApplication::processEvents();
            const ReadLine next = std::move(ahead.front());
            ahead.pop_front();
            position = next.end;
            if (!next.ok) {
                ++r.lines;
                r.readError = true;
                continue;
            }
            if (!batch && !db.inTransaction()) {
                settled = r.lines;
                batchStart = clock.nowMs();
                const bool careful = batchStart < carefulUntil;
                batch.emplace(db, careful ? Database::Transaction::Kind::Ordinary
                                          : Database::Transaction::Kind::Replayable);
                if (gathers && !careful)
                    m_company.setGathering(&gathered);
            }
            ++r.lines;
            if (batch)
                batchLines.append(next.line);
            try {
                post(next.line);
            } catch (const std::exception &) {
                if (!batch || !db.spoiled())
                    throw;
                doAgainCarefully();
            }
        }
        commitBatch();
    } catch (...) {
        // The batch goes back as a whole: none of it was reported as imported.
        posted = 0;
        m_company.setGathering(nullptr);
        gathered = {};
        batch.reset();
        m_last = r;
        throw;
    }
    m_last = r;
    if (progress)
        progress(step());
    return r;
}

void CsvImport::tellAhead(const QList<CsvLine> &lines, const CsvImportMapping &mapping) {
    for (int i = 0; i < CsvImportMapping::Count; ++i) {
        const int k = mapping.numbers[size_t(i)];
        // Fields that aren't mapped, or whose rules don't look ahead, are skipped. An empty list
        // still reaches lookAhead(), and WayOut relies on that to say that no more lines come.
        if (k <= 0 || !m_company.looksAhead(m_fieldIndexes[i]))
            continue;
        QStringList values;
        values.reserve(lines.size());
        for (const CsvLine &line : lines)
            values.append(line.field(k));
        m_company.lookAhead(m_fieldIndexes[i], values);
    }
}

// A mapped field beyond the line's end is set to empty text, while an unmapped one isn't set at
// all. Errors are left to run(), which drops the record or repeats the batch.
void CsvImport::importLine(const CsvLine &line, const CsvImportMapping &mapping) {
    m_company.insert();
    for (int i = 0; i < CsvImportMapping::Count; ++i) {
        const int k = mapping.numbers[size_t(i)];
        if (k > 0)
            m_company.field(m_fieldIndexes[i]).setAsString(line.field(k));
    }
    m_company.post();
}
