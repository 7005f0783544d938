/*
 * Names fax files by month, day and a running number, and moves finished files to such names
 * without overwriting anything. fileName() and numberOf() are each other's inverse, and the
 * directory scan uses numberOf() to learn which numbers are taken. That scan only saves attempts:
 * publish() relies on claimName() to settle, in the file system itself, who gets a name. No state
 * is kept between calls, so separate processes can store into one directory.
 */
#include "fax/FaxFileNames.h"

#include "fax/FaxError.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// 21 December gives "1221". The year is not part of it, so faxes left from the same day of another
// year use up numbers too.
QString prefixOf(const QDate &date) {
    if (!date.isValid()) {
        throw std::invalid_argument("fax file name for an invalid date");
    }
    return QStringLiteral("%1%2")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Lists directories, hidden entries and special files as well, since anything bearing the name
// blocks it, not just a regular file.
QSet<int> numbersInUse(const QString &directory, const QDate &date) {
    QSet<int> used;
    const QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (const int number = FaxFileNames::numberOf(name, date); number > 0) {
            used.insert(number);
        }
    }
    return used;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Taken lets publish() try the next number; Failed ends the attempt, because another number would
// not help.
enum class Claim { Done, Taken, Failed };

// Renames without ever replacing: renameat2 where the file system has it, else a hard link
// (which also fails on an existing name) followed by removing the source.
Claim claimName(const QByteArray &source, const QByteArray &target, int &error) {
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return Claim::Done;
    }
    error = errno;
    if (error == EEXIST) {
        return Claim::Taken;
    }
    // These codes mean that the kernel or file system does not offer the no-replace rename, so the
    // link is tried. Any other error is a real failure.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
        return Claim::Failed;
    }
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return Claim::Done;
    }
    error = errno;
    if (error == EEXIST) {
        return Claim::Taken;
    }
    // Here too, only the codes for unsupported hard links lead on to the last method.
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP) {
        return Claim::Failed;
    }
    // A file system with neither: hold the name with an empty file made exclusively, then
    // move the finished file over it. The empty file exists only for that one step.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return error == EEXIST ? Claim::Taken : Claim::Failed;
    }
    ::close(fd);
    if (::rename(source.constData(), target.constData()) == 0) {
        return Claim::Done;
    }
    // Saved before the unlink, which may set errno itself. The placeholder is then removed so that
    // the number does not stay occupied.
    error = errno;
    ::unlink(target.constData());
    return Claim::Failed;
}

// A new name is an entry in the directory, so syncing the file alone would not make it last
// through a power cut. Failures are ignored: the fax is already in place.
void syncDirectory(const QString &directory) {
    const int fd =
        ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace FaxFileNames {

// Pads to at least four digits: number 12 on 21 December gives "12210012.fax", while larger
// numbers simply grow longer.
QString fileName(const QDate &date, int number) {
    if (number < 1 || number > MaxNumber) {
        throw std::invalid_argument("fax file number out of range");
    }
    return prefixOf(date) + QStringLiteral("%1.fax").arg(number, 4, 10, QLatin1Char('0'));
}

// Returns 0 for a name that is not a fax of this date; real numbers start at 1.
int numberOf(const QString &name, const QDate &date) {
    const QString prefix = prefixOf(date);
    if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".fax"), Qt::CaseInsensitive)) {
        return 0;
    }
    // Cuts off the prefix and the four characters of ".fax": "12210001.fax" has 12 characters,
    // which leaves 12 - 4 - 4 = 4 digits, "0001".
    const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - 4);
    // At most six digits also means that toInt() below cannot overflow.
    if (digits.size() < 4 || digits.size() > 6) {
        return 0;
    }
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return 0;
        }
    }
    const int number = digits.toInt();
    // Only the exact spelling fileName() gives: "122100001.fax" is not number 1.
    if (number < 1 || number > MaxNumber ||
        fileName(date, number).compare(name, Qt::CaseInsensitive) != 0) {
        return 0;
    }
    return number;
}

// Fills gaps: with 1, 2 and 4 in use it gives number 3. The name is not reserved, and another
// process may take it before the caller does; publish() both picks and claims.
QString firstFreeName(const QString &directory, const QDate &date) {
    const QSet<int> used = numbersInUse(directory, date);
    for (int number = 1; number <= MaxNumber; ++number) {
        if (!used.contains(number)) {
            return fileName(date, number);
        }
    }
    throw FaxError(directory,
                   QStringLiteral("no free fax file name left for %1").arg(prefixOf(date)));
}

// If 1 and 2 are listed and another process takes 3 after the scan, claiming 3 reports Taken and
// the loop goes on to 4. The source must be on the same file system as the directory, since
// neither a rename nor a hard link crosses to another.
QString publish(const QString &sourcePath, const QString &directory, const QDate &date) {
    QSet<int> used = numbersInUse(directory, date);
    const QByteArray source = QFile::encodeName(sourcePath);
    const QDir dir(directory);
    for (int number = 1; number <= MaxNumber; ++number) {
        if (used.contains(number)) {
            continue;
        }
        const QString target = dir.filePath(fileName(date, number));
        int error = 0;
        switch (claimName(source, QFile::encodeName(target), error)) {
        case Claim::Done:
            syncDirectory(directory);
            return target;
        case Claim::Taken:
            used.insert(number);
            // Leaves the switch only; the loop continues with the next number.
            break;
        case Claim::Failed:
            throw FaxError(target,
                           QStringLiteral("cannot store the fax: %1").arg(systemError(error)));
        }
    }
    // The source file is still under its old name here, and removing it is left to the caller.
    throw FaxError(directory,
                   QStringLiteral("no free fax file name left for %1").arg(prefixOf(date)));
}

} // namespace FaxFileNames
