/*
 * Checks the help file loader and the window that shows its topics. A small fixture written to a
 * temporary folder covers parsing, keyword search and unknown topics; the last tests load the
 * delivered help file instead, and hold it to the topic numbers and search words that the program
 * and its users rely on. A topic is looked up by number, and an unknown number gives a null
 * pointer from the file and false from the window.
 */
#include "shell/HelpFile.h"
#include "shell/ui/HelpWindow.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The file is closed, and so written out, when f goes out of scope at the return. The folder stays
// the caller's, and the path is good only as long as dir lives.
QString writeHelp(const QTemporaryDir &dir, const QByteArray &text) {
    const QString path = dir.filePath("Telvoran.hlp");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// A topic runs from its @topic line to the next one, and the line before the first belongs to
// none, so three topics result. Keywords are separated by semicolons.
const QByteArray Fixture = "# notes\n@topic 0\n@title Contents\n@keywords contents\n"
                           "<a href=\"topic:7\">seven</a>\n"
                           "@topic 7\n@title Filters\n@keywords filter; expression\n<p>x</p>\n"
                           "@topic 8\n@title Faxes\n@keywords fax; zoom\n<p>y</p>\n";
} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void parsesTopicsKeywordsAndText() {
        QTemporaryDir dir;
        const HelpFile help = HelpFile::load(writeHelp(dir, Fixture));
        QCOMPARE(help.topics().size(), 3);
        QCOMPARE(help.topic(7)->title, QString("Filters"));
        QCOMPARE(help.topic(7)->keywords, QStringList({"filter", "expression"}));
        QVERIFY(help.topic(8)->html.contains("<p>y</p>"));
        QVERIFY(!help.topic(2));
        QCOMPARE(help.contents()->number, 0);
    }

    void searchMatchesKeywordPrefixes_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QList<int>>("topics");
        // The numbers stand in the order of the file, and the comparison includes the order.
        QTest::newRow("empty lists all") << "" << QList<int>{0, 7, 8};
        // Case does not count and the start of a word is enough: FIL finds the keyword filter.
        QTest::newRow("prefix any case") << "FIL" << QList<int>{7};
        QTest::newRow("second keyword") << "zo" << QList<int>{8};
        QTest::newRow("title") << "Fax" << QList<int>{8};
        QTest::newRow("nothing") << "qq" << QList<int>{};
    }
    void searchMatchesKeywordPrefixes() {
        QFETCH(QString, word);
        QFETCH(QList<int>, topics);
        QTemporaryDir dir;
        const HelpFile help = HelpFile::load(writeHelp(dir, Fixture));
        QList<int> found;
        for (const HelpFile::Topic *t : help.search(word))
            found.append(t->number);
        QCOMPARE(found, topics);
    }

    void missingFileIsReportedNotFatal() {
        const HelpFile help = HelpFile::load("/nonexistent/Telvoran.hlp");
        QVERIFY(help.isEmpty());
        QVERIFY(help.error().contains("/nonexistent/Telvoran.hlp"));
        HelpWindow window;
        window.setHelpFile("/nonexistent/Telvoran.hlp");
        // With nothing loaded the window answers false, and the program goes on.
        QVERIFY(!window.showTopic(5));
    }

    void windowOpensTopicsAndFollowsLinks() {
        QTemporaryDir dir;
        HelpWindow window;
        window.setHelpFile(writeHelp(dir, Fixture));
        window.showContents();
        QCOMPARE(window.currentTopic(), 0);
        QVERIFY(window.showTopic(8));
        QCOMPARE(window.currentTopic(), 8);
        QVERIFY(!window.showTopic(42));
        window.showSearch("f");
        // The letter f begins filter and fax but no word of topic 0; the list shows titles, not
        // the keywords that matched.
        QCOMPARE(window.searchResults(), QStringList({"Filters", "Faxes"}));
        QCOMPARE(window.searchOutcome(), QString());
        // A search that finds nothing says so.
        window.showSearch("qq");
        QVERIFY(window.searchResults().isEmpty());
        QCOMPARE(window.searchOutcome(), QString("No topic is about \"qq\"."));
    }

    // What a user of the attendant looks for finds its topic in the delivered file.
    void deliveredTopicsAreFoundByWhatUsersLookFor_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("title");
        QTest::newRow("the simulated telephone") << "simulated"
                                                 << "The Simulated Telephone";
        QTest::newRow("the keypad") << "keypad"
                                    << "What callers do with the keypad";
        QTest::newRow("leaving a message") << "leave a message"
                                           << "Leaving a message";
        QTest::newRow("the incoming messages browser") << "incoming messages"
                                                       << "Incoming messages";
    }
    void deliveredTopicsAreFoundByWhatUsersLookFor() {
        QFETCH(QString, keyword);
        QFETCH(QString, title);
        const HelpFile help =
            HelpFile::load(QStringLiteral(TELVORAN_SOURCE_DIR "/data/Help/Telvoran.hlp"));
        QStringList titles;
        for (const HelpFile::Topic *t : help.search(keyword))
            titles << t->title;
        // Other topics may be found as well; on failure the message lists the titles that were.
        QVERIFY2(titles.contains(title), qPrintable(titles.join(" | ")));
    }

    // The dialogs open these topics by number; the delivered help file must hold each of them.
    void deliveredHelpFileHoldsEveryTopicTheProgramOpens() {
        const HelpFile help =
            HelpFile::load(QStringLiteral(TELVORAN_SOURCE_DIR "/data/Help/Telvoran.hlp"));
        QVERIFY2(help.error().isEmpty(), qPrintable(help.error()));
        // Written by hand: when a dialog opens a further topic, its number has to be added here as
        // well.
        for (int number : {HelpFile::ContentsTopic, 1, 2, 3, 4, 5, 6, 10, 11, 12, 25, 30, 99,
                           HelpWindow::HowToUseHelpTopic})
            QVERIFY2(help.topic(number), qPrintable(QString("topic %1").arg(number)));
        // Every link between topics leads somewhere.
        const QRegularExpression link(QStringLiteral("href=\"topic:(\\d+)\""));
        // The captured group is the topic number: a link to topic:7 gives 7, which must be a topic
        // of the same file.
        for (const HelpFile::Topic &t : help.topics())
            for (const auto &m : link.globalMatch(t.html))
                QVERIFY2(
                    help.topic(m.captured(1).toInt()),
                    qPrintable(QString("link from %1 to %2").arg(t.number).arg(m.captured(1))));
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
