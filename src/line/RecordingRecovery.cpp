#include "line/RecordingRecovery.h"

#include "line/WaveSpool.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace RecordingRecovery {

QByteArray note(const SavedRecording &recording, bool conversation) {
    QJsonObject o;
    o["kind"] = conversation ? QStringLiteral("conversation") : QStringLiteral("message");
    o["line"] = recording.line;
    o["callerId"] = recording.caller.callerId;
    o["company"] = recording.caller.company;
    o["companyRow"] = double(recording.caller.companyRow);
    o["option"] = recording.option.isNull() ? QString() : QString(recording.option);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QList<Recovered> recover(const QStringList &directories, QStringList &problems) {
    static const QRegularExpression numbered(QStringLiteral("^(?:Call|Rec)(\\d+)"));
    QList<Recovered> found;
    QSet<QString> seen;
    for (const QString &directory : directories) {
        const QString clean = QDir::cleanPath(directory);
        if (directory.isEmpty() || seen.contains(clean))
            continue;
        seen.insert(clean);
        const QFileInfoList parts =
            QDir(clean).entryInfoList({QStringLiteral("*.wav") + WaveSpool::Suffix},
                                      QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo &part : parts) {
            QString why;
            const auto kept = WaveSpool::recover(part.absoluteFilePath(), why);
            if (!kept) {
                problems.append(why);
                continue;
            }
            const QJsonObject o = QJsonDocument::fromJson(kept->note).object();
            Recovered r;
            r.recording.line = o["line"].toInt();
            r.recording.file = kept->file;
            r.recording.caller = {o["callerId"].toString(), o["company"].toString(),
                                  qint64(o["companyRow"].toDouble())};
            const QString option = o["option"].toString();
            r.recording.option = option.isEmpty() ? QChar() : option.at(0);
            r.conversation = o["kind"].toString() == QLatin1String("conversation");
            // When the last of it reached the disk.
            r.recording.savedAt = part.lastModified();
            r.recording.note = QString::fromLatin1(RecoveredNote);
            const auto match = numbered.match(QFileInfo(kept->file).fileName());
            r.number = match.hasMatch() ? match.captured(1).toInt() : 0;
            found.append(r);
        }
    }
    return found;
}

} // namespace RecordingRecovery
