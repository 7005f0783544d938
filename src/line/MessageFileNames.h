#pragma once

#include <QString>

// Names of saved recordings. The caller ID and the company come from outside (the telephone
// network, the prospects table), so they may never choose a directory: separators, "..",
// control characters and characters not allowed in file names are replaced by "_".
namespace MessageFileNames {

QString safeComponent(const QString &text);

// The longest file name, in bytes, that the file system of `directory` takes (255 when it
// cannot say).
int nameLimit(const QString &directory);

// `text` cut to at most `bytes` bytes of UTF-8, never inside a character.
QString cutToBytes(const QString &text, int bytes);

// mailbox + "/Call" + number + " " + company + " " + callerId + ".wav"; a company of
// "No Record" or one beginning "N/A Nearest: " is left out with its blank. A name longer than
// the mailbox's file system takes keeps "Call" + number and ".wav" and gives up the end of the
// company first, then the end of the caller ID.
QString messageFile(const QString &mailbox, int number, const QString &company,
                    const QString &callerId);
QString messageFile(const QString &mailbox, int number, const QString &company,
                    const QString &callerId, int nameLimitBytes);
// The status text's short form: mailbox + "/Call" + number.
QString messageStem(const QString &mailbox, int number);

// recCallDirectory + "/Rec" + number + ".wav"
QString conversationFile(const QString &recCallDirectory, int number);
QString conversationStem(const QString &recCallDirectory, int number);

} // namespace MessageFileNames
