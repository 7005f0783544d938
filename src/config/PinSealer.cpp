/*
 * Encrypts PINs for storage and decrypts them again, with a key derived from a random key file and
 * the machine id. The stored form is the prefix followed by Base64 of nonce, authentication tag
 * and encrypted text. Sealing creates the key file when it is missing; unsealing only reads it.
 * Both derive the key anew on each call and wipe it after use.
 */
#include "config/PinSealer.h"

#include "config/LockedFile.h"
#include "config/SettingsError.h"

#include <QFile>

#include <sodium.h>

const QString PinSealer::Prefix = QStringLiteral("sealed:v1:");

namespace {

constexpr int StoredKeySize = 32;

void initSodium() {
    // A repeated call returns 1, which is no failure, so only negative results count and boxKey
    // can call this each time.
    if (sodium_init() < 0)
        throw SettingsError(QStringLiteral("The PIN protection library cannot be started"));
}

} // namespace

// The id is trimmed because a trailing line break would lead to a different key.
PinSealer::PinSealer(QString keyFilePath, QByteArray machineId)
    : m_keyFilePath(std::move(keyFilePath))
    , m_machineId(std::move(machineId).trimmed()) {}

QByteArray PinSealer::systemMachineId() {
    // The first file with a non-empty id wins. The order matters: if the two ids differ, swapping
    // them changes the key and makes sealed PINs unreadable.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.readAll().trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    throw SettingsError(QStringLiteral("The machine id (/etc/machine-id) cannot be read, so PINs "
                                       "cannot be protected"));
}

bool PinSealer::isSealed(const QString &stored) {
    return stored.startsWith(Prefix);
}

QByteArray PinSealer::boxKey(bool createKey) const {
    initSodium();
    if (m_machineId.isEmpty())
        throw SettingsError(QStringLiteral("No machine id is known, so PINs cannot be protected"));
    // Only sealing may create the key, since a fresh one could not open PINs sealed before.
    if (createKey && !QFile::exists(m_keyFilePath)) {
        QByteArray fresh(StoredKeySize, '\0');
        randombytes_buf(fresh.data(), size_t(fresh.size()));
        // The result is not needed: if another process made the file first, its key stays and is
        // the one read below. For that reason the fresh bytes are not used directly.
        LockedFile::createExclusive(m_keyFilePath, fresh, LockedFile::OwnerOnly);
        sodium_memzero(fresh.data(), size_t(fresh.size()));
    }
    const std::optional<QByteArray> stored = LockedFile::read(m_keyFilePath);
    if (!stored)
        throw SettingsError(
            QStringLiteral("The PIN key file %1 is missing, so the stored PIN cannot be read")
                .arg(m_keyFilePath));
    // The file is raw bytes of exactly this length; even one added line break makes it 33 and is
    // refused.
    if (stored->size() != StoredKeySize)
        throw SettingsError(QStringLiteral("The PIN key file %1 is damaged").arg(m_keyFilePath));

    // The box key depends on the machine as well, so a copied key file is of no use elsewhere.
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    // This text is part of the key derivation, so changing a single character makes existing
    // sealed PINs unreadable.
    const QByteArray message = QByteArrayLiteral("Telvoran PIN v1|") + m_machineId;
    crypto_generichash(
        reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()),
        reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
        reinterpret_cast<const unsigned char *>(stored->constData()), size_t(stored->size()));
    return key;
}

QString PinSealer::seal(const QString &pin) const {
    // An unset PIN stays empty, so it remains recognisable as unset and no key file is made for
    // it.
    if (pin.isEmpty())
        return QString();
    QByteArray key = boxKey(true);
    const QByteArray plain = pin.toUtf8();
    // A four-digit PIN takes 24 bytes of nonce, 16 of tag and 4 of text, 44 in all, which is 60
    // characters in Base64.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // A nonce must not be used twice with one key. As it is drawn anew, the same PIN sealed twice
    // gives different text, so stored forms cannot be compared for equality.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          size_t(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return Prefix + QString::fromLatin1(out.toBase64());
}

QString PinSealer::unseal(const QString &stored) const {
    // Text without the prefix counts as a plain PIN and is returned unchanged.
    if (!isSealed(stored))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(Prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Checked before the key is read, and before the subtraction below could give a negative size.
    if (!decoded || decoded.decoded.size() < overhead)
        throw SettingsError(QStringLiteral("The stored PIN is damaged and cannot be read"));
    QByteArray key = boxKey(false);
    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plain(box.size() - overhead, '\0');
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        size_t(box.size() - crypto_secretbox_NONCEBYTES), nonce,
        reinterpret_cast<const unsigned char *>(key.constData()));
    // Wiped before the result is looked at, so the failing path clears it too.
    sodium_memzero(key.data(), size_t(key.size()));
    // The tag check fails for a different key and for altered bytes alike, so the message has to
    // name both causes.
    if (rc != 0)
        throw SettingsError(QStringLiteral("The stored PIN cannot be read: it was protected for "
                                           "another user or machine, or it is damaged"));
    return QString::fromUtf8(plain);
}
