#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The last member of a backup archive, "MANIFEST": where the profile's parts were when the
// backup was taken, and every other member with its size and SHA-256 (directories without).
//
//   Telvoran backup 1
//   created 2027-01-01T02:30:00Z
//   home /home/ann
//   root config /home/ann/.config/Telvoran
//   root base /home/ann/Telvoran
//   file 9f86d0...  1234 base/MsgIn/Call1 ACME 01614960000.wav
//   dir base/Faxes
class BackupManifest final {
public:
    static constexpr const char *MemberName = "MANIFEST";

    struct Entry {
        QString name;
        bool directory = false;
        qint64 size = 0;
        QByteArray sha256; // hex; empty for a directory

        bool operator==(const Entry &) const = default;
    };

    QString created;
    QString home;
    QMap<QString, QString> roots; // "config", "base", "data", "local" -> the path then
    QString server;               // the database's address, when it is on a server
    QList<Entry> entries;

    QByteArray text() const;
    // Nullopt, with the reason in `why`, when the text is no manifest.
    static std::optional<BackupManifest> parse(const QByteArray &text, QString &why);
};
