// Status texts at network speed: line status datagrams ("12,1.<text>") sent over the loopback
// broadcast to a main terminal and to a workstation, each assembled as the program starts it
// (settings, guard, terminal network, switchboard, main window with its line windows), beside a
// plain UDP receiver on the same address that only reads and counts.
//
// BM_Cost/<receiver>/<entries>/<batch>: the handling time of one datagram, <batch> of them
// waiting in the socket, timed from the first read until the last text is shown and the window
// has handled what that posted (selection, layout), with the line's status list already holding
// <entries> texts (and 1,000 more by the end of the run at batch 100, 500 at batch 1).
// BM_Rate/<receiver>/<per second>: 5,000 datagrams paced at that rate from another thread; how many
// were shown, and how many lost.
//
// Receivers: 0 the plain receiver, 1 a main terminal, 2 a workstation. Everything goes to
// 127.255.255.255 only.
#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "config/PinSealer.h"
#include "config/ProfilePaths.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "line/LineController.h"
#include "line/ui/TCtForm.h"
#include "shell/DataModuleLineAccess.h"
#include "shell/FirstRunProfile.h"
#include "shell/Switchboard.h"
#include "shell/TerminalDatagram.h"
#include "shell/TerminalNetwork.h"
#include "shell/TerminalNetworkConfig.h"
#include "shell/TerminalServices.h"
#include "shell/ui/TMainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int RateCount = 5'000;
const QByteArray Text = QByteArrayLiteral("12,1.Playing Options");

class QuietPrompts final : public UserPrompts {
public:
    void information(const QString &text) override {
        std::fprintf(stderr, "information: %s\n", qPrintable(text));
    }
    void error(const QString &text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    Answer askYesNo(const QString &) override { return Answer::No; }
    Answer askOkCancel(const QString &) override { return Answer::Cancel; }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    void setBusy(bool) override {}
};

// A plain sender of framed datagrams to the loopback broadcast, usable from any thread.
class Sender {
public:
    explicit Sender(quint16 port)
        : m_fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(port);
        m_to.sin_addr.s_addr = htonl(0x7fffffff);
    }
    ~Sender() { ::close(m_fd); }
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;

    void send(const QByteArray &text) {
        if (++m_id == 0)
            m_id = 1;
        const QByteArray datagram = TerminalDatagram::frame(m_id, text);
        ::sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0,
                 reinterpret_cast<const sockaddr *>(&m_to), sizeof m_to);
    }

private:
    int m_fd;
    sockaddr_in m_to{};
    quint16 m_id = 0;
};

// Something that receives the datagrams and counts what it has taken in.
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual quint16 port() const = 0;
    virtual qint64 count() const = 0;
    virtual void prefill(int) {}
};

// Reads every datagram and counts it; the anchor the terminals are measured against.
class PlainReceiver final : public Receiver {
public:
    PlainReceiver() {
        m_socket.bind(QHostAddress(QStringLiteral("127.255.255.255")), 0,
                      QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                m_socket.receiveDatagram(TerminalDatagram::MaxSize + 1);
                ++m_count;
            }
        });
    }
    quint16 port() const override { return m_socket.localPort(); }
    qint64 count() const override { return m_count; }

private:
    QUdpSocket m_socket;
    qint64 m_count = 0;
};

// One terminal as the program starts it, with its own first-run profile.
class TerminalReceiver final : public Receiver {
public:
    TerminalReceiver(bool main, quint16 port) {
        m_profile = ProfilePaths::inDirectory(m_home.filePath("config"));
        FirstRunProfile(m_profile, m_home.path(), QStringLiteral(TELVORAN_SOURCE_DIR "/data"))
            .provision();
        {
            const PinSealer sealer(m_profile.sealKeyFile, PinSealer::systemMachineId());
            const SettingsStore store(m_profile.settingsFile, &sealer);
            const auto top = TopKey::SoftwareQuillmere;
            store.writeText(top, SettingsNames::TapiKey, SettingsNames::Server,
                            main ? QStringLiteral("True") : QStringLiteral("False"));
            store.writeText(top, SettingsNames::TapiKey, TerminalNetworkConfig::NetworkTarget,
                            TerminalNetworkConfig::DefaultTarget);
            store.writeText(top, SettingsNames::TapiKey, TerminalNetworkConfig::NetworkPort,
                            QString::number(port));
        }
        m_services = std::make_unique<TerminalServices>(
            TerminalServices::Context{.profile = m_profile,
                                      .guardDirectory = m_profile.directory,
                                      .title = QStringLiteral("Telvoran"),
                                      .clock = m_clock});
        if (!m_services->open(m_prompts))
            throw std::runtime_error("the terminal did not start");
        TerminalNetwork &network = m_services->network();
        m_switchboard = std::make_unique<Switchboard>(
            Switchboard::Context{.clock = m_clock,
                                 .prompts = m_prompts,
                                 .settings = m_services->settings(),
                                 .devices = m_services->devices(),
                                 .sender = network,
                                 .baseDirectory = m_services->baseDirectory(),
                                 .officeCalendar = m_services->lineAccess(),
                                 .prospects = m_services->lineAccess()});
        m_form = std::make_unique<TMainForm>(
            TMainForm::Context{.clock = m_clock,
                               .prompts = m_prompts,
                               .settings = m_services->settings(),
                               .devices = m_services->devices(),
                               .switchboard = *m_switchboard,
                               .baseDirectory = m_services->baseDirectory(),
                               .data = m_services->data(),
                               .openers = {}});
        QObject::connect(&network, &TerminalNetwork::messageAvailable, m_switchboard.get(),
                         &Switchboard::receive);
        m_form->show();
        TCtForm *window = m_form->lineWindow(1);
        if (!window)
            throw std::runtime_error("no line window");
        m_controller = &window->controller();
        QObject::connect(m_controller, &LineController::statusTextShown,
                         [this](const QString &) { ++m_count; });
        // Let the start settle (arming, first status texts) before measuring.
        m_clock.waitUntil([] { return false; }, 300);
        m_count = 0;
    }
    ~TerminalReceiver() override {
        m_form.reset();
        m_switchboard.reset();
        m_services.reset();
    }
    quint16 port() const override { return m_services->network().port(); }
    qint64 count() const override { return m_count; }
    void prefill(int entries) override {
        for (int i = 0; i < entries; ++i)
            m_switchboard->ShowStatusText(1, QStringLiteral("Entry %1").arg(i));
        QCoreApplication::processEvents();
        m_count = 0;
    }

private:
    QTemporaryDir m_home;
    ProfilePaths m_profile;
    SystemClock m_clock;
    QuietPrompts m_prompts;
    std::unique_ptr<TerminalServices> m_services;
    std::unique_ptr<Switchboard> m_switchboard;
    std::unique_ptr<TMainForm> m_form;
    LineController *m_controller = nullptr;
    qint64 m_count = 0;
};

