#include "FaxPattern.h"
#include "SipLineBench.h"
#include "fax/FaxDocument.h"
#include "fax/FaxDocumentWriter.h"

#include <QImage>
#include <QProcess>
#include <QTest>

// A fax over a SIP line in real time: the real line controller on a SIP device, and a fax
// machine of spandsp's own T.30 transmitter calling it on 127.0.0.1.
class TestSipFax : public QObject {
    Q_OBJECT
private slots:
    void receivesAFax_data();
    void receivesAFax();
};

void TestSipFax::receivesAFax_data() {
    QTest::addColumn<int>("hangUpAfterPages");
    QTest::addColumn<int>("pagesKept");
    // A gateway's switch to T.38 is refused (488); the fax goes on in G.711.
    QTest::addColumn<bool>("offerT38");
    QTest::newRow("whole fax") << 0 << 2 << false;
    // The pages confirmed before the sender broke off are kept.
    QTest::newRow("sender hangs up after page 1") << 1 << 1 << false;
    QTest::newRow("T.38 refused, G.711 fax") << 0 << 2 << true;
}

void TestSipFax::receivesAFax() {
    QFETCH(int, hangUpAfterPages);
    QFETCH(int, pagesKept);
    QFETCH(bool, offerT38);
    SipLineBench bench(1, 500, true);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    const QList<QImage> sent{faxPattern(0, 200), faxPattern(1, 160)};
    const QString sentFile = bench.temp("sent.tif");
    FaxDocumentWriter writer(sentFile);
    for (const QImage &page : sent)
        writer.addPage(page, FaxResolution::Fine);
    writer.finish();

    bool faxEnded = false;
    ReceivedFaxFile received;
    QObject::connect(bench.device, &TelephonyDevice::OnFaxStatus, [&](bool, bool last) {
        if (last) {
            faxEnded = true;
            received = bench.device->receivedFax();
        }
    });
    // The line tells what the call left behind, as it does for the simulated caller's faxes.
    QList<ReceivedFax> told;
    QObject::connect(bench.line.get(), &LineController::faxReceived,
                     [&](const ReceivedFax &fax) { told << fax; });
    QProcess sender;
    sender.setProcessChannelMode(QProcess::MergedChannels);
    sender.start(QStringLiteral(FAX_SENDER),
                 {QString::number(bench.account.localPort), sentFile, QStringLiteral("60"),
                  QString::number(hangUpAfterPages), offerT38 ? "t38" : "g711"});
    QVERIFY(sender.waitForStarted(5000));
    QVERIFY(bench.waitFor([&] { return sender.state() == QProcess::NotRunning; }, 70000));
    const QString said = QString::fromUtf8(sender.readAll());
    QVERIFY2(sender.exitCode() == 0, qPrintable(said + bench.shown.join('|')));
    if (offerT38)
        QVERIFY2(said.contains("T.38 answered 488"), qPrintable(said));
    QVERIFY(bench.waitFor([&] { return faxEnded; }, 5000));
    QVERIFY(bench.shown.contains("Incomming Fax"));

    // Page for page and pixel for pixel what the sender's file holds, named by the date.
    QCOMPARE(received.pages, pagesKept);
    QCOMPARE(QFileInfo(received.file).dir(), QDir(bench.device->faxDirectory()));
    QVERIFY(received.file.endsWith(".fax"));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().file, received.file);
    QCOMPARE(told.first().pages, pagesKept);
    QCOMPARE(told.first().caller.callerId, QString("01614960111"));
    const FaxDocument document(received.file);
    QCOMPARE(document.pageCount(), pagesKept);
    for (int i = 0; i < pagesKept; ++i) {
        QCOMPARE(document.page(i).resolution(), FaxResolution::Fine);
        QVERIFY2(samePixels(document.page(i).image, sent[i]), qPrintable(QString::number(i)));
    }
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
}

QTEST_GUILESS_MAIN(TestSipFax)
#include "tst_sipfax.moc"
