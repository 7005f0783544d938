#pragma once

#include "config/DeskSettings.h"

#include <QString>
#include <array>

// The prompts the lines play and the option status texts they show, as the outgoing messages
// dialog presents them.
class OutgoingMessages final {
public:
    static constexpr int PromptCount = 21;
    static constexpr int OptionCount = 10;

    struct Prompt {
        const char *caption;
        const char *fileName;
    };
    static const std::array<Prompt, PromptCount> &prompts();

    // Row 0..9 stands for options 1..9, then 0.
    static QString optionTextName(int row);
    static QString optionDefaultText(int row);

    OutgoingMessages(const QString &baseDirectory, bool isMainTerminal);

    QString promptDirectory() const { return m_promptDirectory; }
    bool isMainTerminal() const { return m_isMainTerminal; }

    // The file of prompt `choice`; the name on disk is matched without regard to case.
    QString promptPath(int choice) const;

    // On a workstation the texts stay at their defaults and nothing is read or written.
    void load(DeskSettings &settings);
    // True when the texts were written (main terminal only).
    bool store(DeskSettings &settings) const;

    std::array<QString, OptionCount> optionTexts;

private:
    QString m_promptDirectory;
    bool m_isMainTerminal;
};

// `directory` joined with the entry whose name equals `fileName` without regard to case; when
// none does, with `fileName` itself.
QString findFileIgnoringCase(const QString &directory, const QString &fileName);
