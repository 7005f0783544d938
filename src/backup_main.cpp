#include "backup/BackupReader.h"
#include "backup/BackupWriter.h"
#include "backup/ProfileLocations.h"
#include "common/ProgramCommandLine.h"
#include "config/ProfilePaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <exception>

namespace {

constexpr char ArchivePattern[] = "telvoran-*.tar.zst";

// The newest `keep` archives of the directory stay; the names sort by their time.
QStringList removeOldArchives(const QString &directory, int keep) {
    QDir dir(directory);
    QStringList archives = dir.entryList({QLatin1String(ArchivePattern)}, QDir::Files, QDir::Name);
    QStringList removed;
    while (archives.size() > keep) {
        const QString oldest = archives.takeFirst();
        if (dir.remove(oldest))
            removed << dir.filePath(oldest);
    }
    return removed;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    ProgramCommandLine line(
        QStringLiteral("telvoran-backup"),
        QStringLiteral("Writes one archive (tar with zstd) of a Telvoran profile while its desk or "
                       "attendant may run: the prospects database as of one moment, the "
                       "messages, faxes, recordings, prompts, lists and settings (sealed values "
                       "stay sealed), with a manifest of checksums. Or checks an archive."));
    const QCommandLineOption verify(QStringLiteral("verify"),
                                    QStringLiteral("Check ARCHIVE against its manifest."),
                                    QStringLiteral("ARCHIVE"));
    const QCommandLineOption keep(
        QStringLiteral("keep"),
        QStringLiteral("With a directory as TARGET: keep only the newest N archives in it."),
        QStringLiteral("N"));
    const QCommandLineOption profile(
        QStringLiteral("profile"),
        QStringLiteral("The profile's settings directory (default: ~/.config/Telvoran)."),
        QStringLiteral("DIR"));
    for (const QCommandLineOption &option : {verify, keep, profile})
        line.parser().addOption(option);
    line.parser().addPositionalArgument(
        QStringLiteral("TARGET"),
        QStringLiteral(
            "The archive to write, or a directory for telvoran-YYYYMMDD-HHMMSS.tar.zst."),
        QStringLiteral("[TARGET]"));
    if (const auto code = line.parse(app.arguments(), 0, 1))
        return *code;
    QTextStream out(stdout), err(stderr);
    const QStringList args = line.parser().positionalArguments();

    if (line.parser().isSet(verify)) {
        if (!args.isEmpty())
            return line.usageError(QStringLiteral("--verify takes no TARGET"));
        const QString archive = line.parser().value(verify);
        const BackupReader::Result result = BackupReader::read(archive);
        if (!result.sound()) {
            err << "telvoran-backup: " << archive << ": " << result.problem << "\n";
            return 1;
        }
        out << archive << ": sound, " << result.members << " members, " << result.bytes
            << " bytes, taken " << result.manifest->created << "\n";
        return 0;
    }
    if (args.isEmpty())
        return line.usageError(QStringLiteral("missing argument TARGET"));
    int keepCount = 0;
    if (line.parser().isSet(keep)) {
        bool ok = false;
        keepCount = line.parser().value(keep).toInt(&ok);
        if (!ok || keepCount < 1)
            return line.usageError(QStringLiteral("--keep takes a number of 1 or more"));
    }

    try {
        const ProfilePaths paths = line.parser().isSet(profile)
                                       ? ProfilePaths::inDirectory(line.parser().value(profile))
                                       : ProfilePaths::defaults();
        const ProfileLocations where = ProfileLocations::read(paths, QDir::homePath());
        QString target = args.first();
        const bool intoDirectory = QFileInfo(target).isDir() || target.endsWith(u'/');
        if (intoDirectory) {
            if (!QDir().mkpath(target)) {
                err << "telvoran-backup: " << target << " cannot be created\n";
                return 1;
            }
            target = QDir(target).filePath(
                QStringLiteral("telvoran-%1.tar.zst")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        } else if (line.parser().isSet(keep)) {
            return line.usageError(QStringLiteral("--keep needs a directory as TARGET"));
        }
        const BackupWriter::Result result = BackupWriter(where).write(target);
        out << target << ": " << result.members << " members, " << result.bytes << " bytes\n";
        for (const QString &left : result.left)
            out << "left for the next backup: " << left << "\n";
        if (intoDirectory && keepCount > 0)
            for (const QString &removed :
                 removeOldArchives(QFileInfo(target).absolutePath(), keepCount))
                out << "removed the older " << removed << "\n";
    } catch (const std::exception &e) {
        err << "telvoran-backup: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
