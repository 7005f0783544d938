#pragma once

#include <QByteArray>
#include <QString>

// Seals PINs for the settings store so that only the same user on the same machine can read
// them: libsodium secret box, keyed by a random key kept in a per-user key file (mode 0600)
// hashed together with the machine id. Sealed text: "sealed:v1:" + base64(nonce | box).
class PinSealer final {
public:
    static const QString Prefix;

    // keyFilePath: the per-user key file, created on the first seal. machineId: the contents of
    // /etc/machine-id (see systemMachineId); tests pass their own.
    PinSealer(QString keyFilePath, QByteArray machineId);

    // /etc/machine-id, or /var/lib/dbus/machine-id; throws SettingsError when neither is there.
    static QByteArray systemMachineId();

    static bool isSealed(const QString &stored);

    // The empty PIN seals to the empty text. Throws SettingsError when the key file cannot be
    // made or read.
    QString seal(const QString &pin) const;
    // Text that is not sealed is the PIN itself. A sealed text that cannot be opened (another
    // user or machine, damaged) throws SettingsError; it is never handed out as a PIN.
    QString unseal(const QString &stored) const;

    const QString &keyFilePath() const { return m_keyFilePath; }

private:
    QByteArray boxKey(bool createKey) const;

    QString m_keyFilePath;
    QByteArray m_machineId;
};
