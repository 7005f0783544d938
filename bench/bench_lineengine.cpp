// The line engine's hot spots, each on its own and in a whole call: the prompt file looked up
// without regard to case, the office-hours check at every connect, the simulated caller's
// speech, and the settings store that every line reads at its set-up.
//
//   build-bench/bench/bench_lineengine
#include "line/LineTestBench.h"

#include "line/OfficeHours.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Files as an installed office has them: unchanged for a day. A file the program has only
// just seen change is read again at every use.
void settle(const QString &path) {
    const timespec dayAgo{time(nullptr) - 86400, 0};
    const timespec times[2] = {dayAgo, dayAgo};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// The bench's profile with its prompts and speech settled.
void settleProfile(LineTestBench &bench) {
    settle(bench.path("MsgOut"));
    settle(bench.speechFile(3));
}

// A call that leaves a message: greeting, no choice, hold, '*', three seconds of speech, the
// caller's hang-up, the save, and the line armed again.
void callWithMessage(LineTestBench &bench, benchmark::State &state) {
    const QString speech = bench.speechFile(3);
    if (!bench.ringAndAnswer() || !bench.waitForPrompt("Hold.wav") ||
        !bench.runUntil([&] { return bench.line().timerActive(); }) ||
        !bench.caller().speak(speech) || !bench.caller().pressKey('*') ||
        !bench.runUntil([&] { return bench.device().WaveState() == Tapi::WaveState::Recording; })) {
        state.SkipWithError("the call did not reach the recording");
        return;
    }
    bench.clock.advance(2000);
    bench.caller().hangUp();
    if (!bench.waitForArmed(1, 60000))
        state.SkipWithError("the line did not arm again");
}

void BM_CallWithMessage(benchmark::State &state) {
    LineTestBench bench;
    settleProfile(bench);
    bench.setLine("AutoAnswer", "True");
    bench.addLine();
    if (!bench.waitForArmed()) {
        state.SkipWithError("the line did not arm");
        return;
    }
    for (auto _ : state)
        callWithMessage(bench, state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallWithMessage)->Unit(benchmark::kMillisecond);

// One play's lookup of a prompt whose name is written in another case than the file's.
void BM_PromptPath(benchmark::State &state) {
    LineTestBench bench;
    settleProfile(bench);
    LineController &line = bench.addLine();
    for (auto _ : state)
        benchmark::DoNotOptimize(line.promptPath(QStringLiteral("greeting.WAV")));
}
BENCHMARK(BM_PromptPath)->Unit(benchmark::kMicrosecond);

// The check at every connect, on the data module's office hours and closed dates.
void BM_OfficeHours(benchmark::State &state) {
    LineTestBench bench;
    for (int k = 1; k <= 20; ++k)
        bench.addClosedDate(QDate(2026, 1, k));
    DataModuleLineAccess access(bench.data());
    const QDateTime now = bench.clock.currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(inOfficeHours(access, now));
}
BENCHMARK(BM_OfficeHours)->Unit(benchmark::kMicrosecond);

// The simulated caller speaks the same three-second file into a call again and again.
void BM_SpeakFile(benchmark::State &state) {
    LineTestBench bench;
    settleProfile(bench);
    bench.setLine("AutoAnswer", "True");
    bench.addLine();
    const QString speech = bench.speechFile(3);
    if (!bench.waitForArmed() || !bench.ringAndAnswer()) {
        state.SkipWithError("the call was not answered");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.caller().speak(speech));
}
BENCHMARK(BM_SpeakFile)->Unit(benchmark::kMicrosecond);

// The settings of `lines` lines, each with the values the telephony defaults dialog stores.
void storeLines(const SettingsStore &store, int lines) {
    SettingsChanges changes;
    for (int n = 1; n <= lines; ++n) {
        const QString key = QStringLiteral("Tapi\\LINE%1").arg(n);
        for (const char *name : {"AutoAnswer", "AutoCID", "AcceptMsg", "AcceptFaxes", "UsePIN",
                                 "MsgPaging", "ConfigModem", "CIDFix", "PlayPagingWave"})
            changes.writeText(TopKey::SoftwareQuillmere, key, QString::fromLatin1(name),
                              QStringLiteral("False"));
        changes.writeText(TopKey::SoftwareQuillmere, key, QStringLiteral("Ring"),
                          QStringLiteral("2"));
        changes.writeText(TopKey::SoftwareQuillmere, key, QStringLiteral("TimeOut"),
                          QStringLiteral("10"));
        changes.writeText(TopKey::SoftwareQuillmere, key, QStringLiteral("PageNumber"),
                          QStringLiteral("0161 496 0000"));
    }
    store.commit(changes);
}

// The set-up of `range(0)` lines of a workstation, each reading its settings at creation.
void BM_LineSetUp(benchmark::State &state) {
    const int lines = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<LineTestBench>();
        bench->shared.setMainTerminal(false);
        storeLines(bench->store(), lines);
        state.ResumeTiming();
        for (int n = 1; n <= lines; ++n)
            bench->addLine(n);
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_LineSetUp)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// One value written to a store that holds `range(0)` lines, then read back as a line reads it.
void BM_SettingsWriteRead(benchmark::State &state) {
    LineTestBench bench;
    storeLines(bench.store(), int(state.range(0)));
    int k = 0;
    for (auto _ : state) {
        bench.store().writeText(TopKey::SoftwareQuillmere, QStringLiteral("Tapi\\LINE1"),
                                QStringLiteral("Ring"), QString::number(++k % 9 + 1));
        benchmark::DoNotOptimize(
            bench.store().open(TopKey::SoftwareQuillmere).readText("Tapi\\LINE1", "Ring"));
    }
}
BENCHMARK(BM_SettingsWriteRead)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
