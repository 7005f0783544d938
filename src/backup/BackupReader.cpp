#include "backup/BackupReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMap>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace {

struct ArchiveFree {
    void operator()(archive *a) const { archive_read_free(a); }
};

QString errorOf(archive *a) {
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unreadable");
}

} // namespace

BackupReader::Result BackupReader::read(const QString &path, const Sink &sink) {
    Result result;
    // libarchive reads standard input for an empty name.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        result.problem = QStringLiteral("%1 is no archive file")
                             .arg(path.isEmpty() ? QStringLiteral("\"\"") : path);
        return result;
    }
    std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    archive_read_support_filter_zstd(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 65536) !=
        ARCHIVE_OK) {
        result.problem =
            QStringLiteral("the archive is damaged at its start: %1").arg(errorOf(a.get()));
        return result;
    }
    QMap<QString, BackupManifest::Entry> found;
    QByteArray manifestText;
    QString last;
    for (;;) {
        archive_entry *entry = nullptr;
        const int next = archive_read_next_header(a.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next < ARCHIVE_WARN) {
            result.problem = last.isEmpty()
                                 ? QStringLiteral("the archive is damaged at its start: %1")
                                       .arg(errorOf(a.get()))
                                 : QStringLiteral("the archive is damaged after member %1: %2")
                                       .arg(last, errorOf(a.get()));
            return result;
        }
        Member member;
        const char *name = archive_entry_pathname_utf8(entry);
        member.name = QString::fromUtf8(name ? name : archive_entry_pathname(entry));
        member.directory = archive_entry_filetype(entry) == AE_IFDIR;
        member.permissions = int(archive_entry_perm(entry));
        member.size = archive_entry_size(entry);
        member.modified = archive_entry_mtime(entry);
        if (member.directory && member.name.endsWith(u'/'))
            member.name.chop(1);
        last = member.name;
        if (!member.directory && archive_entry_filetype(entry) != AE_IFREG) {
            result.problem =
                QStringLiteral("member %1 is neither a file nor a directory").arg(member.name);
            return result;
        }
        const bool isManifest = member.name == QLatin1String(BackupManifest::MemberName);
        QIODevice *out = sink && !isManifest ? sink(member) : nullptr;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 size = 0;
        char buffer[65536];
        for (;;) {
            const la_ssize_t got = archive_read_data(a.get(), buffer, sizeof buffer);
            if (got == 0)
                break;
            if (got < 0) {
                result.problem =
                    QStringLiteral("damaged member %1: %2").arg(member.name, errorOf(a.get()));
                return result;
            }
            hash.addData(QByteArrayView(buffer, got));
            size += got;
            if (isManifest)
                manifestText.append(buffer, got);
            if (out && out->write(buffer, got) != got) {
                result.problem = QStringLiteral("member %1 cannot be written: %2")
                                     .arg(member.name, out->errorString());
                return result;
            }
        }
        if (size != member.size) {
            result.problem = QStringLiteral("damaged member %1: %2 of its %3 bytes")
                                 .arg(member.name)
                                 .arg(size)
                                 .arg(member.size);
            return result;
        }
        if (isManifest)
            continue;
        found.insert(member.name, {member.name, member.directory, member.directory ? 0 : size,
                                   member.directory ? QByteArray() : hash.result().toHex()});
        ++result.members;
        result.bytes += size;
    }
    if (manifestText.isEmpty()) {
        result.problem = QStringLiteral("the archive has no manifest: it ends after member %1")
                             .arg(last.isEmpty() ? QStringLiteral("(none)") : last);
        return result;
    }
    QString why;
    auto manifest = BackupManifest::parse(manifestText, why);
    if (!manifest) {
        result.problem =
            QStringLiteral("damaged member %1: %2").arg(BackupManifest::MemberName, why);
        return result;
    }
    for (const BackupManifest::Entry &listed : std::as_const(manifest->entries)) {
        const auto it = found.constFind(listed.name);
        if (it == found.cend()) {
            result.problem =
                QStringLiteral("member %1 is missing from the archive").arg(listed.name);
            return result;
        }
        if (!(*it == listed)) {
            result.problem =
                QStringLiteral("damaged member %1: it differs from the manifest").arg(listed.name);
            return result;
        }
        found.remove(listed.name);
    }
    if (!found.isEmpty()) {
        result.problem = QStringLiteral("member %1 is not in the manifest").arg(found.firstKey());
        return result;
    }
    result.manifest = std::move(manifest);
    return result;
}
