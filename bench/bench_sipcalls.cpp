// SIP lines under load, on 127.0.0.1 with sipp from Debian as the callers.
//
// BM_CallCpu/<calls>/<answerer>: <calls> calls at once, each 10 s of the caller speaking into a
// greeting and then a recording; the caller echoes back what it hears, so RTP flows both ways
// all the time (the lines send a stream from the answer to the end). Answerer 0: SIP lines of
// this program (one account, one line per call), each playing the greeting and recording the
// caller; 1: sipp as a plain answering machine (answers, plays the same greeting, waits for
// BYE); 2: sipp as a plain RTP echo (answers and sends back every packet, the floor of a
// stream both ways). Counter cpu_per_call: percent of one core the answering side spent per
// call.
//
// BM_PromptPacing/<background calls>: one call whose RTP the benchmark receives itself while a
// 7 s greeting plays, beside <background calls> others; the send time of every packet against
// its RTP timestamp (jitter_p50, jitter_p99, jitter_max, in ms).
//
// BM_BackToBack/<calls>: <calls> short calls, one after another on each of 2 lines (sipp keeps
// 2 calls up and starts the next as soon as one ends); each line arms again when its call has
// ended, as the line controller does at its hang-up. busy: calls that got 486 (none should:
// never more calls than lines); rss_growth_kb, fd_growth, thread_growth: from before the first
// call to after the last.
//
// BM_KeyStopsPrompt: 20 times in one call, a prompt plays and an RFC 4733 key is sent to the
// line; rtp_stop: from the key's sending to the prompt's last packet (0: none came after the
// key); event: to the line's prompt-ended notification on the user-interface thread (p50, p99,
// max of each, in ms).
#include "common/Clock.h"
#include "line/Tapi.h"
#include "line/WaveFile.h"
#include "sip/SipAccount.h"
#include "sip/SipDevice.h"
#include "support/RtpPcap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
// Sizes both the caller's speech (8000 * 10 = 80,000 samples) and the pause that holds the call
// open (10,000 ms), so the speech fills the whole call.
constexpr int CallSeconds = 10;

// Binds a loopback socket with sin_port left at zero, so the kernel picks a port, and reads it
// back with getsockname. The socket is closed again, so nothing reserves the number: it was free
// when asked for.
int freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// User plus system time of all threads in this process. The sipp children are separate processes
// and do not count towards RUSAGE_SELF.
double cpuSecondsOfSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The same sum for another process, converted from clock ticks to seconds; 0 if its stat file
// cannot be opened.
double cpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces, so splitting starts after
    // the last ')' and the space behind it. Index 0 is then field 3 of the file, which puts fields
    // 14 and 15 at 11 and 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the file, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(sysconf(_SC_CLK_TCK));
}

// Takes its own copy, because sorting would otherwise reorder the caller's samples. The index is p
// * n rounded down and capped at the last element: of 20 values, 0.5 gives index 10, 0.99 gives 19
// (from 19.8), and 1.0 gives 20, capped to 19, the maximum. No values give 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The scenario element is left open here; callerScenario() adds the rest and closes it. Names in
// square brackets are filled in by sipp for each call, while @MEDIAPORT@ is replaced earlier, by
// Material::write(). The rrs attribute on the 200 makes sipp keep what [next_url] needs in the
// later ACK and BYE. Payload type 101 is offered because sendKey() uses it.
const char *InviteHead = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="caller">
  <send retrans="500">
    <![CDATA[
      INVITE sip:attendant@[remote_ip]:[remote_port] SIP/2.0
      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
      From: "Bench" <sip:0161496[call_number]@[local_ip]:[local_port]>;tag=[pid]T[call_number]
      To: <sip:attendant@[remote_ip]:[remote_port]>
      Call-ID: [call_id]
      CSeq: 1 INVITE
      Contact: sip:sipp@[local_ip]:[local_port]
      Max-Forwards: 70
      Content-Type: application/sdp
      Content-Length: [len]

      v=0
      o=user1 53655765 2353687637 IN IP4 [local_ip]
      s=-
      c=IN IP4 [media_ip]
      t=0 0
      m=audio @MEDIAPORT@ RTP/AVP 0 101
      a=rtpmap:0 PCMU/8000
      a=rtpmap:101 telephone-event/8000

    ]]>
  </send>
  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="200" rrs="true"/>
)";