// Answers a workstation's line count request as a main terminal would, and nothing else, so
// that the workstation alone handles the measured datagrams.
class LineCountAnswer {
public:
    LineCountAnswer()
        : m_network(TerminalNetworkSettings{.port = 0}, m_clock) {
        m_network.open();
        QObject::connect(&m_network, &TerminalNetwork::messageAvailable,
                         [this](const QString &text) {
                             if (text == u"1")
                                 m_network.send(QStringLiteral("2,2"));
                         });
    }
    quint16 port() const { return m_network.port(); }
    void close() { m_network.close(); }

private:
    SystemClock m_clock;
    TerminalNetwork m_network;
};

std::unique_ptr<Receiver> makeReceiver(int kind) {
    if (kind == 0)
        return std::make_unique<PlainReceiver>();
    if (kind == 1)
        return std::make_unique<TerminalReceiver>(true, 0);
    LineCountAnswer answer;
    auto workstation = std::make_unique<TerminalReceiver>(false, answer.port());
    answer.close();
    return workstation;
}

// Handles events until `done` holds or `limitMs` passed.
template <typename Done> bool runUntil(Done done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void BM_Cost(benchmark::State &state) {
    const auto receiver = makeReceiver(int(state.range(0)));
    receiver->prefill(int(state.range(1)));
    const int batch = int(state.range(2));
    Sender sender(receiver->port());
    qint64 handled = 0;
    double seconds = 0;
    for (auto _ : state) {
        const qint64 before = receiver->count();
        for (int i = 0; i < batch; ++i)
            sender.send(Text);
        const auto start = std::chrono::steady_clock::now();
        if (!runUntil([&] { return receiver->count() >= before + batch; }, 10'000)) {
            state.SkipWithError("datagrams lost");
            break;
        }
        // What the texts posted: the selection of the newest, the list's delayed layout.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
        handled += batch;
    }
    state.SetItemsProcessed(handled);
    state.counters["us_per_datagram"] = handled ? seconds * 1e6 / double(handled) : 0.0;
}

void BM_Rate(benchmark::State &state) {
    const auto receiver = makeReceiver(int(state.range(0)));
    const int perSecond = int(state.range(1));
    qint64 sent = 0;
    qint64 received = 0;
    for (auto _ : state) {
        const qint64 before = receiver->count();
        std::atomic<bool> finished = false;
        std::thread pacer([&] {
            Sender sender(receiver->port());
            const auto period = std::chrono::nanoseconds(1'000'000'000 / perSecond);
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; i < RateCount; ++i) {
                sender.send(Text);
                next += period;
                std::this_thread::sleep_until(next);
            }
            finished = true;
        });
        runUntil([&] { return finished.load(); }, 60'000);
        pacer.join();
        // What is still queued is taken in; nothing more arrives after 300 ms of quiet.
        qint64 last = -1;
        while (last != receiver->count()) {
            last = receiver->count();
            runUntil([] { return false; }, 300);
        }
        sent += RateCount;
        received += receiver->count() - before;
    }
    state.counters["sent"] = double(sent);
    state.counters["shown"] = double(received);
    state.counters["lost_pct"] = sent ? 100.0 * double(sent - received) / double(sent) : 0.0;
}

} // namespace

BENCHMARK(BM_Cost)
    ->ArgsProduct({{0, 1, 2}, {0, 1000, 10000}, {100}})
    ->ArgNames({"receiver", "entries", "batch"})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cost)
    ->ArgsProduct({{0, 1, 2}, {0, 1000, 10000}, {1}})
    ->ArgNames({"receiver", "entries", "batch"})
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rate)
    ->ArgsProduct({{0, 1, 2}, {5000, 20000, 50000}})
    ->ArgNames({"receiver", "per_second"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on every window it cannot raise or resize.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (!text.startsWith(u"This plugin does not support"))
            std::fprintf(stderr, "%d: %s\n", int(type), qPrintable(text));
    });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
