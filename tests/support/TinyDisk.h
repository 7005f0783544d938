#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

// A small disk of its own: a tmpfs of `bytes` mounted on `directory` in a mount namespace private
// to this process, so nobody else sees it and it goes when the process ends. Needs root (CI runs
// as root) and a process without threads yet, so make it before anything starts one; `why` says
// what stood in the way otherwise.
class TinyDisk final {
public:
    TinyDisk(const QString &directory, qint64 bytes, bool readOnly = false)
        : m_directory(directory) {
        QDir().mkpath(directory);
        static const bool privateNamespace = [] {
            return unshare(CLONE_NEWNS) == 0 &&
                   mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        if (!privateNamespace) {
            m_why = QStringLiteral("no private mount namespace (needs root and no threads): ") +
                    QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs",
                  readOnly ? MS_RDONLY : 0, options.constData()) != 0) {
            m_why = QStringLiteral("cannot mount a tmpfs: ") +
                    QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~TinyDisk() {
        if (m_mounted)
            umount2(QFile::encodeName(m_directory).constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &why() const { return m_why; }

private:
    QString m_directory;
    QString m_why;
    bool m_mounted = false;
};
