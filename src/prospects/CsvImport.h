#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class HistoryRefreshTarget;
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
};

// Reads an import file line by line: CR LF (or a lone LF) ends a line; a last line without an
// end still counts, a final line end makes no empty line. A line that is not valid UTF-8 is a
// read error.
class CsvLineReader final {
public:
    explicit CsvLineReader(const QByteArray &data)
        : m_data(data) {}
    bool atEnd() const { return m_pos >= m_data.size(); }
    // False when the line cannot be read as text; the reader has moved past it either way.
    bool readLine(QString &line);
    qint64 position() const { return m_pos; }
    qint64 size() const { return m_data.size(); }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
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
    };
    // Called before each line with the lines done and the bytes read so far; false cancels the
    // import there (records already posted stay). Whenever `lines` is a multiple of
    // CommitLines, and at the end, every record of the lines done is on disk: only then may a
    // caller show the count as imported.
    using Progress = std::function<bool(int lines, qint64 done, qint64 total)>;
    // The records of this many lines are committed together: one synced write for each post
    // made a large import take a minute, most of it writing the same index pages again.
    static constexpr int CommitLines = 100;

    static constexpr auto ReadErrorText = "There was an error during import";
    static constexpr auto RecordErrorText =
        "Some records may not have imported. This may be because a duplicate key (Company "
        "Name + Postal Code) already exists in the database";
    static constexpr auto FileIoErrorText = "File I/O error.";

    CsvImport(Table &company, UserPrompts &prompts);

    // The prospects window: while the import runs its pending mark is held, so the refresh
    // that every post requests is asked for once, when the import ends.
    void setRefreshTarget(HistoryRefreshTarget *target) { m_refresh = target; }

    // The first line of the file; false (and "File I/O error." shown) when it cannot be read.
    bool readFirstLine(const QString &fileName, QString &line);

    // The import command: asks first, imports, then shows the closing messages. A file that
    // cannot be opened is reported and nothing is inserted.
    Result importFile(const QString &fileName, const CsvImportMapping &mapping,
                      const Progress &progress = {});

    // The loop alone, without the question and the messages.
    Result run(const QByteArray &data, const CsvImportMapping &mapping,
               const Progress &progress = {});

private:
    void importLine(const CsvLine &line, const CsvImportMapping &mapping);

    Table &m_company;
    UserPrompts &m_prompts;
    QList<int> m_fieldIndexes;
    HistoryRefreshTarget *m_refresh = nullptr;
};
