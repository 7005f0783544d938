#include "common/Clock.h"
#include "common/ManualClock.h"
#include "config/PinSealer.h"
#include "config/SettingsStore.h"
#include "line/LineController.h"
#include "line/LineShared.h"
#include "line/LoopbackLineOutput.h"
#include "line/TelephonyError.h"
#include "sip/SipAccount.h"
#include "sip/SipCall.h"
#include "sip/SipDevice.h"
#include "support/ScriptedPrompts.h"
#include "support/SippCaller.h"
#include "support/SippProcess.h"

#include "SipProbe.h"

#include <QTemporaryDir>
#include <QTest>
#include <optional>

extern "C" {
#include <re.h>
}

// SIP accounts: how they are stored, whom they call, what a caller ID reads as, and the
// registration and dialling against sipp from Debian as registrar and called party on 127.0.0.1.
class TestSipAccount : public QObject {
    Q_OBJECT
private slots:
    void storedWithThePasswordSealed();
    void outboundRoute_data();
    void outboundRoute();
    void rangeAndProxyProblems_data();
    void rangeAndProxyProblems();
    void numberToUri_data();
    void numberToUri();
    void callerId_data();
    void callerId();
    void registration_data();
    void registration();
    void dialBusyThenAnswered();
    void dialNotAnswered();
    void dialledCallIsRefreshed();
    void dialledCallAsksLongerAfter422();
};

namespace {

// Leaves allowedAddress empty, as calls on this account go through the registrar.
SipAccount registeredAccount(int registrarPort, const QString &password) {
    SipAccount account;
    account.name = "Office";
    account.localPort = SippCaller::freeUdpPort("127.0.0.1");
    account.registrar = QStringLiteral("127.0.0.1:%1").arg(registrarPort);
    account.user = "alice";
    account.password = password;
    return account;
}

// An account in direct mode whose peer, the called party, listens on `peerPort`.
SipAccount directAccount(int peerPort) {
    SipAccount account;
    account.name = "Trunk";
    account.localPort = SippCaller::freeUdpPort("127.0.0.1");
    // Names the only peer, and with no registrar set it is also where dialled numbers are sent.
    // Host and port both matter, since sipp listens on a port of its own.
    account.allowedAddress = QStringLiteral("127.0.0.1:%1").arg(peerPort);
    // Needed although nothing is registered: the called party in dialBusyThenAnswered asks for a
    // digest.
    account.user = "alice";
    account.password = "secret";
    return account;
}

// A line on a SIP account, its controller showing the device's texts as the line window does.
// By default the account is in direct mode with sipp as its peer on a port of its own.
struct LineBench {
    explicit LineBench(std::optional<SipAccount> account = std::nullopt)
        : peerPort(SippCaller::freeUdpPort("127.0.0.1"))
        , settings(dir.filePath("telvoran.reg")) {
        auto owned =
            std::make_unique<SipDevice>(clock, account ? *account : directAccount(peerPort));
        device = owned.get();
        probe = std::make_unique<SipProbe>(*device);
        line = std::make_unique<LineController>(1, std::move(owned),
                                                LineContext{.clock = clock,
                                                            .prompts = prompts,
                                                            .shared = shared,
                                                            .output = output,
                                                            .settings = settings,
                                                            .baseDirectory = dir.path()});
        output.addLine(line.get());
        QObject::connect(line.get(), &LineController::statusTextShown,
                         [this](const QString &text) { shown << text; });
        line->create();
    }
    SippProcess called(const QString &scenario, int limitSeconds = 30, int calls = 1) {
        return SippProcess::server(sippScenario(dir.path(), scenario), "127.0.0.1", peerPort, calls,
                                   limitSeconds);
    }
    bool ends(SippProcess &sipp) {
        return clock.waitUntil([&] { return sipp.finished(); }, 10000);
    }