// A request inside the call's dialog (ACK, BYE); BYE waits for its 200.
QString inDialog(const char *method, int cseq) {
    // The ACK repeats the INVITE's CSeq number 1 and gets no retransmission, since nothing answers
    // an ACK. The BYE, with 2, is a request of its own and is resent until its 200 arrives.
    return QStringLiteral(R"(  <send%3>
    <![CDATA[
      %1 [next_url] SIP/2.0
      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
      From: "Bench" <sip:0161496[call_number]@[local_ip]:[local_port]>;tag=[pid]T[call_number]
      To: <sip:attendant@[remote_ip]:[remote_port]>[peer_tag_param]
      Call-ID: [call_id]
      CSeq: %2 %1
      Contact: sip:sipp@[local_ip]:[local_port]
      Max-Forwards: 70
      Content-Length: 0

    ]]>
  </send>
)")
        .arg(QLatin1String(method))
        .arg(cseq)
        .arg(cseq > 1 ? QStringLiteral(" retrans=\"500\"") : QString());
}

// The 180 and the 200 build the same To tag from the process id and call number, so both belong to
// one dialog. The 200 to the BYE adds no tag, because the caller already sends it back in its To
// header. @GREETING@ is replaced by the path of the pcap file before sipp reads this.
const char *AnsweringMachine = R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="answering machine">
  <recv request="INVITE"/>
  <send>
    <![CDATA[
      SIP/2.0 180 Ringing
      [last_Via:]
      [last_From:]
      [last_To:];tag=[pid]A[call_number]
      [last_Call-ID:]
      [last_CSeq:]
      Contact: <sip:[local_ip]:[local_port]>
      Content-Length: 0

    ]]>
  </send>
  <send retrans="500">
    <![CDATA[
      SIP/2.0 200 OK
      [last_Via:]
      [last_From:]
      [last_To:];tag=[pid]A[call_number]
      [last_Call-ID:]
      [last_CSeq:]
      Contact: <sip:[local_ip]:[local_port]>
      Content-Type: application/sdp
      Content-Length: [len]

      v=0
      o=user1 53655765 2353687637 IN IP4 [local_ip]
      s=-
      c=IN IP4 [media_ip]
      t=0 0
      m=audio [media_port] RTP/AVP 0
      a=rtpmap:0 PCMU/8000

    ]]>
  </send>
  <recv request="ACK"/>
  <nop><action><exec play_pcap_audio="@GREETING@"/></action></nop>
  <recv request="BYE"/>
  <send>
    <![CDATA[
      SIP/2.0 200 OK
      [last_Via:]
      [last_From:]
      [last_To:]
      [last_Call-ID:]
      [last_CSeq:]
      Content-Length: 0

    ]]>
  </send>
</scenario>
)";

