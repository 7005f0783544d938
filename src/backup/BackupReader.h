#pragma once

#include "backup/BackupManifest.h"

#include <QString>
#include <functional>
#include <optional>

class QIODevice;

// Reads a backup archive through: every member's bytes are counted and hashed, and compared
// with the manifest at the end. A truncated or altered archive is refused with the damaged
// member named. The bytes can be handed on as they are read (the restore writes them out).
class BackupReader final {
public:
    struct Member {
        QString name;
        bool directory = false;
        int permissions = 0; // the mode's permission bits
        qint64 size = 0;
        qint64 modified = 0; // seconds since the epoch
    };
    // Where a member's bytes go; null: they are only checked. Called once per member.
    using Sink = std::function<QIODevice *(const Member &)>;

    struct Result {
        std::optional<BackupManifest> manifest;
        QString problem; // empty when the archive is sound
        int members = 0;
        qint64 bytes = 0;
        bool sound() const { return problem.isEmpty() && manifest.has_value(); }
    };

    static Result read(const QString &archive, const Sink &sink = {});
};