    // Declared first and so destroyed last, which keeps the settings file and base directory in
    // place while the line is shut down.
    QTemporaryDir dir;
    SystemClock clock;
    int peerPort;
    ScriptedPrompts prompts;
    LineShared shared;
    LoopbackLineOutput output;
    SettingsStore settings;
    SipDevice *device = nullptr;
    // Declared before line, so that it is destroyed after the controller and the device it owns,
    // whose signals write into it.
    std::unique_ptr<SipProbe> probe;
    std::unique_ptr<LineController> line;
    QStringList shown;
};

} // namespace

void TestSipAccount::storedWithThePasswordSealed() {
    QTemporaryDir dir;
    const PinSealer sealer(dir.filePath("seal.key"), "test-machine");
    const SettingsStore settings(dir.filePath("telvoran.reg"), &sealer);
    SipAccount office = registeredAccount(5070, "s3cret-Pass");
    office.authUser = "alice-auth";
    office.operatorAddress = "sip:operator@127.0.0.1:5080";
    office.codecs = {"PCMU", "PCMA"};
    office.outboundProxy = "sip:edge.provider.example:5070";
    office.rtpPortMin = 20000;
    office.rtpPortMax = 20999;
    office.userAgent = "Office PBX";
    office.sessionTimers = false;
    office.sessionExpires = 600;
    office.mediaTimeout = 0;
    SipAccount trunk = directAccount(5062);
    SipAccount::save(settings, {office, trunk});

    QFile file(settings.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY2(!stored.contains("s3cret-Pass"), stored.constData());
    QVERIFY(stored.contains("alice-auth"));

    const QList<SipAccount> loaded = SipAccount::load(settings);
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded[0].password, QString("s3cret-Pass"));
    QCOMPARE(loaded[0].registrar, office.registrar);
    QCOMPARE(loaded[0].digestUser(), QString("alice-auth"));
    QCOMPARE(loaded[0].operatorAddress, office.operatorAddress);
    QCOMPARE(loaded[0].codecs, office.codecs);
    QCOMPARE(loaded[0].localPort, office.localPort);
    QCOMPARE(loaded[0].outboundProxy, office.outboundProxy);
    QCOMPARE(loaded[0].rtpPortMin, 20000);
    QCOMPARE(loaded[0].rtpPortMax, 20999);
    QCOMPARE(loaded[1].rtpPortMin, 16384);
    QCOMPARE(loaded[1].rtpPortMax, 32767);
    QCOMPARE(loaded[0].userAgent, QString("Office PBX"));
    QCOMPARE(loaded[0].sessionTimers, false);
    QCOMPARE(loaded[0].sessionExpires, 600);
    QCOMPARE(loaded[0].mediaTimeout, 0);
    QVERIFY(loaded[1].isDirect());
    QCOMPARE(loaded[1].allowedAddress, trunk.allowedAddress);
    // What a call needs of a provider's trunk unless told otherwise: timers on, 1800 s, no
    // product name, the caller's silence ended after a minute.
    QVERIFY(loaded[1].sessionTimers);
    QCOMPARE(loaded[1].sessionExpires, 1800);
    QVERIFY(loaded[1].userAgent.isEmpty());
    QCOMPARE(loaded[1].mediaTimeout, 60);

    // Sealed on another machine: that account's lines cannot open and say why; the others
    // load as they are.
    SipAccount open = trunk;
    open.password.clear();
    SipAccount::save(settings, {office, open});
    const PinSealer otherMachine(dir.filePath("seal.key"), "other-machine");
    const SettingsStore moved(dir.filePath("telvoran.reg"), &otherMachine);
    const QList<SipAccount> elsewhere = SipAccount::load(moved);
    QCOMPARE(elsewhere.size(), 2);
    QVERIFY(elsewhere[0].password.isEmpty());
    QVERIFY2(elsewhere[0].loadError.contains("Office"), qPrintable(elsewhere[0].loadError));
    QVERIFY(elsewhere[1].loadError.isEmpty());
    ManualClock clock;
    SipDevice unusable(clock, elsewhere[0]);
    QCOMPARE(unusable.openError(), elsewhere[0].loadError);
    QVERIFY_THROWS_EXCEPTION(TelephonyError, unusable.OpenForSetup());

    // Removing an account leaves no trace of it in the list.
    SipAccount::save(settings, {trunk});
    const QList<SipAccount> after = SipAccount::load(settings);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].name, QString("Trunk"));
}