// A temporary directory with the scenarios, the greeting and the caller's speech.
class Material {
public:
    // The greeting is kept in two forms: the wave file for this program's lines and a PCMU capture
    // made from the same samples for sipp, so both answerers play the same audio.
    Material() {
        const WaveFile::Samples greeting =
            WaveFile::readMono(QStringLiteral(TELVORAN_DATA_DIR "/MsgOut/Greeting.wav"));
        m_greetingWave = QStringLiteral(TELVORAN_DATA_DIR "/MsgOut/Greeting.wav");
        std::vector<int16_t> samples(greeting.samples.begin(), greeting.samples.end());
        RtpPcap::writePcmu(path("greeting.pcap"), samples);
        // At 8000 samples a second this is exactly CallSeconds of audio. The step of 0.3 radians
        // per sample makes a tone of about 382 Hz (0.3 * 8000 / 2π).
        std::vector<int16_t> speech(size_t(8000 * CallSeconds));
        for (size_t i = 0; i < speech.size(); ++i)
            speech[i] = int16_t(std::lround(4000 * std::sin(double(i) * 0.3)));
        RtpPcap::writePcmu(path("speech.pcap"), speech);
        // A long prompt for the key measurement: a minute of tone.
        std::vector<qint16> tone(size_t(8000 * 60));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = qint16(std::lround(3000 * std::sin(double(i) * 0.2)));
        // A minute is far longer than the waits around one key press, so this prompt does not run
        // out by itself while a press is being measured.
        WaveFile::write(path("long.wav"), tone, 8000, 16);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString greetingWave() const { return m_greetingWave; }
    // Takes the text by value because the replacements change it. Each key is matched between two
    // @ signs: MEDIAPORT with the value "[media_port]" turns "m=audio @MEDIAPORT@" into "m=audio
    // [media_port]", which sipp then resolves itself. Writing the same name again replaces the
    // earlier file.
    QString write(const QString &name, QString text,
                  const QList<std::pair<QString, QString>> &values) const {
        for (const auto &[key, value] : values)
            text.replace(QLatin1Char('@') + key + QLatin1Char('@'), value);
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        return path(name);
    }

private:
    // The directory and its files are deleted with this object, so it has to outlive every sipp
    // process and line that reads from it.
    QTemporaryDir m_dir;
    QString m_greetingWave;
};

// Built on the first call and then shared by all benchmarks until the process exits, so the audio
// files are generated once.
Material &material() {
    static Material m;
    return m;
}

// The program's side: one account in direct mode on a free port, and its lines.
class Lines {
public:
    // The lines share one account and therefore one SIP port; the account is filled in completely
    // before the first device is made from it.
    explicit Lines(int count) {
        account.name = QStringLiteral("Bench");
        account.localAddress = QStringLiteral("127.0.0.1");
        account.localPort = freeUdpPort();
        account.allowedAddress = QStringLiteral("127.0.0.1");
        account.codecs = {QStringLiteral("PCMU"), QStringLiteral("PCMA")};
        for (int i = 0; i < count; ++i) {
            auto device = std::make_unique<SipDevice>(clock, account);
            // One ring and a short ring interval keep the time before the answer small beside the
            // seconds of audio being measured.
            device->setAnswerOnRing(1);
            device->setRingIntervalMs(50);
            device->setTrimSeconds(0);
            device->setMaxMsgLength(120);
            devices.push_back(std::move(device));
        }
    }
    // Each line plays the greeting when answered and then records the caller.
    void answerAsTheAttendant() {
        // The handlers are connected before ArmAnswer(), so a call that arrives at once still
        // finds them in place.
        for (auto &device : devices) {
            // The handlers run long after this loop, so they capture the plain pointer and not the
            // loop variable. The device is also the context object, which ends the connections
            // when it is destroyed.
            SipDevice *d = device.get();
            QObject::connect(d, &TelephonyDevice::OnTapiConnect, d,
                             [d] { d->PlayPrompt(material().greetingWave()); });
            // Playback can also close because the caller hung up, so recording starts only while
            // the line is still connected.
            QObject::connect(d, &TelephonyDevice::OnTapiWaveNotify, d, [d](int msg) {
                if (msg == Tapi::WavePlayClosed && d->line() == SipDevice::Line::Connected)
                    d->StartCapture();
            });
            d->ArmAnswer();
        }
    }

