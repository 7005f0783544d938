/*
 * Loads and saves the two directories and builds the full names of the files kept in them.
 * Directories are brought to stored form when defaults are made and when they are saved, while
 * loaded text is taken as it stands; the file names come from DirectoryText::join.
 */
#include "config/ParlumenSettings.h"

#include "config/DirectoryText.h"
#include "config/SettingsNames.h"

namespace N = SettingsNames;

ParlumenSettings ParlumenSettings::defaults(const QString &baseDirectory) {
    const QString dir = DirectoryText::storedForm(baseDirectory);
    return ParlumenSettings{dir, dir};
}

ParlumenSettings ParlumenSettings::load(const SettingsStore &store, const QString &baseDirectory) {
    // Each value falls back on its own, so one missing directory does not discard the other.
    const ParlumenSettings d = defaults(baseDirectory);
    const SettingsView view = store.open(TopKey::Quillmere);
    return ParlumenSettings{view.readText(N::ParlumenKey, N::ExportMrg, d.exportMrg),
                            view.readText(N::ParlumenKey, N::CallLog, d.callLog)};
}

void ParlumenSettings::store(const SettingsStore &store) const {
    // Both directories are collected first and handed over in a single commit.
    SettingsChanges changes;
    changes.writeText(TopKey::Quillmere, N::ParlumenKey, N::ExportMrg,
                      DirectoryText::storedForm(exportMrg));
    changes.writeText(TopKey::Quillmere, N::ParlumenKey, N::CallLog,
                      DirectoryText::storedForm(callLog));
    store.commit(changes);
}

QString ParlumenSettings::exportFile() const {
    return DirectoryText::join(exportMrg, QStringLiteral("Parlumen.csv"));
}

QString ParlumenSettings::callLogFile() const {
    return DirectoryText::join(callLog, QStringLiteral("CallLog.txt"));
}

QString ParlumenSettings::callRecordFile() const {
    return DirectoryText::join(callLog, QStringLiteral("CallRec.txt"));
}