void TestSipAccount::outboundRoute_data() {
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("route");
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("host") << "edge.example"
                          << "sip:edge.example;lr";
    QTest::newRow("uri with port") << "sip:edge.example:5070"
                                   << "sip:edge.example:5070;lr";
    QTest::newRow("bracketed, lr given") << "<sip:192.0.2.7;lr>"
                                         << "sip:192.0.2.7;lr";
    QTest::newRow("sips") << "sips:edge.example"
                          << "sips:edge.example;lr";
}

void TestSipAccount::outboundRoute() {
    QFETCH(QString, proxy);
    QFETCH(QString, route);
    SipAccount account = registeredAccount(5070, "secret");
    account.outboundProxy = proxy;
    QCOMPARE(account.outboundRoute(), route);
    QVERIFY2(account.problem().isEmpty(), qPrintable(account.problem()));
}

void TestSipAccount::rangeAndProxyProblems_data() {
    QTest::addColumn<int>("rtpMin");
    QTest::addColumn<int>("rtpMax");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("problem");
    const QString range = "The RTP ports must be a range of at least two ports between 1024 and "
                          "65535.";
    QTest::newRow("default") << 16384 << 32767 << "" << false << "";
    QTest::newRow("one pair") << 20000 << 20001 << "" << false << "";
    QTest::newRow("odd start leaves one pair") << 20001 << 20003 << "" << false << "";
    QTest::newRow("odd start leaves none") << 20001 << 20002 << "" << false << range;
    QTest::newRow("below 1024") << 1000 << 2000 << "" << false << range;
    QTest::newRow("above 65535") << 60000 << 70000 << "" << false << range;
    QTest::newRow("proxy without registrar") << 16384 << 32767 << "sip:edge.example" << true
                                             << "An outbound proxy needs a registrar behind it.";
    QTest::newRow("proxy with a space")
        << 16384 << 32767 << "sip:edge example" << false
        << "The outbound proxy must be a SIP address (sip:host[:port]).";
}

void TestSipAccount::rangeAndProxyProblems() {
    QFETCH(int, rtpMin);
    QFETCH(int, rtpMax);
    QFETCH(QString, proxy);
    QFETCH(bool, direct);
    QFETCH(QString, problem);
    SipAccount account = direct ? directAccount(5062) : registeredAccount(5070, "secret");
    account.rtpPortMin = rtpMin;
    account.rtpPortMax = rtpMax;
    account.outboundProxy = proxy;
    QCOMPARE(account.problem(), problem);
}

void TestSipAccount::numberToUri_data() {
    QTest::addColumn<QString>("registrar");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("uri");
    // The blanks go and every digit stays, including the leading 9. The registrar's sip: prefix is
    // not doubled and its port is kept.
    QTest::newRow("prefix and blanks") << "sip:pbx.example:5070"
                                       << "9 0161 496 0000"
                                       << "sip:901614960000@pbx.example:5070";
    // A leading plus is kept, while brackets, blanks and the hyphen are dropped.
    QTest::newRow("international") << "pbx.example"
                                   << "+44 (161) 496-0000"
                                   << "sip:+441614960000@pbx.example";
    // Only dialable characters survive: 123 from the front and 192029 from the address at the end.
    // With the @, the semicolon and the letters gone, typed text cannot change the host.
    QTest::newRow("no other host") << "pbx.example"
                                   << "123@evil.example;maddr=192.0.2.9"
                                   << "sip:123192029@pbx.example";
    // The star may stand in the user part as it is, but # has to be escaped there and becomes %23.
    QTest::newRow("service code") << "pbx.example"
                                  << "*97#"
                                  << "sip:*97%23@pbx.example";
    // With no dialable character left the result is an empty string, not an address without a
    // number.
    QTest::newRow("nothing dialable") << "pbx.example"
                                      << "abc"
                                      << "";
    // With no registrar the number goes to the first allowed address, port included; the test
    // lists a second one to show that it is passed over.
    QTest::newRow("direct mode") << ""
                                 << "200"
                                 << "sip:200@192.0.2.1:5062";
}

