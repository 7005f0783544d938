// What the main terminal does on its one thread when a message or fax is to be mailed: the
// attachment made (the wave read, or encoded as FLAC or Opus), the whole MIME message built,
// and a received fax drawn as a PDF. The lines wait while this runs.

#include "fax/FaxPageRenderer.h"
#include "fax/FaxTestPage.h"
#include "line/WaveFile.h"
#include "mail/AudioAttachment.h"
#include "mail/MailMessage.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// A message of the longest default length: 60 s at 8000 Hz, 16 bits.
const QString &messageFile() {
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath("Call1 Acme Ltd 01614960000.wav");
        std::vector<qint16> samples(8000 * 60);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qint16(6000 * std::sin(double(i) * (0.05 + double(i % 8000) * 1e-5)));
        WaveFile::write(path, samples, 8000, 16);
        return path;
    }();
    return file;
}

void BM_VoiceMail(benchmark::State &state) {
    const auto format = MailSettings::Audio(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        QString why;
        const auto attachment = AudioAttachment::make(messageFile(), format, why);
        MailMessage mail;
        mail.from = "attendant@office.example";
        mail.to = {"sales@office.example"};
        mail.subject = QString::fromUtf8("Voice message from 01614960000 (Müller GmbH)");
        mail.body = "A caller left a voice message.";
        mail.attachments.append(*attachment);
        const QByteArray message = mail.toBytes("bench");
        bytes = message.size();
        benchmark::DoNotOptimize(message.data());
    }
    state.counters["mail_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_VoiceMail)
    ->Arg(int(MailSettings::Audio::Wav))
    ->Arg(int(MailSettings::Audio::Flac))
    ->Arg(int(MailSettings::Audio::Opus))
    ->Unit(benchmark::kMillisecond);

void BM_FaxPdf(benchmark::State &state) {
    const auto resolution = state.range(0) ? FaxResolution::Fine : FaxResolution::Standard;
    const QImage page = FaxTestPage::render(QDate(2026, 12, 21), resolution);
    const QList<QImage> pages{page, page};
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        FaxPageRenderer::writePdf(pdf, pages, "12210001.fax");
        bytes = pdf.size();
    }
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_FaxPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the PDF's header and footer need fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
