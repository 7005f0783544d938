// What the office network costs: the bytes a main terminal's heartbeat and a workstation's
// presence put on the LAN per hour (keyed, as an office runs), and the time to seal and to check
// one datagram. Counters: bytes (one datagram), bytes_per_hour.
#include "common/Clock.h"
#include "shell/Switchboard.h"
#include "shell/TerminalDatagram.h"
#include "shell/TerminalDatagramCheck.h"
#include "shell/TerminalMessage.h"
#include "shell/TerminalMessageSeal.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

SystemClock &clock() {
    static SystemClock c;
    return c;
}

QByteArray sealed(TerminalMessageSeal &seal, quint16 id, const QString &text) {
    const QByteArray body = text.toUtf8();
    return TerminalDatagram::frame(id, body + '\0' + seal.seal(id, body));
}

QString heartbeat(int lines) {
    QStringList digests;
    for (int k = 1; k <= lines; ++k)
        digests << TerminalMessages::statusDigest(QStringLiteral("Auto Answer Mode"));
    return TerminalMessages::encode(Heartbeat{.digests = digests.join(u' ')});
}

// One heartbeat of a main terminal with `lines` lines; every 3 s.
void BM_HeartbeatBytes(benchmark::State &state) {
    TerminalMessageSeal seal(QByteArray(32, 'k'), clock());
    const QString text = heartbeat(int(state.range(0)));
    qint64 size = 0;
    quint16 id = 1;
    for (auto _ : state) {
        const QByteArray datagram = sealed(seal, ++id, text);
        size = datagram.size();
        benchmark::DoNotOptimize(datagram);
    }
    state.counters["bytes"] = double(size);
    state.counters["bytes_per_hour"] =
        double(size) * 3'600'000.0 / double(Switchboard::DefaultHeartbeatMs);
}
BENCHMARK(BM_HeartbeatBytes)->Arg(1)->Arg(2)->Arg(10);

// A workstation's presence; every 30 s.
void BM_PresenceBytes(benchmark::State &state) {
    TerminalMessageSeal seal(QByteArray(32, 'k'), clock());
    const QString text =
        TerminalMessages::encode(WorkstationPresence{.name = QStringLiteral("desk-2.office")});
    qint64 size = 0;
    quint16 id = 1;
    for (auto _ : state) {
        const QByteArray datagram = sealed(seal, ++id, text);
        size = datagram.size();
        benchmark::DoNotOptimize(datagram);
    }
    state.counters["bytes"] = double(size);
    state.counters["bytes_per_hour"] =
        double(size) * 3'600'000.0 / double(10 * Switchboard::DefaultHeartbeatMs);
}
BENCHMARK(BM_PresenceBytes);

// The receiver's checks of one keyed datagram: tag, checksum, replay window, id.
void BM_CheckKeyedDatagram(benchmark::State &state) {
    TerminalMessageSeal sender(QByteArray(32, 'k'), clock()),
        receiver(QByteArray(32, 'k'), clock());
    TerminalDatagramCheck check(&receiver);
    std::vector<QByteArray> datagrams;
    for (int i = 0; i < 4096; ++i)
        datagrams.push_back(sealed(sender, quint16(i + 1), QStringLiteral("12,1.Playing Options")));
    size_t next = 0;
    for (auto _ : state) {
        if (next == datagrams.size()) {
            state.PauseTiming();
            for (auto &d : datagrams)
                d = sealed(sender, quint16(d[2]), QStringLiteral("12,1.Playing Options"));
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(check.check(datagrams[next++]));
    }
}
BENCHMARK(BM_CheckKeyedDatagram);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
