#pragma once

#include "config/RegistryDocument.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

class PinSealer;

// The two top keys under HKEY_CURRENT_USER. They differ in more than their subkeys.
enum class TopKey {
    SoftwareQuillmere, // "Software\Quillmere Solutions": TAPI, Tapi\LINE<n>
    Quillmere,         // "Quillmere Solutions": Parlumen, Parlumen\Report Settings
};
// Where the terminal's and the lines' settings live ("TAPI", "Tapi\LINE<n>").
inline constexpr TopKey TelephonyTop = TopKey::SoftwareQuillmere;

// "Software\Quillmere Solutions" or "Quillmere Solutions".
QString topKeyPath(TopKey top);

// One opening of the store on a top key: the file as it was when opened, read once. Keep it no
// longer than one load; nothing is cached between two openings.
class SettingsView final {
public:
    // Stored text, or defaultValue when the key or the value is absent. A value of another
    // type than string throws SettingsError.
    QString readText(const QString &path, const QString &name,
                     const QString &defaultValue = QString()) const;
    // Lenient: defaultValue also when the text is not a decimal integer (label layout only).
    int readNumber(const QString &path, const QString &name, int defaultValue) const;
    // The PIN as typed; empty when absent. An unsealed value is the PIN itself. Throws
    // SettingsError when a sealed value cannot be unsealed or no sealer was given.
    QString readPin(const QString &path, const QString &name) const;
    bool keyExists(const QString &path) const;

    TopKey topKey() const { return m_top; }

private:
    friend class SettingsStore;
    SettingsView(std::shared_ptr<const RegistryDocument> doc, TopKey top, QString fileName,
                 const PinSealer *sealer);
    const RegistryDocument::Value *find(const QString &path, const QString &name) const;

    std::shared_ptr<const RegistryDocument> m_doc;
    TopKey m_top;
    QString m_fileName;
    const PinSealer *m_sealer;
};

// Writes collected to be stored together in one atomic update of the file.
class SettingsChanges final {
public:
    void writeText(TopKey top, const QString &path, const QString &name, const QString &text);
    void writeNumber(TopKey top, const QString &path, const QString &name, qint64 value);
    // Sealed when committed; the empty PIN is stored as the empty text.
    void writePin(TopKey top, const QString &path, const QString &name, const QString &pin);
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    friend class SettingsStore;
    struct Entry {
        TopKey top;
        QString path;
        QString name;
        QString text;
        bool pin;
    };
    QList<Entry> m_entries;
};

// The per-user settings store: a tree of string values under key paths, both compared without
// regard to case, kept in a file in the text form of a registry export. Every operation opens
// the file, reads or writes and closes it, so another process sees a write at once. Writes are
// atomic and take a lock, so two processes writing at once lose neither write. A file that
// cannot be parsed is never replaced: reads and writes fail with an error naming file and line.
class SettingsStore final {
public:
    // sealer may be null when no PIN is read or written through this store.
    explicit SettingsStore(QString filePath, const PinSealer *sealer = nullptr);

    const QString &filePath() const { return m_filePath; }

    // Opens the store on a top key, creating the top key when it is missing; creates nothing
    // below it.
    SettingsView open(TopKey top) const;
    // Stores all changes in one update, creating the missing keys of each path.
    void commit(const SettingsChanges &changes) const;

    // The six single operations, each one opening of the store.
    QString readText(TopKey top, const QString &path, const QString &name,
                     const QString &defaultValue = QString()) const;
    int readNumber(TopKey top, const QString &path, const QString &name, int defaultValue) const;
    QString readPin(TopKey top, const QString &path, const QString &name) const;
    void writeText(TopKey top, const QString &path, const QString &name, const QString &text) const;
    void writeNumber(TopKey top, const QString &path, const QString &name, qint64 value) const;
    void writePin(TopKey top, const QString &path, const QString &name, const QString &pin) const;

private:
    std::shared_ptr<const RegistryDocument> load() const;
    // The document of these bytes: the one kept when the file holds what it held at the last
    // read or write, parsed afresh otherwise.
    std::shared_ptr<const RegistryDocument> parsed(const std::optional<QByteArray> &bytes) const;
    void keep(QByteArray bytes, std::shared_ptr<const RegistryDocument> doc) const;

    QString m_filePath;
    const PinSealer *m_sealer;
    // The file's bytes as last read or written and their document. Every operation still
    // reads the file, so another process's write is seen at once; only the parse is saved.
    struct Kept {
        QByteArray bytes;
        std::shared_ptr<const RegistryDocument> doc;
    };
    mutable std::shared_ptr<std::mutex> m_keptLock = std::make_shared<std::mutex>();
    mutable std::shared_ptr<const Kept> m_kept;
};
