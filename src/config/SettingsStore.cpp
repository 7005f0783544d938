/*
 * Reads and changes the settings file as a whole, through parsed documents that read-only views
 * share. Reads go through open, which adds a missing top key and returns a SettingsView on a
 * snapshot; later commits do not alter it. Writes are gathered in SettingsChanges and applied by
 * commit in one LockedFile::update, on top of what the file holds at that moment. The last
 * document is kept together with its bytes and is used again only while the file still has exactly
 * those bytes.
 */
#include "config/SettingsStore.h"

#include "config/LockedFile.h"
#include "config/PinSealer.h"
#include "config/SettingsError.h"
#include "config/SettingsText.h"

namespace {

const QString Root = QStringLiteral("HKEY_CURRENT_USER");

// An empty path gives no segments, so fullPath then names the top key itself. Leading, trailing
// and doubled backslashes drop out too.
QStringList segments(const QString &relativePath) {
    return relativePath.split(u'\\', Qt::SkipEmptyParts);
}

QString fullPath(TopKey top, const QString &relativePath) {
    QStringList parts{Root, topKeyPath(top)};
    parts += segments(relativePath);
    return parts.join(u'\\');
}

// The key and every missing key between it and its top key.
void ensurePath(RegistryDocument &doc, TopKey top, const QString &relativePath) {
    // ensureKey adds no parents, so the path grows one segment at a time: "Tapi\LINE2" makes sure
    // of the top key, then Tapi, then Tapi\LINE2.
    QString path = fullPath(top, QString());
    doc.ensureKey(path);
    for (const QString &part : segments(relativePath)) {
        path += u'\\' + part;
        doc.ensureKey(path);
    }
}

RegistryDocument parseOrEmpty(const std::optional<QByteArray> &bytes, const QString &fileName) {
    return bytes ? RegistryDocument::parse(*bytes, fileName) : RegistryDocument();
}

} // namespace

QString topKeyPath(TopKey top) {
    switch (top) {
    case TopKey::SoftwareQuillmere:
        return QStringLiteral("Software\\Quillmere Solutions");
    case TopKey::Quillmere:
        return QStringLiteral("Quillmere Solutions");
    }
    return QString();
}

// ---- SettingsView

SettingsView::SettingsView(std::shared_ptr<const RegistryDocument> doc, TopKey top,
                           QString fileName, const PinSealer *sealer)
    : m_doc(std::move(doc))
    , m_top(top)
    , m_fileName(std::move(fileName))
    , m_sealer(sealer) {}

// Null means that the key or the value is missing. A value of another type throws instead, so that
// readers do not quietly fall back on their default. The pointer leads into m_doc, which the view
// keeps alive.
const RegistryDocument::Value *SettingsView::find(const QString &path, const QString &name) const {
    const RegistryDocument::Key *key = m_doc->findKey(fullPath(m_top, path));
    if (!key)
        return nullptr;
    const RegistryDocument::Value *value = key->find(name);
    if (value && !value->isString())
        throw SettingsError(QStringLiteral("The value \"%1\" under %2 in %3 is not a text value "
                                           "(it is of type %4)")
                                .arg(name, key->path, m_fileName, value->type));
    return value;
}

QString SettingsView::readText(const QString &path, const QString &name,
                               const QString &defaultValue) const {
    const RegistryDocument::Value *value = find(path, name);
    return value ? value->data : defaultValue;
}

int SettingsView::readNumber(const QString &path, const QString &name, int defaultValue) const {
    const RegistryDocument::Value *value = find(path, name);
    if (!value)
        return defaultValue;
    // The default also stands in when parseInteger returns no number for the stored text.
    return SettingsText::parseInteger(value->data).value_or(defaultValue);
}

QString SettingsView::readPin(const QString &path, const QString &name) const {
    const RegistryDocument::Value *value = find(path, name);
    if (!value)
        return QString();
    // Text that is not sealed is returned before the sealer is looked at, so it can be read even
    // where none was given.
    if (!PinSealer::isSealed(value->data))
        return value->data;
    if (!m_sealer)
        throw SettingsError(
            QStringLiteral("The PIN \"%1\" cannot be read: no PIN key is set up").arg(name));
    try {
        return m_sealer->unseal(value->data);
    } catch (const SettingsError &e) {
        // Adds the name of the value, which unseal is not told.
        throw SettingsError(QStringLiteral("\"%1\": %2").arg(name, e.text()));
    }
}

bool SettingsView::keyExists(const QString &path) const {
    return m_doc->findKey(fullPath(m_top, path)) != nullptr;
}

// ---- SettingsChanges

void SettingsChanges::writeText(TopKey top, const QString &path, const QString &name,
                                const QString &text) {
    // Entries are applied in the order they were added, so a later one for the same value wins.
    m_entries.append(Entry{top, path, name, text, false});
}

void SettingsChanges::writeNumber(TopKey top, const QString &path, const QString &name,
                                  qint64 value) {
    writeText(top, path, name, SettingsText::numberText(value));
}

void SettingsChanges::writePin(TopKey top, const QString &path, const QString &name,
                               const QString &pin) {
    // The PIN is held here as given; the flag tells commit to seal it.
    m_entries.append(Entry{top, path, name, pin, true});
}

// ---- SettingsStore

SettingsStore::SettingsStore(QString filePath, const PinSealer *sealer)
    : m_filePath(std::move(filePath))
    , m_sealer(sealer) {}

