#pragma once

#include "config/SettingsStore.h"

#include <QString>

// The export and call-log directories in "Quillmere Solutions\Parlumen". Directories are kept
// in their stored form (see DirectoryText): no trailing separator, the root as "".
struct ParlumenSettings {
    QString exportMrg;
    QString callLog;

    static ParlumenSettings defaults(const QString &baseDirectory);
    static ParlumenSettings load(const SettingsStore &store, const QString &baseDirectory);
    // Both directories, each in its stored form (general defaults dialog).
    void store(const SettingsStore &store) const;

    // "Parlumen.csv" in the export directory.
    QString exportFile() const;
    // "CallLog.txt" and "CallRec.txt" in the call-log directory.
    QString callLogFile() const;
    QString callRecordFile() const;
};
