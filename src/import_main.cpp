#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "config/AliasFile.h"
#include "config/ProfilePaths.h"
#include "prospects/CsvImport.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

// Exit statuses an administrator's script can tell apart.
enum Status { Imported = 0, SomeRejected = 1, Usage = 2, Failed = 3 };

// The import's messages on standard error. The command line itself answers the import's own
// question (whether to import the file); nobody is there to answer any other, so each takes
// the negative answer.
class ConsolePrompts final : public UserPrompts {
public:
    explicit ConsolePrompts(QString answered)
        : m_answered(std::move(answered)) {}
    void information(const QString &text) override { say(text); }
    void error(const QString &text) override { say(text); }
    Answer askYesNo(const QString &text) override {
        if (text == m_answered)
            return Answer::Yes;
        say(text);
        return Answer::No;
    }
    Answer askOkCancel(const QString &text) override {
        say(text);
        return Answer::Cancel;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    void setBusy(bool) override {}

private:
    QString m_answered;
    static void say(const QString &text) {
        QTextStream(stderr) << "telvoran-import: " << text << "\n";
    }
};

// "Title,FirstName,…": the table field each column of the file fills, in the file's order
// (an empty name skips its column); nullopt, with `problem` set, for a name of no field.
std::optional<CsvImportMapping> mappingOf(const QString &list, QString *problem) {
    CsvImportMapping m;
    const QStringList names = list.split(u',');
    for (qsizetype column = 0; column < names.size(); ++column) {
        const QString name = names[column].trimmed();
        if (name.isEmpty())
            continue;
        bool found = false;
        for (int i = 0; i < CsvImportMapping::Count; ++i) {
            if (name.compare(QLatin1String(CsvImportMapping::tableFields()[size_t(i)]),
                             Qt::CaseInsensitive) == 0) {
                m.numbers[size_t(i)] = int(column) + 1;
                found = true;
            }
        }
        if (!found) {
            *problem = QStringLiteral("\"%1\" is no field of the company table").arg(name);
            return std::nullopt;
        }
    }
    return m;
}

QString allFields() {
    QStringList names;
    for (const char *f : CsvImportMapping::tableFields())
        names.append(QString::fromLatin1(f));
    return names.join(u',');
}

} // namespace

// Imports a CSV file of companies into the prospects database, as the desk's Import does: the
// same rules, the same duplicates left out, the same counts.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telvoran-import"));
    QTextStream out(stdout), err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Imports a CSV file of companies into the prospects database. Exit status: "
                       "0 every line imported, 1 some lines were not (a duplicate key, a line "
                       "that could not be read), 2 a wrong command line, 3 the import failed or "
                       "was cut short."));
    parser.addHelpOption();
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("The database: a directory or a postgresql:// address (its password from "
                       "~/.pgpass). Default: the profile's."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption fields(
        QStringLiteral("fields"),
        QStringLiteral("The table field each column of the file fills, in order, comma-separated; "
                       "an empty name skips a column. Default: %1.")
            .arg(allFields()),
        QStringLiteral("LIST"), allFields());
    const QCommandLineOption codePage(
        QStringLiteral("code-page"),
        QStringLiteral("The 8-bit code page of a file that is not UTF-8. Default: %1.")
            .arg(QLatin1String(CsvEncoding::DefaultCodePage)),
        QStringLiteral("NAME"), QString::fromLatin1(CsvEncoding::DefaultCodePage));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No progress, even on a terminal."));
    parser.addOptions({database, fields, codePage, quiet});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The CSV file."));
    if (!parser.parse(app.arguments())) {
        err << "telvoran-import: " << parser.errorText() << "\n";
        return Usage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return Imported;
    }
    if (parser.positionalArguments().size() != 1) {
        err << "usage: telvoran-import [--database ADDRESS] [--fields LIST] FILE\n";
        return Usage;
    }
    QString problem;
    const std::optional<CsvImportMapping> mapping = mappingOf(parser.value(fields), &problem);
    if (!mapping) {
        err << "telvoran-import: " << problem << "\n";
        return Usage;
    }

    const QString file = parser.positionalArguments().first();
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) {
        err << "telvoran-import: cannot read " << file << "\n";
        return Failed;
    }
    ConsolePrompts prompts(QStringLiteral("Import ") + file + QStringLiteral("?"));
    QString location = parser.value(database);
    if (location.isEmpty()) {
        location = AliasFile(ProfilePaths::defaults().aliasFile)
                       .aliasDirectory(QString::fromLatin1(AliasFile::ParlumenData), prompts);
        if (location.isEmpty())
            return Failed;
    }
    try {
        SystemClock clock;
        Database db(location, clock);
        ProspectsSchema::create(db);
        TDMData data(db, prompts);
        data.openTables();
        CsvImport import(data.TblData(), prompts, parser.value(codePage));
        // A line on the terminal, written again a few times a second; none into a file.
        const bool showProgress = !parser.isSet(quiet) && isatty(STDERR_FILENO);
        QElapsedTimer shown;
        shown.start();
        const auto progress = [&](const CsvImport::Step &s) {
            if (showProgress && shown.elapsed() >= 200) {
                shown.restart();
                err << "\r" << s.lines << " lines read, " << s.imported << " imported";
                if (s.total > 0)
                    err << " (" << (s.done * 100 / s.total) << " %)";
                err.flush();
            }
            return true;
        };
        const CsvImport::Result r = import.importFile(file, *mapping, progress);
        if (showProgress)
            err << "\r\033[K";
        err.flush();
        data.closeTables();
        out << r.lines << " lines read, " << r.imported << " records imported, "
            << (r.lines - r.imported) << " not imported\n";
        // Cut short (the database went away): what was stored stays, and is told.
        if (r.interrupted)
            return Failed;
        return r.lines == r.imported && !r.readError && !r.recordError ? Imported : SomeRejected;
    } catch (const std::exception &e) {
        err << "telvoran-import: " << e.what() << "\n";
        return Failed;
    }
}
