#include "SipLineBench.h"
#include "support/SippProcess.h"

#include <QElapsedTimer>
#include <QTest>

// Session timers (RFC 4028) in real time, with sipp from Debian as three callers on 127.0.0.1 at
// once: the line refreshes a call by UPDATE, by re-INVITE where the caller lacks UPDATE, and
// hangs up a call whose caller stops refreshing.
class TestSipTimers : public QObject {
    Q_OBJECT
private slots:
    void sessionTimers();
};

namespace {

constexpr int Seconds = 90;

// A line whose calls never end for want of the caller's sound: sipp sends none.
std::unique_ptr<SipLineBench> timedLine() {
    return std::make_unique<SipLineBench>(1, 200, false, 30,
                                          [](SipAccount &account) { account.mediaTimeout = 0; });
}

} // namespace

void TestSipTimers::sessionTimers() {
    auto byUpdate = timedLine();
    auto byInvite = timedLine();
    auto lapsed = timedLine();
    for (SipLineBench *bench : {byUpdate.get(), byInvite.get(), lapsed.get()})
        QVERIFY(bench->waitFor([&] { return bench->armed(); }, 5000));
    const QString asked =
        QStringLiteral("      Supported: timer\n      Session-Expires: %1").arg(Seconds);
    // Refreshes come every 45 s; the calls last past 200 s.
    const QMap<QString, QString> refreshed{
        {"SECONDS", QString::number(Seconds)}, {"WAIT", "60000"}, {"LAST", "22000"}};
    QMap<QString, QString> update = refreshed;
    update["HEADERS"] = asked + "\n      Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, UPDATE";
    QMap<QString, QString> invite = refreshed;
    invite["HEADERS"] = asked + "\n      Allow: INVITE, ACK, BYE, CANCEL";
    const QMap<QString, QString> lapse{{"SECONDS", QString::number(Seconds)},
                                       {"WAIT", "80000"},
                                       {"HEADERS", asked + ";refresher=uac"}};
    SippProcess first = SippProcess::caller(byUpdate->scenario("timer_update.xml", update),
                                            "127.0.0.1", byUpdate->account.localPort, 1, 280);
    SippProcess second = SippProcess::caller(byInvite->scenario("timer_reinvite.xml", invite),
                                             "127.0.0.1", byInvite->account.localPort, 1, 280);
    SippProcess third = SippProcess::caller(lapsed->scenario("timer_lapse.xml", lapse), "127.0.0.1",
                                            lapsed->account.localPort, 1, 280);
    QElapsedTimer since;
    since.start();
    QVERIFY(first.start() && second.start() && third.start());

    // No refresh came: the line hangs up shortly before the session would expire.
    QVERIFY(lapsed->waitFor([&] { return third.finished(); }, 100000));
    const qint64 lapsedMs = since.elapsed();
    QVERIFY2(third.exitCode() == 0, qPrintable(lapsed->shown.join('|') + "\n" + third.output()));
    QVERIFY2(lapsedMs > (Seconds - 32) * 1000 && lapsedMs < Seconds * 1000,
             qPrintable(QString::number(lapsedMs)));
    QVERIFY(lapsed->waitFor(
        [&] {
            return lapsed->shown.contains("Call ended: the far end stopped refreshing the session");
        },
        5000));

    QVERIFY(byUpdate->waitFor([&] { return first.finished() && second.finished(); }, 250000));
    QVERIFY2(first.exitCode() == 0, qPrintable(byUpdate->shown.join('|') + "\n" + first.output()));
    QVERIFY2(second.exitCode() == 0,
             qPrintable(byInvite->shown.join('|') + "\n" + second.output()));
    // Both calls were up until their callers hung up, past 200 s.
    QVERIFY2(since.elapsed() > 200000, qPrintable(QString::number(since.elapsed())));
    for (SipLineBench *bench : {byUpdate.get(), byInvite.get()})
        QCOMPARE(bench->shown.filter("Call ended").size(), 0);
}

QTEST_GUILESS_MAIN(TestSipTimers)
#include "tst_siptimers.moc"
