// A main terminal and two workstations as separate processes, sharing one prospects database on
// a PostgreSQL server that the test starts: what one desk enters the others find, a record in
// edit on one desk is locked on the others, and the server may go away for a while.

#include "TerminalProcess.h"
#include "support/PostgresServer.h"

#include <QTemporaryDir>
#include <memory>

using namespace terminals;

namespace {

const QString ZetaTel = QStringLiteral("01614961234");

} // namespace

class TstSharedTerminals : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    PostgresServer *m_server = nullptr;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<Terminal> m_main;
    std::unique_ptr<Terminal> m_ws1;
    std::unique_ptr<Terminal> m_ws2;

    QString home(const QString &name) const { return m_dir.filePath(name); }

    // Rings line `line` of the main terminal with `number` and gives which of `companies` the
    // line shows for the caller (the lookup's result), or empty when none is shown.
    QString lookupOnMain(int line, const QString &number, const QStringList &companies) {
        const qsizetype from = m_main->mark();
        if (!m_main->command(QStringLiteral("ring %1 ").arg(line) + number))
            return QStringLiteral("(no ring)");
        const QString shown = QStringLiteral("shown %1 ").arg(line);
        QStringList alternatives;
        for (const QString &c : companies)
            alternatives << QRegularExpression::escape(c);
        const QString found =
            m_main->waitFor(QRegularExpression(u'^' + QRegularExpression::escape(shown) + u'(' +
                                               alternatives.join(u'|') + QStringLiteral(")$")),
                            WaitMs, from);
        m_main->command(QStringLiteral("hangup %1").arg(line));
        m_main->waitForLine(shown + QStringLiteral("Auto Answer Mode"), 10000, from);
        return found.mid(shown.size());
    }

private slots:
    void initTestCase() {
        TELVORAN_SHARED_SERVER(m_server);
        QString error;
        const QString database = m_server->createDatabase(&error);
        QVERIFY2(!database.isEmpty(), qPrintable(error));
        m_listener = std::make_unique<Listener>();
        const quint16 port = m_listener->port();
        m_main = std::make_unique<Terminal>("main", home("main"), port, true, QString(), database);
        QVERIFY2(m_main->waitForLine("ready lines=2", StartMs),
                 qPrintable(m_main->lines().join('\n')));
        QVERIFY(m_main->waitForLine("shown 1 Auto Answer Mode"));
        QVERIFY(m_main->waitForLine("shown 2 Auto Answer Mode"));
        m_ws1 = std::make_unique<Terminal>("ws1", home("ws1"), port, false, QString(), database);
        m_ws2 = std::make_unique<Terminal>("ws2", home("ws2"), port, false, QString(), database);
        QVERIFY2(m_ws1->waitForLine("ready lines=2", StartMs),
                 qPrintable(m_ws1->lines().join('\n')));
        QVERIFY2(m_ws2->waitForLine("ready lines=2", StartMs),
                 qPrintable(m_ws2->lines().join('\n')));
    }

    void companyAddedOnAWorkstationIsFoundByTheMainTerminal() {
        const QStringList answers{QStringLiteral("No Record"), QStringLiteral("Zeta")};
        QCOMPARE(lookupOnMain(1, ZetaTel, answers), QStringLiteral("No Record"));
        QVERIFY(m_ws1->command("add Zeta " + ZetaTel));
        QCOMPARE(lookupOnMain(1, ZetaTel, answers), QStringLiteral("Zeta"));
    }

    void secondTerminalEditingOneCompanyGetsTheLock() {
        QVERIFY(m_ws1->command("edit Zeta"));
        const qsizetype from = m_ws2->mark();
        QVERIFY(!m_ws2->command("edit Zeta"));
        // CheckTableAccess asked after its silent attempts, naming the holder.
        QVERIFY(m_ws2->waitForLine(
            "prompt okcancel  Record locked by another user. User: ws1.   Retry? ", WaitMs, from));
    }

    void killedTerminalFreesItsLock() {
        m_ws1->kill();
        bool edited = false;
        for (int attempt = 0; attempt < 20 && !edited; ++attempt) {
            edited = m_ws2->command("edit Zeta");
            if (!edited)
                QTest::qWait(100);
        }
        QVERIFY(edited);
        QVERIFY(m_ws2->command("cancel"));
    }

    void serverRestartInTheMiddleOfWorkIsSurvived() {
        const qsizetype from = m_main->mark();
        QString error;
        QVERIFY2(m_server->restart(&error), qPrintable(error));
        // The lines go on answering; the caller is not found while the server is away.
        const QStringList answers{QStringLiteral("No Record"), QStringLiteral("Zeta")};
        const QString during = lookupOnMain(2, ZetaTel, answers);
        QVERIFY2(!during.isEmpty(), "the line showed no lookup");
        // Told at most once, and found again once the connection is back.
        QString after;
        for (int attempt = 0; attempt < 10 && after != QLatin1String("Zeta"); ++attempt) {
            after = lookupOnMain(2, ZetaTel, answers);
            if (after != QLatin1String("Zeta"))
                QTest::qWait(500);
        }
        QCOMPARE(after, QStringLiteral("Zeta"));
        qsizetype told = 0;
        for (const QString &line : m_main->lines().mid(from))
            told += line.startsWith("prompt error The database server") ? 1 : 0;
        QVERIFY(told <= 1);
        for (const QString &line : m_main->lines().mid(from))
            QVERIFY2(!line.startsWith("prompt error") || line.contains("does not answer"),
                     qPrintable(line));
        QVERIFY(m_ws2->command("edit Zeta"));
        QVERIFY(m_ws2->command("cancel"));
    }

    void cleanupTestCase() {
        for (auto *t : {&m_ws2, &m_ws1, &m_main})
            t->reset();
    }
};

QTEST_GUILESS_MAIN(TstSharedTerminals)
#include "tst_sharedterminals.moc"
