#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// A recording written to disk as it is made, so that a crash of the program loses at most the
// last two seconds: a PCM wave file under its final name + Suffix, in its final folder, with the
// header's lengths brought up to date every second and the data forced to the disk every two.
// A note (the recording's caller and kind) rides in the file's INFO comment, so a file left by
// an interruption says whose it was. recover() makes such a file whole again.
class WaveSpool final {
    Q_DISABLE_COPY_MOVE(WaveSpool)
public:
    static constexpr const char *Suffix = ".part";
    static constexpr qint64 HeaderEveryMs = 1000;
    static constexpr qint64 SyncEveryMs = 2000;

    WaveSpool() = default;
    // Leaves the file as it stands: a recording that was never saved is found at the next start.
    ~WaveSpool();

    // Starts the file; false with error() set when it cannot be made.
    bool open(const QString &path, int samplesPerSecond, int bitsPerSample, int channels,
              const QByteArray &note, qint64 nowMs);
    bool isOpen() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    // Mono samples on the 16-bit scale, in the file's rate; written in every channel. After a
    // failed write (a full disk) nothing more is written and what is on disk stays whole.
    void append(const std::vector<qint16> &samples, qint64 nowMs);
    // The first write that failed, with the file and the cause; empty while all went well.
    const QString &error() const { return m_error; }
    qint64 framesWritten() const { return m_frames; }

    // Closes and removes the file: the recording was saved another way, or is not wanted.
    void discard();
    // Brings the header up to date, forces the file to disk and gives it `finalPath` (in the
    // same folder). False with `why` set when it cannot.
    bool keepAs(const QString &finalPath, QString &why);

    struct Recovered {
        QString file;
        QByteArray note;
        qint64 frames = 0;
        int samplesPerSecond = 0;
    };
    // A file this class left unfinished: its lengths set from what is on disk, its name without
    // Suffix (a name already taken gets " (recovered)"). Null with `why` set when the file is
    // not one of ours or cannot be repaired.
    static std::optional<Recovered> recover(const QString &partPath, QString &why);

private:
    bool writeAll(const char *data, qint64 size);
    bool updateHeader();
    void fail(const QString &what);

    int m_fd = -1;
    QString m_path;
    int m_bitsPerSample = 16;
    int m_channels = 1;
    qint64 m_dataOffset = 0;
    qint64 m_frames = 0;
    qint64 m_lastHeaderMs = 0;
    qint64 m_lastSyncMs = 0;
    QString m_error;
};
