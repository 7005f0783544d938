#pragma once

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class OfficeCalendar;
class ProspectsAccess;
class SettingsStore;

// One thing of a previewed call: what the caller hears or does, or what the attendant decides
// and shows.
struct PreviewStep {
    enum class Kind {
        Ring,     // the telephone rings
        Answer,   // the line answers
        Caller,   // the caller's lookup and what it found, as the line shows it
        Prompt,   // a prompt plays
        Silence,  // the line waits without a sound (for a key)
        Key,      // the caller presses a key
        Decision, // any other status the line shows
        Error,    // a message the line gave the user (a prompt that would not play, ...)
        End,      // the call ends
    };
    Kind kind = Kind::Decision;
    // Since the first ring.
    qint64 atMs = 0;
    QString text;
    // A prompt's wave file, with its directory.
    QString file;
    // How long a prompt played or a silence lasted.
    qint64 durationMs = 0;
};

// "What does a caller hear?": a call rung at a chosen date and time on one of the profile's
// lines, run by the line's own controller on a simulated device under a manual clock, with the
// profile's settings, prompts, office hours and prospects. Nothing of the profile changes: no
// call record line, no message, no record moves in the prospects window.
class CallPreview final {
public:
    struct Profile {
        const SettingsStore &settings;
        QString baseDirectory;
        OfficeCalendar *officeCalendar = nullptr;
        // Searched only; the preview never shows a record.
        ProspectsAccess *prospects = nullptr;
    };
    struct Call {
        // When the telephone starts ringing.
        QDateTime at;
        // Empty: the call brings no caller ID.
        QString callerId;
        int line = 1;
        // A key the caller presses once the first prompt has ended; null: none.
        QChar key = QChar();
    };
    struct Result {
        QList<PreviewStep> steps;
        bool answered = false;
        // Whether the line greeted the call as inside office hours; nothing when unanswered.
        std::optional<bool> officeOpen;
        QString company;
        bool queCaller = false;
        // The preview stopped the call (the caller "hung up") after this many prompts.
        bool cutShort = false;
    };

    // The steps end when the call ends or after `maxPrompts` prompts.
    static constexpr int DefaultMaxPrompts = 12;
    // A line that does not answer within this is given up.
    static constexpr qint64 AnswerLimitMs = 120000;
    // No previewed call lasts longer.
    static constexpr qint64 CallLimitMs = 30 * 60000;

    static Result run(const Profile &profile, const Call &call, int maxPrompts = DefaultMaxPrompts);
};
