#include "backup/ProfileRestore.h"

#include "backup/BackupReader.h"
#include "shell/SingleInstanceGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void refuseRestore(const QString &what) {
    throw std::runtime_error(what.toStdString());
}

bool isWithin(const QString &path, const QString &directory) {
    return path == directory || path.startsWith(directory + u'/');
}

// A member's place inside its root; refused when it would leave it.
QString relativeInsideRoot(const QString &relative) {
    if (relative.isEmpty())
        return relative;
    const QString clean = QDir::cleanPath(relative);
    if (clean.startsWith(u'/') || clean == u".." || clean.startsWith(QLatin1String("../")))
        return {};
    return clean;
}

// A mode's permission bits as Qt spells them (the owner's twice: as owner and as user).
QFileDevice::Permissions permissionsOf(int mode) {
    return QFileDevice::Permissions(((mode & 0700) << 6) | ((mode & 0700) << 2) |
                                    ((mode & 070) << 1) | (mode & 07));
}

struct Part {
    QString root;   // "config", "base", "data", "local"
    QString target; // where it goes now
    QString aside;  // where what was there went; empty when nothing was
};

} // namespace

ProfileRestore::ProfileRestore(ProfilePaths profile, QString home, QString guardDirectory)
    : m_profile(std::move(profile))
    , m_home(QDir::cleanPath(std::move(home)))
    , m_guardDirectory(std::move(guardDirectory)) {}

QStringList ProfileRestore::restore(const QString &archivePath) {
    const BackupReader::Result checked = BackupReader::read(archivePath);
    if (!checked.sound())
        refuseRestore(QStringLiteral("%1 is refused: %2").arg(archivePath, checked.problem));
    const BackupManifest &manifest = *checked.manifest;

    // No desk and no attendant may start while the files are replaced.
    SingleInstanceGuard guard(m_guardDirectory, QStringLiteral("Telvoran"), m_profile.directory);
    if (!guard.lockOnly())
        refuseRestore(QStringLiteral("The profile %1 is in use: end its desk or attendant first")
                          .arg(m_profile.directory));

    // Where each part goes: the settings to this profile, the rest where they were, moved
    // under this user's home when they were under the archive's.
    const QString oldHome = QDir::cleanPath(manifest.home);
    auto place = [&](const QString &path) {
        if (!oldHome.isEmpty() && isWithin(path, oldHome))
            return m_home + path.mid(oldHome.size());
        return path;
    };
    QList<Part> parts;
    for (auto it = manifest.roots.cbegin(); it != manifest.roots.cend(); ++it) {
        if (it.key() == u"data" && !manifest.server.isEmpty())
            continue;
        const QString target =
            it.key() == u"config" ? QDir::cleanPath(m_profile.directory) : place(it.value());
        parts.append({it.key(), target, {}});
    }
    // A part inside another (the database directory inside the base directory) comes back
    // with that one.
    QList<Part> moved;
    for (const Part &part : std::as_const(parts)) {
        bool inner = false;
        for (const Part &other : std::as_const(parts))
            inner = inner || (other.target != part.target && isWithin(part.target, other.target));
        if (!inner)
            moved.append(part);
    }

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Only the parts whose place was cleared are undone: what the restore wrote there goes,
    // what was moved aside comes back.
    qsizetype cleared = 0;
    auto undo = [&] {
        for (qsizetype i = 0; i < cleared; ++i) {
            const Part &part = moved.at(i);
            QDir(part.target).removeRecursively();
            if (!part.aside.isEmpty())
                QDir().rename(part.aside, part.target);
        }
    };
    for (Part &part : moved) {
        if (QFileInfo::exists(part.target)) {
            const QString aside = part.target + QStringLiteral(".before-restore-") + stamp;
            if (!QDir().rename(part.target, aside)) {
                undo();
                refuseRestore(
                    QStringLiteral("%1 cannot be moved aside to %2").arg(part.target, aside));
            }
            part.aside = aside;
        }
        ++cleared;
    }

    QTemporaryDir scratch;
    const QString dumpPath = scratch.filePath(QStringLiteral("database.pgdump"));
    std::unique_ptr<QFile> current;
    QString problem;
    auto sink = [&](const BackupReader::Member &member) -> QIODevice * {
        current.reset();
        if (!problem.isEmpty())
            return nullptr;
        QString path;
        if (member.name == u"database.pgdump") {
            path = dumpPath;
        } else {
            const QString root = member.name.section(u'/', 0, 0);
            const QString relative = relativeInsideRoot(member.name.section(u'/', 1));
            const auto part = std::find_if(parts.cbegin(), parts.cend(),
                                           [&](const Part &p) { return p.root == root; });
            if (part == parts.cend() ||
                (relative.isEmpty() && !member.name.section(u'/', 1).isEmpty())) {
                problem = QStringLiteral("member %1 has no place in a profile").arg(member.name);
                return nullptr;
            }
            path = relative.isEmpty() ? part->target : part->target + u'/' + relative;
        }
        if (member.directory) {
            if (!QDir().mkpath(path))
                problem = QStringLiteral("%1 cannot be created").arg(path);
            QFile::setPermissions(path, permissionsOf(member.permissions | 0700));
            return nullptr;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        current = std::make_unique<QFile>(path);
        if (!current->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            problem = QStringLiteral("%1 cannot be written: %2").arg(path, current->errorString());
            current.reset();
            return nullptr;
        }
        current->setPermissions(permissionsOf(member.permissions | 0600));
        return current.get();
    };
    const BackupReader::Result written = BackupReader::read(archivePath, sink);
    current.reset();
    if (problem.isEmpty() && !written.sound())
        problem = written.problem;
    if (problem.isEmpty() && !manifest.server.isEmpty()) {
        QProcess restore;
        restore.start(QStringLiteral("pg_restore"),
                      {QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                       QStringLiteral("--no-owner"), QStringLiteral("--no-password"),
                       QStringLiteral("--single-transaction"),
                       QStringLiteral("--dbname=") + manifest.server, dumpPath});
        if (!restore.waitForFinished(-1) || restore.exitStatus() != QProcess::NormalExit ||
            restore.exitCode() != 0)
            problem = QStringLiteral("pg_restore into %1 failed: %2")
                          .arg(manifest.server,
                               QString::fromUtf8(restore.readAllStandardError()).trimmed() +
                                   restore.errorString());
    }
    if (problem.isEmpty() && oldHome != m_home) {
        // The aliases name the directories as they were: under this home now.
        QFile aliases(m_profile.aliasFile);
        if (aliases.open(QIODevice::ReadOnly)) {
            QString text = QString::fromUtf8(aliases.readAll());
            aliases.close();
            text.replace(QStringLiteral("PATH=") + oldHome + u'/',
                         QStringLiteral("PATH=") + m_home + u'/');
            if (!aliases.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                aliases.write(text.toUtf8()) < 0)
                problem = QStringLiteral("%1 cannot be written").arg(m_profile.aliasFile);
        }
    }
    if (!problem.isEmpty()) {
        undo();
        refuseRestore(QStringLiteral("Nothing was restored: %1").arg(problem));
    }

    QStringList done;
    for (const Part &part : std::as_const(moved)) {
        if (!part.aside.isEmpty())
            QDir(part.aside).removeRecursively();
        done << QStringLiteral("%1 restored to %2").arg(part.root, part.target);
    }
    if (!manifest.server.isEmpty())
        done << QStringLiteral("database restored to %1").arg(manifest.server);
    return done;
}
