#include "shell/FirstRunProfile.h"

#include "common/FileModes.h"
#include "common/ManualClock.h"
#include "config/AliasFile.h"
#include "config/SettingsStore.h"
#include "config/TerminalSettings.h"
#include "line/DeviceRegistry.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace {
// Serves both as the stored line count and as the bound of the loop that writes the per-line
// settings, so the two agree.
constexpr int FirstRunLines = 2;
constexpr int FirstRunProspects = 25;
} // namespace

FirstRunProfile::FirstRunProfile(ProfilePaths profile, QString homeDirectory, QString deliveredData)
    : m_profile(std::move(profile))
    , m_home(std::move(homeDirectory))
    , m_data(std::move(deliveredData)) {}

void FirstRunProfile::makeDirectory(const QString &path, QStringList &created) {
    if (QFileInfo::exists(path))
        return;
    // mkpath also makes missing parent directories, but only the requested path is reported.
    if (!QDir().mkpath(path))
        throw std::runtime_error(
            QStringLiteral("Cannot create the directory %1").arg(path).toStdString());
    created << QStringLiteral("directory ") + path;
}

void FirstRunProfile::copyMissing(const QString &fromDir, const QString &toDir,
                                  QStringList &created) {
    makeDirectory(toDir, created);
    const QDir from(fromDir);
    for (const QFileInfo &file : from.entryInfoList(QDir::Files)) {
        const QString target = toDir + QLatin1Char('/') + file.fileName();
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::copy(file.filePath(), target))
            throw std::runtime_error(
                QStringLiteral("Cannot copy %1 to %2").arg(file.filePath(), target).toStdString());
        // A copy keeps the delivered file's mode; it takes the profile's own.
        QFile::setPermissions(target, FileModes::filePermissions());
        created << QStringLiteral("file ") + target;
    }
}

QStringList FirstRunProfile::provision() {
    QStringList created;
    const QString base = baseDirectory();
    const QString data = databaseDirectory();

    makeDirectory(m_profile.directory, created);
    // The settings, the seal key and the outbox are this user's own, shared group or not.
    QFile::setPermissions(m_profile.directory,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (AliasFile(m_profile.aliasFile)
            .provision({{QString::fromLatin1(AliasFile::Parlumen), base},
                        {QString::fromLatin1(AliasFile::ParlumenData), data}}))
        created << QStringLiteral("aliases ") + m_profile.aliasFile;

    makeDirectory(base, created);
    copyMissing(m_data + QStringLiteral("/MsgOut"), base + QStringLiteral("/MsgOut"), created);
    copyMissing(m_data + QStringLiteral("/Help"), base + QStringLiteral("/Help"), created);
    copyMissing(m_data + QStringLiteral("/Data"), data, created);
    for (const char *sub : {"MsgIn", "RecCall", "Faxes"})
        makeDirectory(base + QLatin1Char('/') + QLatin1String(sub), created);

    if (!QFileInfo::exists(data + QLatin1Char('/') + QLatin1String(Database::FileName))) {
        ManualClock clock; // no timers run while the tables are made
        Database db(data, clock);
        ProspectsSchema::create(db);
        if (m_samples)
            ProspectsSchema::addSampleProspects(db, FirstRunProspects, 7, 3);
        created << QStringLiteral("database ") + db.filePath();
    }

    if (!QFileInfo::exists(m_profile.settingsFile)) {
        // Two lines on the simulated telephone, answering and caller lookup on.
        const SettingsStore store(m_profile.settingsFile);
        SettingsChanges changes;
        const auto software = TopKey::SoftwareQuillmere;
        changes.writeNumber(software, QStringLiteral("TAPI"), QStringLiteral("Lines"),
                            FirstRunLines);
        // A new profile finds its callers however their numbers are written.
        changes.writeNumber(software, QStringLiteral("TAPI"), QStringLiteral("CIDAlgorithm"),
                            TerminalSettings::InternationalLookup);
        // The all-lines template holds what the lines hold, so the all-lines dialog shows the
        // lines as they are and, when changed, copies them on as they were.
        for (const QString &name : {QStringLiteral("AutoAnswer"), QStringLiteral("AutoCID")})
            changes.writeText(software, QStringLiteral("TAPI"), name, QStringLiteral("True"));
        for (int line = 1; line <= FirstRunLines; ++line) {
            changes.writeText(software, QStringLiteral("TAPI"),
                              QStringLiteral("Line%1Device").arg(line),
                              DeviceRegistry::simulatedTelephoneName());
            const QString key = QStringLiteral("Tapi\\LINE%1").arg(line);
            changes.writeText(software, key, QStringLiteral("AutoAnswer"), QStringLiteral("True"));
            changes.writeText(software, key, QStringLiteral("AutoCID"), QStringLiteral("True"));
        }
        if (m_mainTerminal)
            changes.writeText(software, QStringLiteral("TAPI"), QStringLiteral("Server"),
                              QStringLiteral("True"));
        store.commit(changes);
        created << QStringLiteral("settings ") + m_profile.settingsFile;
    }
    return created;
}
