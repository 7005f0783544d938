#pragma once

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <array>
#include <functional>

class HistoryRefreshTarget;
class QIODevice;
class Table;
class UserPrompts;

// One line of an import file cut into fields at every comma: no quoting, nothing trimmed.
// Positions are kept as the import has always kept them: field k runs from its start up to the
// comma before field k + 1, the last field to the end of the line. Room for 254 fields; fields
// beyond that count as absent, so an over-long line still imports its first 254.
class CsvLine final {
public:
    static constexpr int MaxFields = 254;

    CsvLine() = default;
    explicit CsvLine(const QString &line);

    int fieldCount() const { return int(m_starts.size()) - 1; }
    // Field k (from 1); empty for k outside 1 .. fieldCount().
    QString field(int k) const;
    // "k: text" for each field, as the import dialog lists them.
    QStringList numberedFields() const;

private:
    QString m_line;
    QList<int> m_starts; // 0-based start of each field, then the end mark (length + 1)
};

// Which import field fills each of the thirteen table fields; 0 or less: not filled.
struct CsvImportMapping {
    static constexpr int Count = 13;
    static const std::array<const char *, Count> &tableFields();
    static const std::array<const char *, Count> &labels();
    std::array<int, Count> numbers{};
    // The file's first line names the columns: it is read past, not imported.
    bool firstLineIsHeader = false;
};

// How the bytes of an import file become text. Spreadsheets on Windows write their 8-bit code
// page, others UTF-8 or UTF-16 with a byte-order mark: a byte-order mark decides; otherwise a
// file that is valid UTF-8 throughout is UTF-8, and any other file is in the code page given
// (the setting "ImportCodePage", Windows-1252 unless set).
class CsvEncoding final {
public:
    enum class Kind { Utf8, Utf8WithMark, Utf16LE, Utf16BE, CodePage };
    static constexpr auto DefaultCodePage = "Windows-1252";

    CsvEncoding() = default;
    static CsvEncoding codePage(const QString &name);

    // Reads the device through once, a chunk at a time, and leaves it at its start. A code
    // page the system does not know is taken as Windows-1252.
    static CsvEncoding detect(QIODevice &device, const QString &codePage = DefaultCodePage);

    Kind kind() const { return m_kind; }
    // What the import dialog shows: "UTF-8", "UTF-16LE", "Windows-1252", ...
    QString name() const;
    // Bytes of the byte-order mark, which no line includes.
    int markSize() const;
    // 2 for UTF-16, whose line ends are two bytes.
    int unitSize() const;
    QStringDecoder decoder() const;

private:
    Kind m_kind = Kind::Utf8;
    QString m_codePage;
};

// Reads an import file line by line from a device, never the whole file at once: CR LF (or a
// lone LF) ends a line; a last line without an end still counts, a final line end makes no
// empty line. A line that cannot be decoded (not UTF-8 in a file marked as UTF-8) is a read
// error.
class CsvLineReader final {
public:
    // The device is read from its current position, which is where the file starts.
    CsvLineReader(QIODevice &device, const CsvEncoding &encoding);
    bool atEnd();
    // False when the line cannot be read as text; the reader has moved past it either way.
    bool readLine(QString &line);
    // Bytes of the file read into lines so far.
    qint64 position() const { return m_consumed; }
    qint64 size() const { return m_size; }

private:
    bool fill();
    qsizetype lineEnd() const;

    QIODevice &m_device;
    CsvEncoding m_encoding;
    QStringDecoder m_decoder;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qsizetype m_scanned = 0;
    qint64 m_consumed = 0;
    qint64 m_size = 0;
};