void TestSipAccount::numberToUri() {
    QFETCH(QString, registrar);
    QFETCH(QString, number);
    QFETCH(QString, uri);
    // Starts from a direct account so that the allowed addresses are set in every row. The rows
    // with a registrar thus show that it takes precedence over them.
    SipAccount account = directAccount(5062);
    account.allowedAddress = "192.0.2.1:5062, 192.0.2.2";
    account.registrar = registrar;
    QCOMPARE(account.uriForNumber(number), uri);
}

void TestSipAccount::callerId_data() {
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    // Shared by several rows, so that the headers added to it must be what changes the outcome.
    const QString from = "From: \"Alice Smith\" <sip:01614960000@192.0.2.1>;tag=1\r\n";
    QTest::newRow("From") << from << "01614960000"
                          << "Alice Smith";
    // Both number and name come from the asserted identity, although From carries a full pair of
    // its own.
    QTest::newRow("asserted identity first")
        << from + "P-Asserted-Identity: \"Bob Jones\" <sip:+441614960001@trunk.example>\r\n"
        << "+441614960001"
        << "Bob Jones";
    QTest::newRow("anonymous") << "From: \"Anonymous\" <sip:anonymous@anonymous.invalid>;tag=1\r\n"
                               << "Withheld"
                               << "";
    // Privacy outranks the asserted identity: the number is there, but the caller asked for it not
    // to be shown, so the name is emptied as well.
    QTest::newRow("privacy asked")
        << from + "P-Asserted-Identity: <sip:+441614960001@trunk.example>\r\nPrivacy: id\r\n"
        << "Withheld"
        << "";
    // An address without a user part is told apart from a withheld one: Unavailable means that no
    // number came, Withheld that the caller kept it back.
    QTest::newRow("no number") << "From: <sip:trunk.example>;tag=1\r\n"
                               << "Unavailable"
                               << "";
}

void TestSipAccount::callerId() {
    QFETCH(QString, headers);
    QFETCH(QString, id);
    QFETCH(QString, name);
    // The smallest INVITE needed, with the row's headers put in the middle. Each row therefore has
    // to end its headers with a line break of its own, or the To header would run into them.
    const QByteArray text = ("INVITE sip:attendant@127.0.0.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n" +
                             headers +
                             "To: <sip:attendant@127.0.0.1>\r\nCall-ID: 1@192.0.2.1\r\n"
                             "CSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n")
                                .toUtf8();
    mbuf *mb = mbuf_alloc(size_t(text.size()));
    QVERIFY(mb);
    mbuf_write_mem(mb, reinterpret_cast<const uint8_t *>(text.constData()), size_t(text.size()));
    // Writing has moved the position to the end, and the decoder reads from the position onwards.
    mb->pos = 0;
    sip_msg *msg = nullptr;
    QCOMPARE(sip_msg_decode(&msg, mb), 0);
    QString gotId, gotName;
    SipCall::callerIdOf(msg, gotId, gotName);
    // Both are released before the comparisons, because a failing QCOMPARE returns from the
    // function at once.
    mem_deref(msg);
    mem_deref(mb);
    QCOMPARE(gotId, id);
    QCOMPARE(gotName, name);
}

