/*
 * Fills one line's settings through the reader, in a single pass of load. Each text, flag and
 * number is asked for with a default, so an absent value needs no branch here, while PINs come
 * through their own call without one. Numbers are parsed strictly, and a bad one throws out of
 * load, leaving the values not yet read as they were.
 */
#include "line/LineSettings.h"

#include "line/LineTypes.h"

#include <QDir>

namespace {
const QString TapiKey = QStringLiteral("TAPI");

// The match is exact and case-sensitive: a stored "true" or "1" reads as false, even where
// byDefault is true.
bool flag(LineSettingsReader &reader, const QString &key, const QString &name, bool byDefault) {
    return reader.readText(key, name, byDefault ? QStringLiteral("True") : QStringLiteral("False")) ==
           QLatin1String("True");
}

// Strict: an optional sign and decimal digits only, fitting an int; the empty text fails too.
int number(LineSettingsReader &reader, const QString &key, const QString &name, int byDefault) {
    const QString text = reader.readText(key, name, QString::number(byDefault));
    bool digitsOnly = !text.isEmpty();
    for (qsizetype i = 0; i < text.size() && digitsOnly; ++i) {
        const QChar c = text.at(i);
        // A sign counts only at index 0 with something after it: "-5" passes, while "5-" stops at
        // index 1 and a lone "-" fails on the size.
        digitsOnly = (c >= u'0' && c <= u'9') || (i == 0 && (c == u'-' || c == u'+') && text.size() > 1);
    }
    bool ok = false;
    // toInt alone would skip surrounding spaces, hence the scan first. It still decides the range:
    // "99999999999" is all digits but leaves ok false, as does a failed scan, which skips the
    // call.
    const int value = digitsOnly ? text.toInt(&ok) : 0;
    if (!ok)
        throw LineSettingsError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// cleanPath folds doubled separators, so "D:/Data/" and "Faxes" give "D:/Data/Faxes".
QString joined(const QString &directory, const QString &name) {
    return QDir::cleanPath(directory + u'/' + name);
}
} // namespace

LineSettings::LineSettings() {
    for (int d = 0; d < 10; ++d)
        optionMsg[size_t(d)] = LineTexts::defaultOptionMsg(d);
}

QString LineSettings::lineKey(int lineNumber) {
    return QStringLiteral("Tapi\\LINE") + QString::number(lineNumber);
}

void LineSettings::load(LineSettingsReader &reader, int lineNumber, bool mainTerminal,
                        const QString &baseDirectory) {
    // On other terminals device is not touched and stays empty on a fresh object.
    if (mainTerminal)
        device = reader.readText(TapiKey, QStringLiteral("Line%1Device").arg(lineNumber), {});
    dialAttempts = number(reader, TapiKey, QStringLiteral("DialAttempts"), 3);
    retryWait = number(reader, TapiKey, QStringLiteral("RetryWait"), 60);
    maxMsgLength = number(reader, TapiKey, QStringLiteral("MaxMsgLength"), 60);
    silenceThreshold = number(reader, TapiKey, QStringLiteral("SilenceThreshold"), 50);
    trimSeconds = number(reader, TapiKey, QStringLiteral("TrimSeconds"), 2);
    sampleRate = number(reader, TapiKey, QStringLiteral("SampleRate"), 8000);
    bitRate = number(reader, TapiKey, QStringLiteral("BitRate"), 16);
    faxPath = reader.readText(TapiKey, QStringLiteral("FaxPath"), joined(baseDirectory, "Faxes"));

    const QString key = lineKey(lineNumber);
    ring = number(reader, key, QStringLiteral("Ring"), 2);
    autoAnswer = flag(reader, key, QStringLiteral("AutoAnswer"), false);
    dialPrefix = reader.readText(key, QStringLiteral("DialPrefix"), {});
    autoCID = flag(reader, key, QStringLiteral("AutoCID"), false);
    cidFix = flag(reader, key, QStringLiteral("CIDFix"), false);
    usePin = flag(reader, key, QStringLiteral("UsePin"), false);
    excludeCanvassCalls = flag(reader, key, QStringLiteral("ExcludeCanvassCalls"), false);
    configModem = flag(reader, key, QStringLiteral("ConfigModem"), false);
    acceptMsg = flag(reader, key, QStringLiteral("AcceptMsg"), true);
    acceptCallOutofHrs = flag(reader, key, QStringLiteral("AcceptCallOutofHrs"), true);
    acceptMsgBeforeMusic = flag(reader, key, QStringLiteral("AcceptMsgBeforeMusic"), false);
    acceptFaxes = flag(reader, key, QStringLiteral("AcceptFaxes"), false);
    timeoutMinutes = number(reader, key, QStringLiteral("TimeOut"), 0);
    msgPaging = flag(reader, key, QStringLiteral("MsgPaging"), false);
    pageNumber = reader.readText(key, QStringLiteral("PageNumber"), {});
    playPagingWave = flag(reader, key, QStringLiteral("PlayPagingWave"), false);

    // A throw above, say from a bad TimeOut, never gets here: on a fresh object the mailbox
    // directories and PINs then stay empty and the option texts keep the constructor's defaults.
    const QString mailboxDefault = joined(baseDirectory, "MsgIn");
    for (int d = 0; d < 10; ++d) {
        const auto i = size_t(d);
        msgIn[i] = reader.readText(TapiKey, QStringLiteral("MsgIn%1").arg(d), mailboxDefault);
        mailBoxPin[i] = reader.readPin(TapiKey, QStringLiteral("MailBox%1Pin").arg(d));
    }
    mailBoxDeletePin = reader.readPin(TapiKey, QStringLiteral("MailBoxDeletePin"));
    pageBoxDeletePin = reader.readPin(TapiKey, QStringLiteral("PageBoxDeletePin"));
    for (int d = 0; d < 10; ++d)
        optionMsg[size_t(d)] = reader.readText(TapiKey, QStringLiteral("Option%1Msg").arg(d),
                                               LineTexts::defaultOptionMsg(d));
}
