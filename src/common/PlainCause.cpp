/*
 * Maps system error numbers to short causes in lower case, fit to stand inside a longer message;
 * numbers without wording of their own fall back to the system's text.
 */
#include "common/PlainCause.h"

#include <cerrno>
#include <cstring>

namespace PlainCause {

QString fromErrno(int error) {
    switch (error) {
    case ENOSPC:
    // A used-up quota reads as a full disk, since the user can write no more either way.
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EFBIG: // the file may grow no further: a size limit, to the user a full disk
        return QStringLiteral("the disk is full (the file may not grow any larger)");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EIO:
        return QStringLiteral("the disk could not be read or written (a disk or network fault)");
    case ENOENT:
        return QStringLiteral("the folder does not exist");
    case ENOTDIR:
        return QStringLiteral("a file stands where a folder should be");
    case EISDIR:
        return QStringLiteral("a folder stands where the file should be");
    default: {
        QString text = QString::fromLocal8Bit(std::strerror(error));
        // The check keeps text[0] from reaching into an empty string.
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return text;
    }
    }
}

} // namespace PlainCause
