#include "shell/TerminalMessageSeal.h"

#include "common/Clock.h"
#include "shell/TerminalDatagram.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>
#include <cstdio>

namespace {

Q_LOGGING_CATEGORY(sealLog, "telvoran.network")

bool sameBytes(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    // Constant time, so a forger learns nothing from how long a refusal takes.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The smallest datagram that can carry a tag: the frame's header, the zero byte, the trailer.
constexpr int SmallestSealed = TerminalDatagram::HeaderSize + 1 + TerminalMessageSeal::TrailerSize;

} // namespace

TerminalMessageSeal::TerminalMessageSeal(QByteArray key, const Clock &clock, QString seenFile)
    : m_key(std::move(key))
    , m_clock(clock)
    , m_seenFile(std::move(seenFile))
    , m_bootId(BootIdSize, '\0') {
    QRandomGenerator::system()->generate(m_bootId.begin(), m_bootId.end());
    load();
}

QByteArray TerminalMessageSeal::tag(QByteArrayView covered) const {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_key);
    mac.addData(covered.data(), covered.size());
    return mac.result();
}

QByteArray TerminalMessageSeal::seal(quint16 id, QByteArrayView text) {
    QByteArray header(HeaderSize, '\0');
    header.replace(0, BootIdSize, m_bootId);
    qToLittleEndian<quint64>(m_nextSequence++, header.data() + BootIdSize);
    qToLittleEndian<qint64>(m_clock.currentDateTime().toMSecsSinceEpoch(),
                            header.data() + BootIdSize + SequenceSize);
    QByteArray covered(2, '\0');
    qToLittleEndian<quint16>(id, covered.data());
    covered.append(text.data(), text.size());
    covered.append('\0');
    covered.append(header);
    return header + tag(covered);
}

bool TerminalMessageSeal::authentic(QByteArrayView datagram) const {
    if (datagram.size() < SmallestSealed)
        return false;
    const qsizetype tagAt = datagram.size() - TagSize;
    // The sender puts the zero byte right before the trailer.
    if (datagram[tagAt - HeaderSize - 1] != '\0')
        return false;
    return sameBytes(datagram.sliced(tagAt), tag(datagram.sliced(2, tagAt - 2)));
}

void TerminalMessageSeal::forgetStale() {
    // A boot last heard from outside the window can send nothing that would still be fresh.
    for (auto it = m_boots.begin(); it != m_boots.end();) {
        if (it->lastSentAt < m_latestNow - 2 * FreshnessMs)
            it = m_boots.erase(it);
        else
            ++it;
    }
}

TerminalMessageSeal::Admission TerminalMessageSeal::admit(QByteArrayView datagram) {
    const QByteArrayView header = datagram.sliced(datagram.size() - TrailerSize, HeaderSize);
    const QByteArray bootId = header.first(BootIdSize).toByteArray();
    const quint64 sequence = qFromLittleEndian<quint64>(header.data() + BootIdSize);
    const qint64 sentAt = qFromLittleEndian<qint64>(header.data() + BootIdSize + SequenceSize);
    const qint64 now = m_clock.currentDateTime().toMSecsSinceEpoch();
    // The lower bound never moves back, so a forgotten boot stays refused when the clock is
    // set back.
    m_latestNow = std::max(m_latestNow, now);
    if (sentAt < m_latestNow - FreshnessMs || sentAt > now + FreshnessMs)
        return Admission::Stale;
    forgetStale();

    Boot &boot = m_boots[bootId];
    if (sequence > boot.highest) {
        const quint64 shift = sequence - boot.highest;
        boot.window = shift >= 64 ? 0 : boot.window << shift;
        boot.window |= 1;
        boot.highest = sequence;
    } else {
        const quint64 behind = boot.highest - sequence;
        if (behind >= ReplayWindow || (boot.window >> behind) & 1)
            return Admission::Replayed;
        boot.window |= quint64(1) << behind;
    }
    boot.lastSentAt = std::max(boot.lastSentAt, sentAt);
    save();
    return Admission::Accepted;
}

void TerminalMessageSeal::load() {
    if (m_seenFile.isEmpty())
        return;
    QFile file(m_seenFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // One boot a line: boot id, highest sequence, window, last sent-at; all hexadecimal or
    // decimal text. A line that does not read is skipped: at worst its boot's recent messages
    // are taken once more while they are fresh.
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() != 4)
            continue;
        const QByteArray bootId = QByteArray::fromHex(fields[0]);
        bool ok1 = false, ok2 = false, ok3 = false;
        Boot boot;
        boot.highest = fields[1].toULongLong(&ok1);
        boot.window = fields[2].toULongLong(&ok2, 16);
        boot.lastSentAt = fields[3].toLongLong(&ok3);
        if (bootId.size() == BootIdSize && ok1 && ok2 && ok3)
            m_boots.insert(bootId, boot);
    }
}

void TerminalMessageSeal::save() const {
    if (m_seenFile.isEmpty())
        return;
    // Written whole and renamed into place, without waiting for the disk: what must survive is
    // a restart of this program, and a power cut also ends every fresh window.
    QByteArray text;
    for (auto it = m_boots.cbegin(); it != m_boots.cend(); ++it)
        text += it.key().toHex() + ' ' + QByteArray::number(it->highest) + ' ' +
                QByteArray::number(it->window, 16) + ' ' + QByteArray::number(it->lastSentAt) +
                '\n';
    const QString temporary = m_seenFile + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        qCWarning(sealLog) << "cannot keep the terminal messages seen in" << m_seenFile << ":"
                           << file.errorString();
        return;
    }
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(m_seenFile).constData()) != 0)
        qCWarning(sealLog) << "cannot keep the terminal messages seen in" << m_seenFile;
}