std::shared_ptr<const RegistryDocument>
SettingsStore::parsed(const std::optional<QByteArray> &bytes) const {
    // Only the pointer is copied under the lock; comparing and parsing happen outside it and do
    // not hold up other threads. The copy keeps the old entry alive even if keep replaces it
    // meanwhile.
    std::shared_ptr<const Kept> kept;
    {
        const std::lock_guard lock(*m_keptLock);
        kept = m_kept;
    }
    // The whole content is compared, so a change made by another program is noticed whatever the
    // file's time stamp says.
    if (bytes && kept && kept->bytes == *bytes)
        return kept->doc;
    auto doc = std::make_shared<const RegistryDocument>(parseOrEmpty(bytes, m_filePath));
    if (bytes)
        keep(*bytes, doc);
    return doc;
}

void SettingsStore::keep(QByteArray bytes, std::shared_ptr<const RegistryDocument> doc) const {
    // Built before the lock is taken, so the lock covers just the pointer swap. Bytes and document
    // sit in one object, so a reader gets a matching pair.
    auto kept = std::make_shared<const Kept>(Kept{std::move(bytes), std::move(doc)});
    const std::lock_guard lock(*m_keptLock);
    m_kept = std::move(kept);
}

std::shared_ptr<const RegistryDocument> SettingsStore::load() const {
    return parsed(LockedFile::read(m_filePath));
}

SettingsView SettingsStore::open(TopKey top) const {
    auto doc = load();
    const QString topPath = fullPath(top, QString());
    // A first read may therefore write the file, to add the top key.
    if (!doc->findKey(topPath)) {
        std::shared_ptr<const RegistryDocument> created;
        std::optional<QByteArray> written;
        LockedFile::update(
            m_filePath,
            [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
                // The file may have changed since load, so it is looked at again inside the
                // update. Dereferencing makes a copy, which leaves the shared document untouched.
                RegistryDocument current = *parsed(bytes);
                const bool missing = !current.findKey(topPath);
                current.ensureKey(topPath);
                created = std::make_shared<const RegistryDocument>(current);
                // Another writer added the key in between: the file stays as it is, and created
                // still carries its current content to the view.
                if (!missing)
                    return std::nullopt;
                written = current.serialize();
                return written;
            },
            LockedFile::OwnerOnly);
        doc = created;
        // When nothing was written, parsed has already kept the document that matches the file.
        if (written)
            keep(*written, created);
    }
    // The view holds the document itself but only a plain pointer to the sealer, so the sealer has
    // to outlive it.
    return SettingsView(doc, top, m_filePath, m_sealer);
}

void SettingsStore::commit(const SettingsChanges &changes) const {
    // Seal before taking the lock: the first seal may create the key file.
    QList<SettingsChanges::Entry> entries = changes.m_entries;
    // Works on a copy of the entries, so the caller's changes keep their unsealed PINs.
    for (SettingsChanges::Entry &e : entries) {
        if (!e.pin)
            continue;
        // An empty PIN is stored as empty text, so a PIN can be cleared without a sealer.
        if (!e.text.isEmpty() && !m_sealer)
            throw SettingsError(
                QStringLiteral("The PIN \"%1\" cannot be stored: no PIN key is set up")
                    .arg(e.name));
        e.text = e.text.isEmpty() ? QString() : m_sealer->seal(e.text);
    }
    std::shared_ptr<RegistryDocument> changed;
    QByteArray written;
    LockedFile::update(
        m_filePath,
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
            // Starts from a copy of what the file holds now, so values written by others since the
            // last read survive and open views keep their snapshot.
            changed = std::make_shared<RegistryDocument>(*parsed(bytes));
            for (const SettingsChanges::Entry &e : entries) {
                // Comes before setString, which alone would add the last key without its parents.
                ensurePath(*changed, e.top, e.path);
                changed->setString(fullPath(e.top, e.path), e.name, e.text);
            }
            // The whole text is compared, not single values, so a file in another form, such as
            // UTF-16 from regedit, is rewritten even when no value changes.
            written = changed->serialize();
            // Values stored as they already were leave the file alone.
            if (bytes && *bytes == written)
                return std::nullopt;
            return written;
        },
        LockedFile::OwnerOnly);
    // Kept only once the file holds them.
    keep(std::move(written), std::move(changed));
}

QString SettingsStore::readText(TopKey top, const QString &path, const QString &name,
                                const QString &defaultValue) const {
    // Each call opens the file anew; values that must belong together are better read from one
    // view.
    return open(top).readText(path, name, defaultValue);
}

int SettingsStore::readNumber(TopKey top, const QString &path, const QString &name,
                              int defaultValue) const {
    return open(top).readNumber(path, name, defaultValue);
}

QString SettingsStore::readPin(TopKey top, const QString &path, const QString &name) const {
    return open(top).readPin(path, name);
}

void SettingsStore::writeText(TopKey top, const QString &path, const QString &name,
                              const QString &text) const {
    // A single write is a commit of its own; several values that must reach the file together
    // belong in one SettingsChanges.
    SettingsChanges changes;
    changes.writeText(top, path, name, text);
    commit(changes);
}

void SettingsStore::writeNumber(TopKey top, const QString &path, const QString &name,
                                qint64 value) const {
    SettingsChanges changes;
    changes.writeNumber(top, path, name, value);
    commit(changes);
}

void SettingsStore::writePin(TopKey top, const QString &path, const QString &name,
                             const QString &pin) const {
    SettingsChanges changes;
    changes.writePin(top, path, name, pin);
    commit(changes);
}
