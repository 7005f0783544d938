#include "common/ProgramCommandLine.h"

#include <QTextStream>
#include <QtGlobal>
#include <cstdio>

#ifndef TELVORAN_VERSION
#error "TELVORAN_VERSION comes from the build"
#endif

ProgramCommandLine::ProgramCommandLine(QString program, const QString &description)
    : m_program(std::move(program))
    , m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
             QStringLiteral("Shows this help and ends."))
    , m_version(QStringLiteral("version"), QStringLiteral("Shows the version and ends."))
    , m_verbose(QStringLiteral("verbose"),
                QStringLiteral("With --version: the versions of Qt and of the SIP, fax and "
                               "database libraries too.")) {
    m_parser.setApplicationDescription(description);
    // "-abc" is one unknown option, not three: nothing is guessed from a mistyped word.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
    m_parser.addOption(m_verbose);
}

QString ProgramCommandLine::version() {
    return QStringLiteral(TELVORAN_VERSION);
}

QString ProgramCommandLine::helpText() const {
    // Qt names the program as it was started (a whole path, or a placeholder before the
    // application object exists); the usage names it as a user types it.
    QString text = m_parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage)) {
        const qsizetype end = text.indexOf(u' ', usage.size());
        text.replace(usage.size(), (end < 0 ? text.size() : end) - usage.size(), m_program);
    }
    return text;
}

QString ProgramCommandLine::versionText(bool verbose) const {
    QString text = m_program + u' ' + version() + u'\n';
    if (verbose) {
        text += QStringLiteral("Qt %1 (built with %2)\n")
                    .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
        text +=
            QStringLiteral("libre %1 (built with)\n").arg(QStringLiteral(TELVORAN_LIBRE_VERSION));
        text += QStringLiteral("spandsp %1 (built with)\n")
                    .arg(QStringLiteral(TELVORAN_SPANDSP_VERSION));
        text +=
            QStringLiteral("SQLite %1 (built with)\n").arg(QStringLiteral(TELVORAN_SQLITE_VERSION));
    }
    return text;
}

int ProgramCommandLine::usageError(const QString &text) const {
    QTextStream err(stderr);
    err << m_program << ": " << text << "\n\n" << helpText();
    return 2;
}

std::optional<int> ProgramCommandLine::parse(const QStringList &arguments, int minimumPositional,
                                             int maximumPositional) {
    QTextStream out(stdout), err(stderr);
    return parse(arguments, minimumPositional, maximumPositional, out, err);
}

std::optional<int> ProgramCommandLine::parse(const QStringList &arguments, int minimumPositional,
                                             int maximumPositional, QTextStream &out,
                                             QTextStream &err) {
    auto fail = [&](const QString &text) {
        err << m_program << ": " << text << "\n\n" << helpText();
        err.flush();
        return 2;
    };
    if (!m_parser.parse(arguments))
        return fail(m_parser.errorText());
    if (m_parser.isSet(m_help)) {
        out << helpText();
        out.flush();
        return 0;
    }
    if (m_parser.isSet(m_version)) {
        out << versionText(m_parser.isSet(m_verbose));
        out.flush();
        return 0;
    }
    const qsizetype given = m_parser.positionalArguments().size();
    if (given < minimumPositional)
        return fail(QStringLiteral("missing argument"));
    if (given > maximumPositional)
        return fail(QStringLiteral("unexpected argument \"%1\"")
                        .arg(m_parser.positionalArguments().at(maximumPositional)));
    return std::nullopt;
}
