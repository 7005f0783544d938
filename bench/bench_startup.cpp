// The start of the real program: `telvoran` under the offscreen platform with a profile of
// its own (made by telvoran-provision, then this run's loopback port), timed from the start
// of the process to its main window shown with its line windows. Beside it, the anchor: a
// bare Qt main window (bare_window) started and timed the same way.
//
// BM_Startup/0: the bare window; BM_Startup/1: telvoran. Each reports its median over the
// iterations as manual time; BM_Startup/1 also reports the ratio to the last bare run.
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "shell/TerminalNetworkConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

double bareMedianMs = 0;

struct Profile {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    Profile() {
        const QString home = dir.filePath("home");
        const QString runtime = dir.filePath("runtime");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // No GStreamer plugins, as on a fresh machine.
        const QString none = dir.filePath("no-media-plugins");
        QDir().mkpath(none);
        environment.insert("HOME", home);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.remove("XDG_CONFIG_HOME");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("GST_PLUGIN_SYSTEM_PATH_1_0", none);
        environment.insert("GST_PLUGIN_PATH_1_0", none);
        environment.insert("GST_REGISTRY_1_0", none + "/registry.bin");
    }

    bool provision() {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(PROVISION), {QStringLiteral(TELVORAN_SOURCE_DIR "/data")});
        if (!p.waitForFinished(20'000) || p.exitCode() != 0)
            return false;
        // A main terminal on a loopback broadcast address and a port free now.
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        const quint16 port = probe.localPort();
        probe.close();
        const SettingsStore store(dir.filePath("home/.config/Telvoran/registry.reg"));
        const auto top = TopKey::SoftwareQuillmere;
        store.writeText(top, SettingsNames::TapiKey, SettingsNames::Server, "True");
        store.writeText(top, SettingsNames::TapiKey, TerminalNetworkConfig::NetworkTarget,
                        "127.255.255.255");
        store.writeText(top, SettingsNames::TapiKey, TerminalNetworkConfig::NetworkPort,
                        QString::number(port));
        return true;
    }
};

// Milliseconds from the start of the process to its "shown"; negative when it never came.
double timeToShown(const QString &program, const QProcessEnvironment &environment) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, {QStringLiteral("--quit-when-shown")});
    double ms = -1;
    QByteArray out;
    while (timer.elapsed() < 20'000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(20'000 - int(timer.elapsed()));
        out += p.readAllStandardOutput();
        if (out.contains("shown\n")) {
            ms = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!p.waitForFinished(20'000)) {
        p.kill();
        p.waitForFinished(5'000);
        return -1;
    }
    return ms;
}

void BM_Startup(benchmark::State &state) {
    const bool program = state.range(0) == 1;
    Profile profile;
    if (program && !profile.provision()) {
        state.SkipWithError("telvoran-provision failed");
        return;
    }
    const QString path = program ? QStringLiteral(TELVORAN) : QStringLiteral(BARE_WINDOW);
    // The first start makes the database; it is not timed.
    if (timeToShown(path, profile.environment) < 0) {
        state.SkipWithError("the program did not show its window");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = timeToShown(path, profile.environment);
        if (ms < 0) {
            state.SkipWithError("the program did not show its window");
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median;
    if (!program)
        bareMedianMs = median;
    else if (bareMedianMs > 0)
        state.counters["ratio_to_bare"] = median / bareMedianMs;
}

} // namespace

BENCHMARK(BM_Startup)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("telvoran")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ran > 0 ? 0 : 1;
}
