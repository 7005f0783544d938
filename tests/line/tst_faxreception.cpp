/*
 * Plays whole fax calls against a simulated line and checks that the call moves to the fax phase
 * and leaves one readable document in the fax directory. A data table gives the settings, the
 * pages to send, the expected file name and the page count. receive() builds the images first,
 * sends the tone during the greeting and opens the file only after the line is armed again. The
 * second test sends the same tone to a line without AcceptFaxes and expects the ordinary prompts
 * to go on.
 */
#include "LineTestBench.h"

#include "fax/FaxDocument.h"
#include "fax/FaxDocumentWriter.h"
#include "fax/FaxTestPage.h"
#include "line/FaxFileWriter.h"

#include <QGuiApplication>

// Fax reception on a line: the fax tone heard during the greeting, the operator's command,
// and the fax file the receiver writes, read back as a fax document.
class TestFaxReception : public QObject {
    Q_OBJECT
private slots:
    void receive_data();
    void receive();
    void noFaxToneWithoutAcceptFaxes();
};

void TestFaxReception::receive_data() {
    QTest::addColumn<bool>("acceptFaxes");
    QTest::addColumn<QString>("pages"); // "test page", "picture and document"
    QTest::addColumn<bool>("earlierFax");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("pageCount");

    QTest::newRow("fax tone during the greeting, the generated test page")
        << true << "test page" << false << "12210001.fax" << 1;
    // Three pages: one for the picture and two for the document, in the order in which the images
    // are listed.
    QTest::newRow("a picture and a two-page fax document")
        << true << "picture and document" << false << "12210001.fax" << 3;
    QTest::newRow("the first free number of the day")
        << true << "test page" << true << "12210002.fax" << 1;
    QTest::newRow("menu command on a line without AcceptFaxes goes to FaxPath too")
        << false << "test page" << false << "12210001.fax" << 1;
}

void TestFaxReception::receive() {
    QFETCH(bool, acceptFaxes);
    QFETCH(QString, pages);
    QFETCH(bool, earlierFax);
    QFETCH(QString, fileName);
    QFETCH(int, pageCount);

    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AcceptFaxes", acceptFaxes ? "True" : "False");
    const QString faxPath = bench.path("Faxes"); // not made yet
    bench.setTapi("FaxPath", faxPath);
    QStringList images;
    if (pages == "picture and document") {
        const QDate day(2026, 12, 21);
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::white);
        for (int y = 100; y < 200; ++y)
            for (int x = 100; x < 700; ++x)
                picture.setPixel(x, y, qRgb(0, 0, 0));
        images << bench.path("picture.png");
        QVERIFY(picture.save(images.last()));
        images << bench.path("document.tif");
        // The pages are written and finished before the call, because the caller gets only the
        // paths of the images.
        FaxDocumentWriter document(images.last());
        document.addPage(FaxTestPage::render(day, FaxResolution::Fine), FaxResolution::Fine);
        document.addPage(FaxTestPage::render(day, FaxResolution::Standard),
                         FaxResolution::Standard);
        document.finish();
    }
    // Only this row makes the directory beforehand; in the others the reception itself has to
    // create it. The file takes number 0001, so the new fax must become 12210002.fax.
    if (earlierFax) {
        QVERIFY(QDir().mkpath(faxPath));
        QFile earlier(faxPath + "/12210001.fax");
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("kept");
    }
    LineController &line = bench.addLine();
    FaxFileWriter writer;
    bench.device().setFaxPageWriter(&writer);
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(bench.waitForPrompt("Greeting.wav"));
    // Filled by the slot below for the fax phase only, so messages handled during the greeting do
    // not count.
    QList<int> handledInFax;
    connect(&line, &LineController::messageHandling, [&](int message, CallPhase phase) {
        if (phase == CallPhase::phFax)
            handledInFax << message;
    });
    // The tone is sent in the row without AcceptFaxes as well, since this call also gives the
    // caller the pages to send; there the posted command moves the call on.
    QVERIFY(bench.caller().sendFaxTone(images));
    if (!acceptFaxes)
        line.post(LM_RECEIVE_FAX); // "Accept the Incomming Fax"
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phFax; }, 5000));
    // The greeting stopped and the call went to the receiver.
    QVERIFY(bench.playing().isEmpty());
    QVERIFY(bench.runUntil([&] { return bench.shown[1].contains("Incomming Fax"); }, 1000));
    // The line is armed again only once the call is over, so the fax file may be read from here
    // on.
    QVERIFY(bench.waitForArmed(1, 120000));
    QVERIFY2(bench.prompts.shown().isEmpty(), qPrintable(bench.prompts.texts().join(" | ")));
    QCOMPARE(bench.device().lastFaxError(), QString());
    // Nothing but the hang-up was handled while the fax came in: no greeting's end moved on.
    for (int message : handledInFax)
        QVERIFY2(message == LM_HANG_UP || message == LM_TAPI_STATUS || message == LM_SHOW_STATUS,
                 qPrintable(QString::number(message)));

    const QString file = faxPath + "/" + fileName;
    QCOMPARE(bench.device().lastFaxFile(), file);
    const FaxDocument fax(file);
    QCOMPARE(fax.pageCount(), pageCount);
    // The picture is 800 pixels wide and comes first, so in that row a width of 1728 also shows
    // that it was brought to the fax width.
    QCOMPARE(fax.page(0).image.width(), 1728);
    if (earlierFax) {
        QFile earlier(faxPath + "/12210001.fax");
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("kept"));
    }
    // Only the finished fax is left in the directory.
    QCOMPARE(QDir(faxPath).entryList(QDir::Files | QDir::Hidden).size(), earlierFax ? 2 : 1);
}

void TestFaxReception::noFaxToneWithoutAcceptFaxes() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(bench.caller().sendFaxTone());
    // Hold.wav follows the greeting in the ordinary cycle. Reaching it shows that the tone alone
    // did not turn the call aside.
    QVERIFY(bench.waitForPrompt("Hold.wav", 1, 30000));
    QVERIFY(line.phase() != CallPhase::phFax);
    QVERIFY(!bench.shown[1].contains("Incomming Fax"));
}

// The generated test page draws text, which needs the fonts of a GUI application.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    TestFaxReception test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_faxreception.moc"
