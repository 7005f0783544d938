#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Standard error, where the journal reads the attendant's log, written into a file meanwhile.
class JournalCapture {
public:
    JournalCapture() {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(m_file.filePath("journal").toLocal8Bit().constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~JournalCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    QStringList lines() const {
        QFile file(m_file.filePath("journal"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_file;
    int m_saved = -1;
};
