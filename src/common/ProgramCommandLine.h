#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

// The command line every program of the suite shares: --help, --version (with --verbose, the
// versions of the libraries that speak to the outside), and the program's own options. It is
// read before the program touches a file, a socket or the window system, so a mistyped option
// changes nothing: the program ends with exit code 2 and its usage on standard error.
class ProgramCommandLine final {
public:
    // Usage: ProgramCommandLine line("telvoran-backup", "Writes one archive of ...");
    //        line.parser().addOption(...); line.parser().addPositionalArgument(...);
    //        if (const auto code = line.parse(arguments, minimum, maximum)) return *code;
    ProgramCommandLine(QString program, const QString &description);

    QCommandLineParser &parser() { return m_parser; }
    const QCommandLineParser &parser() const { return m_parser; }

    // The exit code when the program must end now: 0 after --help or --version (written to
    // standard output), 2 on an unknown option, a missing value or a number of positional
    // arguments outside [minimum, maximum] (the error and the usage on standard error).
    // std::nullopt when the program goes on with what was parsed.
    std::optional<int> parse(const QStringList &arguments, int minimumPositional = 0,
                             int maximumPositional = 0);
    std::optional<int> parse(const QStringList &arguments, int minimumPositional,
                             int maximumPositional, QTextStream &out, QTextStream &err);

    // The program's own usage (the --help text).
    QString helpText() const;
    // "telvoran-backup 0.1"; with `verbose`, one more line per library.
    QString versionText(bool verbose) const;
    // A usage error of the program's own: the text and the usage on standard error; returns 2.
    int usageError(const QString &text) const;

    // The suite's version, as the build gives it.
    static QString version();

private:
    QString m_program;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_verbose;
};
