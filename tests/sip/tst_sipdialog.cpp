#include "RtpTap.h"
#include "SipLineBench.h"
#include "support/SippProcess.h"

#include <QRegularExpression>
#include <QTest>
#include <algorithm>

// What a provider sends in a call besides its INVITE, with sipp from Debian as the caller on
// 127.0.0.1 and the real line controller answering: media changes, hold and resume.
class TestSipDialog : public QObject {
    Q_OBJECT
private slots:
    void mediaChangesKeepTheCall();
    void extensions_data();
    void extensions();
    void options_data();
    void options();
    void keysByInfo();
    void soundNeverPauses();
    void silentCallerIsHungUp();
};

namespace {

constexpr int StepMs = 1000;

// The messages sipp received, as its trace of them holds them, from the first line on.
QStringList received(const QString &scenarioFile) {
    QFile file(scenarioFile + ".messages");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString &part : text.split(QRegularExpression("-{20,}"))) {
        const qsizetype at = part.indexOf("message received");
        if (at < 0)
            continue;
        const qsizetype start = part.indexOf(QRegularExpression("[A-Z]"), part.indexOf('\n', at));
        if (start >= 0)
            messages << part.mid(start).trimmed();
    }
    return messages;
}

// The value of the header `name` in `message`; null when it has none.
QString header(const QString &message, const QString &name) {
    for (const QString &line : message.split('\n')) {
        if (line.startsWith(name + ":", Qt::CaseInsensitive))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

} // namespace

// Hold and resume while the greeting plays, the sound moved to another port, a codec change,
// a refused fax offer and an offer asked for: the call and its greeting go on through them all.
void TestSipDialog::mediaChangesKeepTheCall() {
    SipLineBench bench(1, 200);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    RtpTap first;
    RtpTap second;
    SippProcess sipp = SippProcess::caller(
        bench.scenario("media_changes.xml", {{"PORTA", QString::number(first.port())},
                                             {"PORTB", QString::number(second.port())},
                                             {"STEP", QString::number(StepMs)}}),
        "127.0.0.1", bench.account.localPort, 1);
    QVERIFY(sipp.start());
    QVERIFY(bench.waitFor([&] { return sipp.finished(); }, 30000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(bench.shown.join("|") + "\n" + sipp.output()));
    // The caller hung up: the line did not end the call on any of the changes.
    QVERIFY2(bench.shown.count("Playing Greeting") == 1, qPrintable(bench.shown.join('|')));

    // Sound went to the first port until the hold, and never after it.
    const QList<RtpTap::Packet> &before = first.packets();
    QVERIFY2(before.size() >= StepMs / 20 / 2, qPrintable(QString::number(before.size())));
    const QList<RtpTap::Packet> &after = second.packets();
    QVERIFY(!after.isEmpty());
    // The hold lasted a step: nothing went out meanwhile.
    QVERIFY2(after.first().ms - before.last().ms >= StepMs * 3 / 4,
             qPrintable(QString::number(after.first().ms - before.last().ms)));
    for (const RtpTap::Packet &p : before)
        QCOMPARE(p.payloadType, 0);

    // At the new port: mu-law, then A-law after the codec change and through the refused fax
    // offer, then mu-law again as the ACK's answer asked.
    QList<int> types;
    for (const RtpTap::Packet &p : after) {
        if (types.isEmpty() || types.last() != p.payloadType)
            types << p.payloadType;
    }
    QCOMPARE(types, (QList<int>{0, 8, 0}));
    qint64 alawMs = 0;
    for (qsizetype i = 1; i < after.size(); ++i) {
        if (after[i].payloadType == 8 && after[i - 1].payloadType == 8)
            alawMs += after[i].ms - after[i - 1].ms;
    }
    // A-law lasted the two steps of the codec change and the fax offer.
    QVERIFY2(alawMs >= StepMs * 3 / 2, qPrintable(QString::number(alawMs)));
    // One stream: its timestamps run on in 20 ms steps across every change.
    for (qsizetype i = 1; i < after.size(); ++i) {
        const quint32 step = after[i].timestamp - after[i - 1].timestamp;
        QVERIFY2(step % 160 == 0 && step > 0, qPrintable(QString::number(step)));
    }
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
}

void TestSipDialog::extensions_data() {
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QString>("code");
    // A header of the answer and its value (null: the answer has no such header).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // Reliable provisional answers are not built: a caller that cannot do without them hears so.
    QTest::newRow("100rel required") << "Require: 100rel"
                                     << "420"
                                     << "Unsupported"
                                     << "100rel";
    QTest::newRow("unknown and 100rel") << "Require: foo, 100rel"
                                        << "420"
                                        << "Unsupported"
                                        << "foo, 100rel";
    // A call that takes another call's place is a transfer by another name.
    QTest::newRow("replaces required")
        << "Require: replaces\n      Replaces: abc@127.0.0.1;to-tag=1;from-tag=2"
        << "420"
        << "Unsupported"
        << "replaces";
    QTest::newRow("replaces") << "Replaces: abc@127.0.0.1;to-tag=1;from-tag=2"
                              << "403"
                              << "Unsupported" << QString();
    // Session timers are built: a caller that requires them is answered with one, refreshed here.
    QTest::newRow("timer required") << "Require: timer\n      Session-Expires: 90"
                                    << "200"
                                    << "Session-Expires"
                                    << "90;refresher=uas";
    // A session timer shorter than 90 s would refresh too often.
    QTest::newRow("session interval too small") << "Supported: timer\n      Session-Expires: 30"
                                                << "422"
                                                << "Min-SE"
                                                << "90";
}

// An INVITE asking for what this end cannot do is refused before any ring, with what it lacks.
void TestSipDialog::extensions() {
    QFETCH(QString, headers);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, value);
    SipLineBench bench(1, 200);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    const QString scenario =
        bench.scenario("extension.xml", {{"HEADERS", "      " + headers}, {"CODE", code}});
    SippProcess sipp = SippProcess::caller(scenario, "127.0.0.1", bench.account.localPort, 1);
    QVERIFY(sipp.start());
    QVERIFY(bench.waitFor([&] { return sipp.finished(); }, 15000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    const QStringList answers = received(scenario);
    QVERIFY(!answers.isEmpty());
    QVERIFY2(answers.last().startsWith("SIP/2.0 " + code), qPrintable(answers.join("\n\n")));
    QCOMPARE(header(answers.last(), name), value);
    if (code == "200")
        return;
    QCOMPARE(bench.rings, 0);
    QVERIFY(bench.armed());
}

void TestSipDialog::options_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("code");
    QTest::newRow("from the allowed address") << "127.0.0.1"
                                              << "200";
    QTest::newRow("from a stranger") << "127.0.0.2"
                                     << "403";
}

// OPTIONS tells the proxy what this end takes, a stranger nothing, and no answer names the
// program.
void TestSipDialog::options() {
    QFETCH(QString, source);
    QFETCH(QString, code);
    SipLineBench bench(1, 200);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    const QString scenario = bench.scenario("options.xml", {{"CODE", code}});
    SippProcess sipp = SippProcess::caller(scenario, source, bench.account.localPort, 1);
    QVERIFY(sipp.start());
    QVERIFY(bench.waitFor([&] { return sipp.finished(); }, 15000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    const QStringList answers = received(scenario);
    QCOMPARE(answers.size(), 1);
    const QString answer = answers.first();
    QVERIFY(header(answer, "Server").isNull());
    QVERIFY(header(answer, "User-Agent").isNull());
    if (code == "200") {
        const QStringList allowed = header(answer, "Allow").split(QRegularExpression(",\\s*"));
        for (const char *method : {"INVITE", "ACK", "BYE", "CANCEL", "OPTIONS", "UPDATE", "INFO"})
            QVERIFY2(allowed.contains(method), qPrintable(answer));
        QVERIFY(!allowed.contains("REFER"));
        QVERIFY2(header(answer, "Accept").contains("application/sdp"), qPrintable(answer));
        QVERIFY(!header(answer, "Supported").contains("100rel"));
    } else {
        QVERIFY(header(answer, "Allow").isNull());
    }
}

// Keys sent by INFO choose an option as the keypad's do; an INFO without a key changes nothing.
void TestSipDialog::keysByInfo() {
    SipLineBench bench(1, 200);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    const QString scenario = bench.scenario("info.xml", {{"WAIT", "1500"}, {"QUIET", "1500"}});
    SippProcess sipp = SippProcess::caller(scenario, "127.0.0.1", bench.account.localPort, 1);
    QVERIFY(sipp.start());
    QVERIFY(bench.waitFor([&] { return sipp.finished(); }, 20000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(bench.shown.join("|") + "\n" + sipp.output()));
    QCOMPARE(bench.keys, QString("3*"));
    QVERIFY2(bench.shown.contains("Playing Option Msg: Option#3"),
             qPrintable(bench.shown.join('|')));
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
}

// From the answer to the hang-up one stream every 20 ms: through the greeting, the option's
// prompt, the pauses between them and the recording of a message that never comes.
void TestSipDialog::soundNeverPauses() {
    SipLineBench bench(1, 200);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    RtpTap tap;
    SippProcess sipp = SippProcess::caller(
        bench.scenario("steady_media.xml",
                       {{"PORTA", QString::number(tap.port())}, {"WAIT", "1500"}}),
        "127.0.0.1", bench.account.localPort, 1);
    QVERIFY(sipp.start());
    QVERIFY(bench.waitFor([&] { return sipp.finished(); }, 40000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(bench.shown.join("|") + "\n" + sipp.output()));
    // The call went past the greeting and the option's prompt into the recording.
    QVERIFY2(bench.shown.contains("Playing Option Msg: Option#3"),
             qPrintable(bench.shown.join('|')));

    const QList<RtpTap::Packet> &packets = tap.packets();
    QVERIFY(!packets.isEmpty());
    const qint64 spanMs = packets.last().ms - packets.first().ms;
    QVERIFY2(spanMs > 4000, qPrintable(QString::number(spanMs)));
    QVERIFY2(packets.size() >= spanMs / 20 * 95 / 100, qPrintable(QString::number(packets.size())));
    QList<qint64> gaps;
    for (qsizetype i = 1; i < packets.size(); ++i) {
        gaps << packets[i].ms - packets[i - 1].ms;
        QCOMPARE(quint16(packets[i].sequence - packets[i - 1].sequence), quint16(1));
        QCOMPARE(packets[i].timestamp - packets[i - 1].timestamp, quint32(160));
        QVERIFY(!packets[i].marker);
        QCOMPARE(packets[i].payloadBytes, 160);
    }
    QVERIFY(packets.first().marker);
    std::sort(gaps.begin(), gaps.end());
    const qint64 p99 = gaps[gaps.size() * 99 / 100];
    qInfo("RTP gaps: median %lld ms, p99 %lld ms, longest %lld ms over %lld packets",
          gaps[gaps.size() / 2], p99, gaps.last(), qint64(packets.size()));
    QVERIFY2(p99 < 25, qPrintable(QString::number(p99)));
}

// A caller whose sound stops is hung up after the account's media time-out, but not while the
// call is on hold.
void TestSipDialog::silentCallerIsHungUp() {
    SipLineBench bench(1, 200, false, 30, [](SipAccount &account) { account.mediaTimeout = 2; });
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    RtpTap tap;
    SippProcess sipp = SippProcess::caller(
        bench.scenario(
            "media_timeout.xml",
            {{"PORTA", QString::number(tap.port())}, {"HOLD", "4000"}, {"WAIT", "6000"}}),
        "127.0.0.1", bench.account.localPort, 1);
    QVERIFY(sipp.start());
    QVERIFY(bench.waitFor([&] { return sipp.finished(); }, 30000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(bench.shown.join("|") + "\n" + sipp.output()));
    QVERIFY(bench.waitFor(
        [&] { return bench.shown.contains("Call ended: no sound from the caller for 2 s"); },
        5000));
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
}

QTEST_GUILESS_MAIN(TestSipDialog)
#include "tst_sipdialog.moc"
