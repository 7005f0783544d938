// A wave file as the lines read prompts and the desk plays messages: through WaveFile (info,
// whole file as mono) and through SoundFile (read to the end, seek back).
#include "FuzzSupport.h"

#include "audio/SoundFile.h"
#include "line/WaveFile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = FuzzSupport::inputFile("input.wav", data, size);
    try {
        const WaveFile::Info info = WaveFile::info(path);
        info.durationMs();
        const WaveFile::Samples samples = WaveFile::readMono(path);
        FuzzSupport::require(qint64(samples.samples.size()) <= info.frames,
                             "no more samples than the file's frames");
    } catch (const WaveFileError &) {
    }

    QString why;
    if (auto sound = SoundFile::open(path, why)) {
        sound->durationMs();
        sound->frameAt(sound->durationMs() / 2);
        std::vector<float> buffer(size_t(sound->channels()) * 256);
        qint64 total = 0;
        // A decoder may make many frames of few bytes; a bounded number of reads is enough.
        for (int reads = 0; reads < 4096; ++reads) {
            const qint64 n = sound->read(buffer.data(), 256);
            if (n == 0)
                break;
            FuzzSupport::require(n > 0 && n <= 256, "a read gives what was asked at most");
            total += n;
            FuzzSupport::require(total <= sound->frames(), "no more frames than the file has");
        }
        sound->seek(0);
    }
    return 0;
}
