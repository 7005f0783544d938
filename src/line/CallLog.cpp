#include "line/CallLog.h"

#include "common/DateFormats.h"
#include "common/PlainCause.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <cerrno>
#include <stdexcept>

namespace CallLog {

QString dateTimeText(const QDateTime &dateTime) {
    // Midnight is matched to the millisecond: 00:00:00.001 already counts as having a time.
    if (dateTime.time().msecsSinceStartOfDay() == 0)
        return DateFormats::formatShortDate(dateTime.date());
    return DateFormats::formatDateTime(dateTime);
}

QString callRecordLine(const QDateTime &dateTime, const QString &number, const QString &company,
                       int lineNumber) {
    return dateTimeText(dateTime) + u',' + number + u',' + company + u',' +
           QString::number(lineNumber);
}

QString closingLine(const QDateTime &dateTime, int callsDialled) {
    return dateTimeText(dateTime) + u' ' + QString::number(callsDialled);
}

void appendLine(const QString &filePath, const QString &line) {
    QFile file(filePath);
    // The system's cause (a full or read-only disk) in plain words, read before it changes.
    const auto cause = [&file] {
        const int error = errno;
        return error ? PlainCause::fromErrno(error) : file.errorString();
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw std::runtime_error(QObject::tr("Cannot open %1: %2")
                                     .arg(QDir::toNativeSeparators(filePath), cause())
                                     .toStdString());
    }
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error(QObject::tr("Cannot write %1: %2")
                                     .arg(QDir::toNativeSeparators(filePath), cause())
                                     .toStdString());
    }
}

} // namespace CallLog
