// "What does a caller hear?" against the cycles of the call flow, at times either side of the
// office hours (the first-run hours: weekdays 09:00 to 17:30, break 12:30 to 13:30).

#include "line/LineTestBench.h"
#include "preview/CallPreview.h"

#include <QTest>

namespace {

// Monday 21 December 2026 at `time`.
QDateTime monday(const QString &time) {
    // `time` must look like "09:00:30"; QTime::fromString gives an invalid time for text that does
    // not fit the format.
    return QDateTime(QDate(2026, 12, 21), QTime::fromString(time, "hh:mm:ss"));
}

// The steps as a caller lives them: prompts by name, waits in whole seconds, keys, the end.
QString heard(const CallPreview::Result &result) {
    QStringList tokens;
    for (const PreviewStep &step : result.steps) {
        switch (step.kind) {
        case PreviewStep::Kind::Prompt:
            // Only the file name is kept, so the expected text does not depend on where the bench
            // puts its profile.
            tokens << QFileInfo(step.file).fileName();
            break;
        case PreviewStep::Kind::Silence:
            // Rounded to the nearest second: 4600 ms gives (4600 + 500) / 1000 = 5, and anything
            // under 500 ms becomes "0s".
            tokens << QString::number((step.durationMs + 500) / 1000) + "s";
            break;
        case PreviewStep::Kind::Key:
            // The key is taken as the last character of the step's text, so key 3 becomes "key3".
            tokens << "key" + step.text.right(1);
            break;
        case PreviewStep::Kind::End:
            // The same End step is written as "..." when the preview stopped a call that would
            // have gone on, and as "end" when the call itself was over.
            tokens << (result.cutShort ? "..." : "end");
            break;
        // Rings, callers and errors leave no token, so a test that cares about them has to look at
        // the steps themselves.
        default:
            break;
        }
    }
    return tokens.join(' ');
}

} // namespace