    // Declared before the devices, so it is destroyed after them; they are constructed with this
    // clock.
    SystemClock clock;
    SipAccount account;
    std::vector<std::unique_ptr<SipDevice>> devices;
};

// Puts the call together in its required order: INVITE, ACK, the middle part, BYE and its 200. The
// media port is either "[media_port]", for sipp's own, or the number of an RtpReceiver, which
// sends the line's audio to the benchmark. Scenarios in use at the same time need different names,
// or one would overwrite the other.
QString callerScenario(const QString &name, const QString &mediaPort, const QString &middle) {
    return material().write(name,
                            QString::fromUtf8(InviteHead) + inDialog("ACK", 1) + middle +
                                inDialog("BYE", 2) +
                                QStringLiteral("  <recv response=\"200\"/>\n</scenario>\n"),
                            {{QStringLiteral("MEDIAPORT"), mediaPort}});
}

// The timeout of 120 s makes sipp quit by itself; it lies above the waits of up to 60 s used here.
// The result says only that the process started, not that it is already listening.
bool startSipp(QProcess &sipp, const QStringList &arguments) {
    sipp.setProcessChannelMode(QProcess::MergedChannels);
    sipp.start(QStringLiteral("sipp"), arguments + QStringList{"-nostdin", "-timeout", "120"});
    return sipp.waitForStarted(5000);
}

// Waits through the clock and not with QProcess::waitForFinished(), which would block this thread
// and hold up the signals of the lines that live on it. After limitMs it returns even if the
// process is still running.
void waitFor(QProcess &process, Clock &clock, qint64 limitMs) {
    clock.waitUntil([&] { return process.state() == QProcess::NotRunning; }, limitMs);
}

// The total (-m) and the limit of simultaneous calls (-l) are the same number, so sipp starts
// every call without waiting for another to end, then exits. At 100 new calls a second, 50 calls
// are up within about half a second, so they overlap for nearly their whole length.
QStringList callerArguments(int targetPort, const QString &scenario, int calls) {
    return {QStringLiteral("127.0.0.1:%1").arg(targetPort),
            "-sf",
            scenario,
            "-i",
            "127.0.0.1",
            "-p",
            QString::number(freeUdpPort()),
            "-mp",
            QString::number(freeUdpPort()),
            "-m",
            QString::number(calls),
            "-l",
            QString::number(calls),
            "-r",
            "100"};
}

void BM_CallCpu(benchmark::State &state) {
    const int calls = int(state.range(0));
    const bool sippAnswers = state.range(1) >= 1;
    const QString middle =
        QStringLiteral("  <nop><action><exec play_pcap_audio=\"%1\"/></action></nop>\n"
                       "  <pause milliseconds=\"%2\"/>\n")
            .arg(material().path("speech.pcap"))
            .arg(CallSeconds * 1000);
    const QString scenario = callerScenario("cpu.xml", "[media_port]", middle);
    for (auto _ : state) {
        SystemClock clock;
        std::unique_ptr<Lines> lines;
        QProcess answerer;
        int port = 0;
        if (sippAnswers) {
            port = freeUdpPort();
            const bool echo = state.range(1) == 2;
            QString machine = QString::fromUtf8(AnsweringMachine);
            if (echo)
                machine.remove(QStringLiteral(
                    "  <nop><action><exec play_pcap_audio=\"@GREETING@\"/></action></nop>\n"));
            const QString uas =
                material().write(echo ? "echo.xml" : "uas.xml", machine,
                                 {{QStringLiteral("GREETING"), material().path("greeting.pcap")}});
            QStringList arguments{"-sf", uas,
                                  "-i",  "127.0.0.1",
                                  "-p",  QString::number(port),
                                  "-mp", QString::number(freeUdpPort()),
                                  "-m",  QString::number(calls)};
            if (echo)
                arguments << "-rtp_echo";
            startSipp(answerer, arguments);
            clock.waitUntil([] { return false; }, 300);
        } else {
            lines = std::make_unique<Lines>(calls);
            lines->answerAsTheAttendant();
            port = lines->account.localPort;
            clock.waitUntil([] { return false; }, 300);
        }
        const double cpuBefore =
            sippAnswers ? cpuSecondsOf(answerer.processId()) : cpuSecondsOfSelf();
        const auto start = SteadyClock::now();
        QProcess caller;
        startSipp(caller, callerArguments(port, scenario, calls) << "-rtp_echo");
        waitFor(caller, clock, 60000);
        const double cpuAfter =
            sippAnswers ? cpuSecondsOf(answerer.processId()) : cpuSecondsOfSelf();
        const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_per_call"] = 100.0 * (cpuAfter - cpuBefore) / wall / calls;
        state.counters["caller_exit"] = caller.exitCode();
        if (sippAnswers) {
            waitFor(answerer, clock, 5000);
            answerer.kill();
            answerer.waitForFinished(2000);
        }
    }
}

// One number from /proc/self/status ("VmRSS", "Threads").
long statusValue(const char *name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong();
    return -1;
}

long openFds() {
    return long(QDir(QStringLiteral("/proc/self/fd"))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .size());
}

void BM_BackToBack(benchmark::State &state) {
    const int calls = int(state.range(0));
    const QString log = material().path("backtoback.log");
    // A 486 is acknowledged and logged; a taken call is hung up after 20 ms.
    const QString scenario = material().write(
        "backtoback.xml",
        QString::fromUtf8(InviteHead)
                .replace(QStringLiteral("  <recv response=\"200\" rrs=\"true\"/>\n"),
                         QStringLiteral("  <recv response=\"486\" optional=\"true\" next=\"9\"/>\n"
                                        "  <recv response=\"200\" rrs=\"true\"/>\n")) +
            inDialog("ACK", 1) + QStringLiteral("  <pause milliseconds=\"20\"/>\n") +
            inDialog("BYE", 2) +
            QStringLiteral("  <recv response=\"200\"/>\n  <nop next=\"10\"/>\n"
                           "  <label id=\"9\"/>\n"
                           "  <nop><action><log message=\"busy\"/></action></nop>\n") +
            inDialog("ACK", 1) + QStringLiteral("  <label id=\"10\"/>\n</scenario>\n"),
        {{QStringLiteral("MEDIAPORT"), QStringLiteral("[media_port]")}});
    for (auto _ : state) {
        SystemClock clock;
        Lines lines(2);
        for (auto &device : lines.devices) {
            SipDevice *d = device.get();
            // As the line controller does: the caller's hang-up is answered with a drop, and
            // the line idle again is armed.
            QObject::connect(
                d, &TelephonyDevice::OnTapiStatus, d,
                [d](bool, bool, quint32, quint32 message, quint32 p1, quint32, quint32) {
                    if (message != Tapi::LineCallState)
                        return;
                    if (p1 == Tapi::callStateFlag(Tapi::StateDisconnected))
                        QTimer::singleShot(0, d, [d] { d->DropCall(); });
                    else if (p1 == Tapi::callStateFlag(Tapi::StateIdle))
                        QTimer::singleShot(0, d, [d] {
                            if (d->line() == SipDevice::Line::Disconnected ||
                                d->line() == SipDevice::Line::Closed)
                                d->ArmAnswer();
                        });
                });
            d->ArmAnswer();
        }
        clock.waitUntil([] { return false; }, 300);
        const long rssBefore = statusValue("VmRSS");
        const long threadsBefore = statusValue("Threads");
        const long fdsBefore = openFds();
        QFile::remove(log);
        QStringList arguments = callerArguments(lines.account.localPort, scenario, calls);
        arguments[arguments.indexOf("-l") + 1] = QStringLiteral("2");
        arguments[arguments.indexOf("-r") + 1] = QStringLiteral("1000");
        arguments << "-trace_logs"
                  << "-log_file" << log;
        const auto start = SteadyClock::now();
        QProcess caller;
        startSipp(caller, arguments);
        waitFor(caller, clock, 600000);
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
        // The last call's line settles before the counts are taken.
        clock.waitUntil([] { return false; }, 500);
        QFile busy(log);
        int busyCalls = 0;
        if (busy.open(QIODevice::ReadOnly))
            busyCalls = int(busy.readAll().count("busy"));
        state.counters["busy"] = busyCalls;
        state.counters["caller_exit"] = caller.exitCode();
        state.counters["rss_growth_kb"] = double(statusValue("VmRSS") - rssBefore);
        state.counters["thread_growth"] = double(statusValue("Threads") - threadsBefore);
        state.counters["fd_growth"] = double(openFds() - fdsBefore);
    }
}

// RTP packets the benchmark receives itself: arrival time, timestamp, payload type, sender.
class RtpReceiver {
public:
    struct Packet {
        SteadyClock::time_point arrival;
        uint32_t timestamp;
        int payloadType;
    };
    // Unlike freeUdpPort(), this keeps the socket open, so the port number can be written into a
    // scenario as a fixed media port.
    RtpReceiver() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // A receive gives up after 100 ms, so run() looks at m_stop regularly even when no packets
        // come. Without it the destructor could wait in join() forever.
        timeval timeout{0, 100000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Started last, because run() uses the socket set up above.
        m_thread = std::thread([this] { run(); });
    }
    // The thread must have ended before the socket is closed; otherwise it could read from a
    // descriptor number that has since been given to something else.
    ~RtpReceiver() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    int port() const { return m_port; }
    // Returns a copy made under the lock, so the caller can go through it while the thread keeps
    // adding packets.
    std::vector<Packet> packets() {
        const std::lock_guard lock(m_mutex);
        return m_packets;
    }
    // Sends an RFC 4733 event (payload type 101) for `digit` to the line's RTP port.
    void sendKey(int event, uint32_t timestamp, uint16_t sequence, bool end) {
        // The key goes to the address the latest packet came from, so knowsSender() has to be true
        // before this is called. The lock covers only the copy, not the sending.
        sockaddr_in to{};
        {
            const std::lock_guard lock(m_mutex);
            to = m_sender;
        }
        // 0x80 is RTP version 2 with no extras. The marker bit is set only on the packet that
        // begins an event: the second byte is 0xE5 at the start and 0x65 at the end.
        uint8_t packet[16] = {0x80, uint8_t(101 | (end ? 0 : 0x80))};
        packet[2] = uint8_t(sequence >> 8);
        packet[3] = uint8_t(sequence);
        for (int i = 0; i < 4; ++i)
            packet[4 + i] = uint8_t(timestamp >> (24 - 8 * i));
        // A fixed source identifier, so all keys belong to one RTP stream.
        packet[8] = 0x12;
        packet[9] = 0x34;
        packet[10] = 0x56;
        packet[11] = 0x78;
        packet[12] = uint8_t(event);
        // The top bit marks the end of the event and the low bits carry its volume. The two bytes
        // after it are the duration: 160 timestamp units, 20 ms at 8000 Hz.
        packet[13] = uint8_t((end ? 0x80 : 0) | 10);
        packet[14] = 0;
        packet[15] = 160;
        sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    // The port stays zero until run() has stored the first sender.
    bool knowsSender() {
        const std::lock_guard lock(m_mutex);
        return m_sender.sin_port != 0;
    }

private:
    void run() {
        uint8_t buffer[2048];
        while (!m_stop) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr *>(&from), &length);
            // Covers both the -1 of a timeout and anything shorter than the 12 bytes of an RTP
            // header.
            if (n < 12)
                continue;
            // Taken before the lock, so waiting for a reader of the packet list does not make a
            // packet look late.
            const auto now = SteadyClock::now();
            const uint32_t ts = uint32_t(buffer[4]) << 24 | uint32_t(buffer[5]) << 16 |
                                uint32_t(buffer[6]) << 8 | buffer[7];
            const std::lock_guard lock(m_mutex);
            m_sender = from;
            // The mask removes the marker bit, which shares this byte with the payload type.
            m_packets.push_back({now, ts, buffer[1] & 0x7f});
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    // Guards m_sender and m_packets, which the receiving thread writes and the benchmark reads.
    // The socket and port are set before the thread starts and need no lock.
    std::mutex m_mutex;
    sockaddr_in m_sender{};
    std::vector<Packet> m_packets;
    std::thread m_thread;
};

void BM_PromptPacing(benchmark::State &state) {
    const int background = int(state.range(0));
    for (auto _ : state) {
        // One line more than the background calls, for the measured one.
        Lines lines(background + 1);
        lines.answerAsTheAttendant();
        RtpReceiver receiver;
        QProcess measured;
        QProcess others;
        // The measured caller only stays silent for 9 s, longer than the greeting, so the whole
        // prompt reaches the receiver before the BYE.
        const QString quiet = QStringLiteral("  <pause milliseconds=\"%1\"/>\n").arg(9000);
        startSipp(measured,
                  callerArguments(
                      lines.account.localPort,
                      callerScenario("pacing.xml", QString::number(receiver.port()), quiet), 1));
        if (background > 0) {
            const QString speak =
                QStringLiteral("  <nop><action><exec play_pcap_audio=\"%1\"/></action></nop>\n"
                               "  <pause milliseconds=\"9000\"/>\n")
                    .arg(material().path("speech.pcap"));
            startSipp(others, callerArguments(lines.account.localPort,
                                              callerScenario("others.xml", "[media_port]", speak),
                                              background));
        }
        waitFor(measured, lines.clock, 60000);
        if (background > 0)
            waitFor(others, lines.clock, 60000);
        const std::vector<RtpReceiver::Packet> packets = receiver.packets();
        std::vector<double> jitter;
        for (const RtpReceiver::Packet &p : packets) {
            const double sent =
                std::chrono::duration<double, std::milli>(p.arrival - packets.front().arrival)
                    .count();
            // The subtraction is done in 32 bits without sign, so it stays right when the
            // timestamp wraps around. Eight units are one millisecond: a packet stamped 160 after
            // the first is due at 20 ms, and arriving at 21.5 ms counts as 1.5. The first packet
            // is the reference, so its own delay shifts all the others.
            const double stamped = double(p.timestamp - packets.front().timestamp) / 8.0;
            jitter.push_back(std::abs(sent - stamped));
        }
        // A fixed time, because manual timing needs one; the results are in the counters.
        state.SetIterationTime(1);
        state.counters["packets"] = double(packets.size());
        state.counters["jitter_p50"] = percentile(jitter, 0.5);
        state.counters["jitter_p99"] = percentile(jitter, 0.99);
        state.counters["jitter_max"] = percentile(jitter, 1.0);
    }
}

void BM_KeyStopsPrompt(benchmark::State &state) {
    constexpr int Presses = 20;
    for (auto _ : state) {
        Lines lines(1);
        SipDevice &device = *lines.devices.front();
        // Armed without answerAsTheAttendant(), so no greeting or recording gets in the way and
        // the loop below starts every prompt itself.
        device.ArmAnswer();
        SteadyClock::time_point promptEnded;
        bool ended = false;
        QObject::connect(&device, &TelephonyDevice::OnTapiWaveNotify, &device, [&](int msg) {
            if (msg == Tapi::WavePlayDone) {
                promptEnded = SteadyClock::now();
                ended = true;
            }
        });
        RtpReceiver receiver;
        QProcess caller;
        // 20 * 700 + 2000 = 16,000 ms. Each press spends 500 ms in fixed delays plus the time to
        // the notification, so the call normally outlasts all of them.
        const QString wait =
            QStringLiteral("  <pause milliseconds=\"%1\"/>\n").arg(Presses * 700 + 2000);
        startSipp(
            caller,
            callerArguments(lines.account.localPort,
                            callerScenario("keys.xml", QString::number(receiver.port()), wait), 1));
        lines.clock.waitUntil([&] { return device.line() == SipDevice::Line::Connected; }, 10000);
        std::vector<double> rtpStop;
        std::vector<double> eventMs;
        int framesAfter = 0;
        int framesBefore = 1000;
        uint16_t sequence = 1;
        for (int i = 0; i < Presses; ++i) {
            // Cleared before the new prompt starts, so a notification from the previous round
            // cannot count for this one.
            ended = false;
            device.PlayPrompt(material().path("long.wav"));
            lines.clock.waitUntil([&] { return receiver.knowsSender(); }, 2000);
            // The sender is known from the second round on, so the wait above then returns at
            // once. These 300 ms let the new prompt flow long enough to fill the 200 ms window
            // examined before the key.
            lines.clock.waitUntil([] { return false; }, 300);
            const auto sent = SteadyClock::now();
            // Each press gets its own timestamp (160,000, then 320,000 and so on), which marks it
            // as a new event; the start and end packets of one press share it.
            const uint32_t ts = 1000u * uint32_t(i + 1) * 160u;
            receiver.sendKey(i % 10, ts, sequence++, false);
            lines.clock.waitUntil([&] { return ended; }, 2000);
            // Lets the 150 ms window after the key pass completely before the packets are read,
            // even if the notification came at once.
            lines.clock.waitUntil([] { return false; }, 200);
            receiver.sendKey(i % 10, ts, sequence++, true);
            // The prompt's last packet is the last one that arrived before the pause.
            const std::vector<RtpReceiver::Packet> packets = receiver.packets();
            // Starts at the sending time, so the stop time is 0 when no packet followed the key.
            SteadyClock::time_point last = sent;
            int after = 0;
            int before = 0;
            for (const RtpReceiver::Packet &p : packets) {
                if (p.arrival > sent && p.arrival < sent + std::chrono::milliseconds(150)) {
                    last = std::max(last, p.arrival);
                    ++after;
                }
                // Adds 1 for each packet in the 200 ms before the key, since the condition counts
                // as 0 or 1.
                before += p.arrival <= sent && p.arrival > sent - std::chrono::milliseconds(200);
            }
            framesAfter = std::max(framesAfter, after);
            framesBefore = std::min(framesBefore, before);
            rtpStop.push_back(std::chrono::duration<double, std::milli>(last - sent).count());
            if (ended)
                eventMs.push_back(
                    std::chrono::duration<double, std::milli>(promptEnded - sent).count());
        }
        waitFor(caller, lines.clock, 30000);
        state.SetIterationTime(1);
        state.counters["rtp_stop_p50"] = percentile(rtpStop, 0.5);
        state.counters["rtp_stop_p99"] = percentile(rtpStop, 0.99);
        state.counters["rtp_stop_max"] = percentile(rtpStop, 1.0);
        state.counters["event_p50"] = percentile(eventMs, 0.5);
        state.counters["event_p99"] = percentile(eventMs, 0.99);
        state.counters["event_max"] = percentile(eventMs, 1.0);
        // Presses without a notification within 2 s add no event time, so a value below 20 shows
        // how many are absent from the event percentiles.
        state.counters["events"] = double(eventMs.size());
        // The prompt was flowing before each key (fewest packets in the 200 ms before one), and
        // the most packets that still came after a key.
        state.counters["frames_before_min"] = framesBefore;
        state.counters["frames_after_max"] = framesAfter;
    }
}

} // namespace

BENCHMARK(BM_CallCpu)
    ->ArgsProduct({{10, 50}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PromptPacing)->Arg(0)->Arg(49)->Iterations(1)->UseManualTime();
BENCHMARK(BM_KeyStopsPrompt)->Iterations(1)->UseManualTime();
BENCHMARK(BM_BackToBack)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The application object has to exist before the benchmarks run, since their processes and signals
// depend on Qt's event handling.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