void TestSipAccount::registration_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<int>("granted");
    QTest::newRow("401, renewed before it expires") << "registrar_401.xml"
                                                    << "secret" << true << 2;
    QTest::newRow("407") << "registrar_407.xml"
                         << "secret" << true << 60;
    QTest::newRow("wrong password") << "registrar_401.xml"
                                    << "wrong" << false << 0;
}

void TestSipAccount::registration() {
    QFETCH(QString, scenario);
    QFETCH(QString, password);
    QFETCH(bool, registered);
    QFETCH(int, granted);
    QTemporaryDir dir;
    const int registrarPort = SippCaller::freeUdpPort("127.0.0.1");
    SippProcess registrar =
        SippProcess::server(sippScenario(dir.path(), scenario), "127.0.0.1", registrarPort);
    QVERIFY(registrar.start());
    LineBench bench(registeredAccount(registrarPort, password));
    SipDevice &device = *bench.device;
    QVERIFY2(device.openError().isEmpty(), qPrintable(device.openError()));
    const SipProbe &probe = *bench.probe;
    SystemClock &clock = bench.clock;

    // The 401 registrar ends only after the renewal it expects within its two seconds.
    if (!clock.waitUntil([&] { return registrar.finished(); }, 15000)) {
        QFile messages(dir.filePath(scenario + ".messages"));
        messages.open(QIODevice::ReadOnly);
        QFAIL(messages.readAll().constData());
    }
    QVERIFY2(registrar.exitCode() == 0, qPrintable(registrar.output()));
    QVERIFY(clock.waitUntil([&] { return !probe.notes.isEmpty(); }, 3000));
    const QString expected = registered
                                 ? QStringLiteral("Registered to sip:127.0.0.1:%1, expires in %2 s")
                                       .arg(registrarPort)
                                       .arg(granted)
                                 : QStringLiteral("Registration failed: 403 Forbidden");
    // A renewal that keeps the state tells the line nothing new.
    QCOMPARE(probe.notes, QStringList{expected});
    QCOMPARE(device.registrationText(), expected);
    // The line that uses the account shows its state.
    QVERIFY2(clock.waitUntil([&] { return bench.shown.contains(expected); }, 3000),
             qPrintable(bench.shown.join('|')));
}

void TestSipAccount::dialBusyThenAnswered() {
    LineBench bench;
    SipDevice &device = *bench.device;
    const SipProbe &probe = *bench.probe;
    // Three attempts leave room for the retry, and a wait of one second keeps the test short.
    device.setMaxAttempts(3);
    device.setRetryWait(1);
    SippProcess busy = bench.called("called_busy.xml");
    QVERIFY(busy.start());
    bench.line->dialNumber("9 0161 496 0000");
    // The busy party must be gone before the next one can listen on the same port.
    QVERIFY(bench.ends(busy));
    QVERIFY2(busy.exitCode() == 0, qPrintable(busy.output()));

    // The retry, a second later, meets a called party that asks for a digest and answers.
    SippProcess answers = bench.called("called_answers.xml");
    QVERIFY(answers.start());
    // Also stops at a failure, so that a dial that has gone wrong is reported at once and not
    // after 15 seconds.
    QVERIFY2(bench.clock.waitUntil([&] { return probe.connects == 1 || probe.fails > 0; }, 15000),
             qPrintable(answers.output()));
    QCOMPARE(probe.fails, 0);
    QCOMPARE(device.line(), SipDevice::Line::Connected);
    QVERIFY(device.IsOutgoing());
    // The number is kept as it was typed, blanks included; only the address it is sent to is
    // stripped.
    QCOMPARE(device.CurrentNumber(), QString("9 0161 496 0000"));
    // The retry belongs to the same dial, so the first mark comes once although more than one call
    // was placed.
    QCOMPARE(probe.firsts, 1);
    // Exactly one attempt met the busy party, and its disconnect is the first entry in modes.
    QCOMPARE(probe.count(Tapi::StateBusy), 1);
    QCOMPARE(probe.modes.first(), quint32(Tapi::DisconnectBusy));
    // A lower bound is enough for the retry waits and the ringback, since signals of these kinds
    // may repeat.
    QVERIFY(probe.retryWaits >= 1);
    QVERIFY(probe.count(Tapi::StateRingback) >= 1);
    QCOMPARE(probe.states.last(), Tapi::callStateFlag(Tapi::StateConnected));
    // The line tells each step as the operator sees it.
    QVERIFY(bench.clock.waitUntil([&] { return bench.shown.contains("Connected!"); }, 3000));
    // The texts are looked up one by one, whatever their order and whatever else was shown between
    // them.
    for (const char *text : {"Dialing: 9 0161 496 0000", "Called number is busy",
                             "Waiting for retry in 1 seconds", "Ringback detected"})
        QVERIFY2(bench.shown.contains(text), qPrintable(bench.shown.join('|')));

    // The operator's hang-up ends the call with BYE, which the called party expects.
    bench.line->hangUpByOperator();
    QVERIFY(bench.ends(answers));
    QVERIFY2(answers.exitCode() == 0, qPrintable(answers.output()));
}

