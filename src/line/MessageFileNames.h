#pragma once

#include <QString>

// Names of saved recordings. The caller ID and the company come from outside (the telephone
// network, the prospects table), so they may never choose a directory: separators, "..",
// control characters and characters not allowed in file names are replaced by "_".
namespace MessageFileNames {

QString safeComponent(const QString &text);

// mailbox + "/Call" + number + " " + company + " " + callerId + ".wav"; a company of
// "No Record" or one beginning "N/A Nearest: " is left out with its blank.
QString messageFile(const QString &mailbox, int number, const QString &company,
                    const QString &callerId);
// The status text's short form: mailbox + "/Call" + number.
QString messageStem(const QString &mailbox, int number);

// recCallDirectory + "/Rec" + number + ".wav"
QString conversationFile(const QString &recCallDirectory, int number);
QString conversationStem(const QString &recCallDirectory, int number);

} // namespace MessageFileNames
