#pragma once

#include "mail/MailMessage.h"
#include "mail/MailSettings.h"

#include <QString>
#include <optional>

// A recorded message as it is attached to a mail: the wave file's own bytes, or the same sound
// as FLAC or Ogg/Opus (far smaller) written by libsndfile in memory.
class AudioAttachment final {
public:
    // Null with `why` set when the file cannot be read. A sound that the chosen format cannot
    // hold (Opus takes only some sample rates) goes as the wave file instead.
    static std::optional<MailMessage::Attachment> make(const QString &wavePath,
                                                       MailSettings::Audio format, QString &why);
};