void TestSipAccount::dialNotAnswered() {
    LineBench bench;
    // Shortens the wait for an answer to a second and a half, well inside the ten seconds allowed
    // below.
    bench.device->setNoAnswerMs(1500);
    SippProcess rings = bench.called("called_rings.xml");
    QVERIFY(rings.start());
    bench.line->dialNumber("2000");
    QVERIFY(bench.clock.waitUntil([&] { return bench.probe->fails > 0; }, 10000));
    QCOMPARE(bench.probe->connects, 0);
    // Comparing the whole list shows both the reason and that there was a single disconnect, so
    // the number was called only once.
    QCOMPARE(bench.probe->modes, QList<quint32>{Tapi::DisconnectNoAnswer});
    // Unlike a busy number, one that is not answered brings no retry wait under the device's
    // default settings.
    QCOMPARE(bench.probe->retryWaits, 0);
    // The called party saw the CANCEL.
    QVERIFY(bench.ends(rings));
    QVERIFY2(rings.exitCode() == 0, qPrintable(rings.output()));
}

// A called party that runs a session timer and leaves its refresh to the caller: the line
// refreshes by UPDATE at half the interval, and the call lasts.
void TestSipAccount::dialledCallIsRefreshed() {
    LineBench bench;
    SippProcess called = bench.called("called_timer.xml", 120);
    QVERIFY(called.start());
    bench.line->dialNumber("9 0161 496 0000");
    QVERIFY(bench.clock.waitUntil([&] { return bench.probe->connects == 1; }, 10000));
    // The refresh is due after 45 s; the call stays up past it.
    QVERIFY(!bench.clock.waitUntil([&] { return called.finished(); }, 50000));
    QCOMPARE(bench.device->line(), SipDevice::Line::Connected);
    bench.line->hangUpByOperator();
    QVERIFY(bench.ends(called));
    QVERIFY2(called.exitCode() == 0, qPrintable(called.output()));
}

// A called party whose minimum interval is longer than the line asks answers 422: the INVITE
// goes once more with its minimum (as a new call: libre gives a new INVITE a Call-ID of its own),
// and the call is made.
void TestSipAccount::dialledCallAsksLongerAfter422() {
    LineBench bench;
    SippProcess called = bench.called("called_422.xml", 30, 2);
    QVERIFY(called.start());
    bench.line->dialNumber("9 0161 496 0000");
    QVERIFY2(bench.clock.waitUntil([&] { return bench.probe->connects == 1; }, 10000),
             qPrintable(called.output()));
    QCOMPARE(bench.probe->fails, 0);
    bench.line->hangUpByOperator();
    QVERIFY(bench.ends(called));
    QVERIFY2(called.exitCode() == 0, qPrintable(called.output()));
}

// Runs with an event loop but without a display, as no test here opens a window.
QTEST_GUILESS_MAIN(TestSipAccount)
#include "tst_sipaccount.moc"