// Each test builds its own bench, runs one whole call through CallPreview::run and checks the
// steps that come back. The first test squeezes the steps into one line with heard() and compares
// whole calls; the other two pick out single steps, because rings, callers and errors are not part
// of that line. Nothing here waits for real time: the time of the call is an argument, and the
// waits are only durations in the steps.
class TestCallPreview : public QObject {
    Q_OBJECT

private slots:
    void cyclesEitherSideOfOfficeHours_data() {
        QTest::addColumn<QDateTime>("at");
        // Each entry is "Name=Value" for a setting of the line, or the word "closedToday", which
        // the test turns into a closed date.
        QTest::addColumn<QStringList>("settings");
        // Empty when the caller presses nothing; otherwise its first character is the key.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("queCaller");
        // How many prompts the preview may play before it is cut short. A call that ends by itself
        // sooner never reaches the limit.
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("open");

        // Seven prompts, matching the limit of 7 in the rows that use it: greeting, hold, music,
        // busy, music, busy, music. The next prompt would be the eighth, so the line ends in
        // "...".
        const QString busyCycle = "Greeting.wav 5s Hold.wav 5s Music.wav BusyMsg.wav 5s "
                                  "Music.wav BusyMsg.wav 5s Music.wav ...";
        const QString closed = "OutOfHrs.wav 5s end";
        QTest::newRow("08:58, before opening")
            << monday("08:58:00") << QStringList() << "" << false << 7 << closed << false;
        QTest::newRow("09:00:30, just open")
            << monday("09:00:30") << QStringList() << "" << false << 7 << busyCycle << true;
        QTest::newRow("12:29, before the break")
            << monday("12:29:00") << QStringList() << "" << false << 7 << busyCycle << true;
        QTest::newRow("12:45, in the break")
            << monday("12:45:00") << QStringList() << "" << false << 7 << closed << false;
        QTest::newRow("13:31, after the break")
            << monday("13:31:00") << QStringList() << "" << false << 7 << busyCycle << true;
        QTest::newRow("17:29, before closing")
            << monday("17:29:00") << QStringList() << "" << false << 7 << busyCycle << true;
        QTest::newRow("17:30:30, closed")
            << monday("17:30:30") << QStringList() << "" << false << 7 << closed << false;
        QTest::newRow("Saturday 10:00") << QDateTime(QDate(2026, 12, 26), QTime(10, 0))
                                        << QStringList() << "" << false << 7 << closed << false;
        // Monday at 10:00 is open in the rows below, so only the closed date can make this one
        // closed.
        QTest::newRow("closed date, 10:00") << monday("10:00:00") << QStringList{"closedToday"}
                                            << "" << false << 7 << closed << false;

        // Without messages there is no BusyMsg.wav and no wait for a recording; hold and music
        // simply alternate until the sixth prompt.
        QTest::newRow("no messages")
            << monday("10:00:00") << QStringList{"AcceptMsg=False"} << "" << false << 6
            << "Greeting.wav 5s Hold.wav Music.wav Hold.wav Music.wav "
               "Hold.wav ..."
            << true;
        // The first hold prompt is the usual one, and only the repeats change to VBHold.wav.
        QTest::newRow("queue caller")
            << monday("10:00:00") << QStringList() << "" << true << 6
            << "Greeting.wav 5s Hold.wav Music.wav VBHold.wav Music.wav VBHold.wav ..." << true;
        // A caller who presses nothing hears NoSelect.wav where Hold.wav would have come.
        QTest::newRow("canvass filter")
            << monday("10:00:00") << QStringList{"ExcludeCanvassCalls=True"} << "" << false << 5
            << "Greeting.wav 5s NoSelect.wav 5s Music.wav BusyMsg.wav 5s Music.wav ..." << true;
        // The key comes straight after the greeting, so the 5s wait seen in the other rows is
        // missing, and Option3.wav takes the place of Hold.wav.
        QTest::newRow("option 3") << monday("10:00:00") << QStringList() << "3" << false << 5
                                  << "Greeting.wav key3 Option3.wav 5s Music.wav BusyMsg.wav 5s "
                                     "Music.wav ..."
                                  << true;
        // The limit is 4 here, and the line still ends in "5s ...": the wait after the last
        // allowed prompt is part of the result, and the cut comes where a fifth prompt would
        // begin.
        QTest::newRow("option 3, busy before music")
            << monday("10:00:00") << QStringList{"AcceptMsgBeforeMusic=True"} << "3" << false << 4
            << "Greeting.wav key3 BusyMsg.wav 5s Music.wav BusyMsg.wav 5s ..." << true;
        // No PIN is ever entered, so the 12s wait runs out and the call ends after three prompts,
        // well under the limit.
        QTest::newRow("option 2, PIN filter, no PIN")
            << monday("10:00:00") << QStringList{"UsePIN=True"} << "2" << false << 7
            << "Greeting.wav key2 ReqPin.wav 12s InvalPIN.wav end" << true;
        QTest::newRow("option 9, canvass filter")
            << monday("10:00:00") << QStringList{"ExcludeCanvassCalls=True"} << "9" << false << 7
            << "Greeting.wav key9 NoCanvas.wav end" << true;
        // Only one of seven allowed prompts is played, so here "..." does not come from the prompt
        // limit: the call is cut after 60s of silence. The key is listed but starts no option.
        QTest::newRow("option 3 out of hours: no menu")
            << monday("18:00:00") << QStringList() << "3" << false << 7
            << "OutOfHrs.wav key3 60s ..." << false;
    }
    void cyclesEitherSideOfOfficeHours() {
        QFETCH(QDateTime, at);
        QFETCH(QStringList, settings);
        QFETCH(QString, key);
        QFETCH(bool, queCaller);
        QFETCH(int, prompts);
        QFETCH(QString, expected);
        QFETCH(bool, open);
        LineTestBench bench;
        bench.setLine("AutoCID", "True");
        for (const QString &setting : std::as_const(settings)) {
            // "AcceptMsg=False" is split at the first '=' into the name "AcceptMsg" and the value
            // "False".
            if (setting == "closedToday")
                bench.addClosedDate(at.date());
            else
                bench.setLine(setting.section('=', 0, 0), setting.section('=', 1));
        }
        // Has the number the call comes from, so the lookup can find this company and its
        // queCaller flag.
        bench.addCompany("Acme Ltd", "01614960000", {}, queCaller);
        // The callback counts each time the prospects window would be moved; the count has to stay
        // 0.
        DataModuleLineAccess access(bench.data(), [&bench] { ++bench.bookmarks; });

        // An empty key becomes a null QChar, which stands for no key. The same access object fills
        // two places of the first argument, so it must outlive the call.
        const CallPreview::Result result =
            CallPreview::run({bench.store(), bench.base(), &access, &access},
                             {at, "01614960000", 1, key.isEmpty() ? QChar() : key[0]}, prompts);
        QCOMPARE(heard(result), expected);
        QVERIFY(result.answered);
        QCOMPARE(result.officeOpen, std::optional<bool>(open));
        QCOMPARE(result.company, "Acme Ltd");
        QCOMPARE(result.queCaller, queCaller);
        // The lookup found the caller without moving the prospects window.
        QCOMPARE(bench.bookmarks, 0);
        QVERIFY(bench.prompts.shown().isEmpty());
    }