// The import into Company.DB: every line becomes one new record through the table's rules.
class CsvImport final {
public:
    struct Result {
        int lines = 0;
        int imported = 0;
        bool readError = false;
        bool recordError = false;
        bool cancelled = false;
        // The database failed under the import (a lost server, a full disk): `imported`
        // records are stored, the rest of the file is not.
        bool interrupted = false;
    };
    // What the progress is told before each line, and once more at the end.
    struct Step {
        int lines = 0;    // lines read so far
        int settled = 0;  // of them, the lines whose records are on disk (or that failed)
        int imported = 0; // records on disk: the only count a caller may show as imported
        qint64 done = 0;  // bytes read
        qint64 total = 0; // bytes of the file, 0 when unknown
    };
    // False cancels the import there; the records already posted are committed and stay.
    using Progress = std::function<bool(const Step &)>;
    // The posted records are committed together, at the end, and on cancel: one synced commit
    // for each post (or for every few lines) made a large import many times slower than the
    // inserts themselves. A batch lasts at least CommitMs and at least CommitShare times as
    // long as the last commit took, so that a slow disk's syncs stay a small part of the work;
    // it ends after MaxCommitMs or MaxBatchRows whatever the disk, so that a crash loses little
    // (none of it reported as imported) and other handlers run between batches.
    static constexpr qint64 CommitMs = 250;
    static constexpr qint64 MaxCommitMs = 2000;
    static constexpr int CommitShare = 9;
    static constexpr int MaxBatchRows = 50'000;
    // After a batch had to be done again record by record, how long batches stay that way (a
    // file full of duplicates would otherwise be done twice).
    static constexpr qint64 CarefulMs = 2000;
    // Lines are read this many at a time, up to two such blocks ahead of the line being posted,
    // and the table's rules are told what each field will be given (they work out telephone
    // numbers ahead, on a thread of their own).
    static constexpr int LookAheadLines = 256;

    static constexpr auto ReadErrorText = "There was an error during import";
    static constexpr auto RecordErrorText =
        "Some records may not have imported. This may be because a duplicate key (Company "
        "Name + Postal Code) already exists in the database";
    static constexpr auto FileIoErrorText = "File I/O error.";

    // `codePage`: the 8-bit code page of files that are not UTF-8.
    CsvImport(Table &company, UserPrompts &prompts,
              QString codePage = QString::fromLatin1(CsvEncoding::DefaultCodePage));

    // The prospects window: while the import runs its pending mark is held, so the refresh
    // that every post requests is asked for once, when the import ends.
    void setRefreshTarget(HistoryRefreshTarget *target) { m_refresh = target; }

    // The first line of the file; false (and "File I/O error." shown) when it cannot be read.
    bool readFirstLine(const QString &fileName, QString &line);
    // The encoding of the file last read or imported.
    const CsvEncoding &encoding() const { return m_encoding; }

    // The import command: asks first, imports, then shows the closing messages. A file that
    // cannot be opened is reported and nothing is inserted. An import the database cut short
    // says what failed and how far it came: "N of M rows stored; importing the same file again
    // adds only the rest" (the stored ones come back as duplicates of their key and are left).
    Result importFile(const QString &fileName, const CsvImportMapping &mapping,
                      const Progress &progress = {});

    // The loop alone, without the question and the messages: the device from its start,
    // line by line, in the encoding detected. An error of the database ends it (thrown); what
    // was stored until then is in lastResult().
    Result run(QIODevice &device, const CsvImportMapping &mapping, const Progress &progress = {});
    Result run(const QByteArray &data, const CsvImportMapping &mapping,
               const Progress &progress = {});

    const Result &lastResult() const { return m_last; }
    // How many lines the file holds, read as an import reads them.
    int countLines(QIODevice &device);

private:
    void importLine(const CsvLine &line, const CsvImportMapping &mapping);
    // Tells the rules of each mapped field what these lines give it; no lines: nothing more.
    void tellAhead(const QList<CsvLine> &lines, const CsvImportMapping &mapping);

    Table &m_company;
    UserPrompts &m_prompts;
    QString m_codePage;
    CsvEncoding m_encoding;
    QList<int> m_fieldIndexes;
    HistoryRefreshTarget *m_refresh = nullptr;
    Result m_last;
};
