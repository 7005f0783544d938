#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The settings file in the text form of a registry export:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Quillmere Solutions\TAPI]
//   "Server"="True"
//
// Key paths and value names are compared without regard to case and keep the case of their
// first writing. Values of other registry types (dword:, hex:, ...) are kept as written so that a
// rewrite never loses them; reading one as text is an error.
class RegistryDocument final {
public:
    struct Value {
        QString name;
        // Empty for a string value (REG_SZ); otherwise the type as written: "dword", "hex(2)".
        QString type;
        // The text of a string value, or the data as written after the colon for other types.
        QString data;
        bool isString() const { return type.isEmpty(); }
    };
    struct Key {
        QString path; // full path, "HKEY_CURRENT_USER\Software\..."
        QList<Value> values;
        const Value *find(const QString &name) const;
    };

    static const QString Header;

    // Throws SettingsError naming fileName and the line when the text cannot be parsed.
    static RegistryDocument parse(const QByteArray &bytes, const QString &fileName);
    QByteArray serialize() const;

    const Key *findKey(const QString &path) const;
    // Creates the key (not its parents) when missing.
    Key &ensureKey(const QString &path);
    void setString(const QString &keyPath, const QString &name, const QString &text);

    const QList<Key> &keys() const { return m_keys; }

private:
    QList<Key> m_keys;
};