    // What the window lists beside the sounds: the rings, the caller found, each prompt's own
    // status text and its file in the profile's prompts, to be played.
    void stepsCarryTheLinesOwnTexts() {
        LineTestBench bench;
        bench.setLine("AutoCID", "True");
        // Three rings, 6000 ms apart, start at 0, 6000 and 12000. The call is answered at the
        // third, which is why the greeting below begins at 12000 too.
        bench.setLine("Ring", "3");
        bench.addCompany("Acme Ltd", "01614960000");
        DataModuleLineAccess access(bench.data());
        const CallPreview::Result result =
            CallPreview::run({bench.store(), bench.base(), &access, &access},
                             {monday("10:00:00"), "0161 496 0000"}, 2);
        QStringList rings, callers;
        for (const PreviewStep &step : result.steps) {
            if (step.kind == PreviewStep::Kind::Ring)
                rings << QString::number(step.atMs);
            if (step.kind == PreviewStep::Kind::Caller)
                callers << step.text;
        }
        QCOMPARE(rings, (QStringList{"0", "6000", "12000"}));
        // The number is shown with the spaces it arrived with, yet it finds the company stored
        // under 01614960000.
        QCOMPARE(callers, (QStringList{"Incomming Call 0161 496 0000", "Acme Ltd"}));
        const auto prompt = std::find_if(result.steps.begin(), result.steps.end(), [](auto &s) {
            return s.kind == PreviewStep::Kind::Prompt;
        });
        QVERIFY(prompt != result.steps.end());
        QCOMPARE(prompt->text, "Playing Greeting");
        QCOMPARE(prompt->atMs, 12000);
        // Both sides are made absolute, so a relative path to the same file would also pass.
        QCOMPARE(QFileInfo(prompt->file).absoluteFilePath(),
                 QFileInfo(bench.path("MsgOut/Greeting.wav")).absoluteFilePath());
        // The length must be that of the real sound file, not a fixed figure.
        QCOMPARE(prompt->durationMs, WaveFile::info(prompt->file).durationMs());
    }

    // A prompt missing from the profile: the line's message is a step, and the call waits in
    // silence as the line does, until the caller gives up.
    void aMissingPromptIsTold() {
        LineTestBench bench;
        // Removed before the call runs, so the line meets the gap when it comes to greet the
        // caller.
        QFile::remove(bench.path("MsgOut/Greeting.wav"));
        DataModuleLineAccess access(bench.data());
        const CallPreview::Result result = CallPreview::run(
            {bench.store(), bench.base(), &access, &access}, {monday("10:00:00"), {}}, 3);
        QVERIFY(result.answered);
        QVERIFY(std::any_of(result.steps.begin(), result.steps.end(), [](auto &s) {
            return s.kind == PreviewStep::Kind::Error && s.text.contains("Greeting");
        }));
        // Three prompts were allowed and none was played, so the call does not skip ahead to the
        // next prompt in the cycle.
        QVERIFY(std::none_of(result.steps.begin(), result.steps.end(),
                             [](auto &s) { return s.kind == PreviewStep::Kind::Prompt; }));
        // The error is told as a step and must not open a message box as well.
        QVERIFY(bench.prompts.shown().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCallPreview)
#include "tst_callpreview.moc"
