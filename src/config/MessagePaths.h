#pragma once

#include "config/DeskSettings.h"

#include <QString>
#include <QStringList>
#include <array>

// The mailbox directories and remote PINs edited by the message paths dialog. Rows run in the
// order of the dialog: options 1 to 9, then 0.
class MessagePaths final {
public:
    static constexpr int RowCount = 10;

    // Option digit of row `row` (0-based): 1..9, then 0.
    static int optionOfRow(int row) { return row == RowCount - 1 ? 0 : row + 1; }
    static QString directoryName(int row);
    static QString pinName(int row);

    // Every mailbox defaults to base directory + "/MsgIn"; PINs have no built-in value.
    static MessagePaths load(DeskSettings &settings, const QString &baseDirectory);
    // The twenty-two values, in order: ten directories, ten PINs, the delete PIN and the paging
    // list PIN (written back as it was loaded).
    void store(DeskSettings &settings) const;

    // PINs a caller could guess: shorter than four digits, one digit repeated, or the same as
    // another PIN. One line each, in the order of the dialog; none when every PIN is sound.
    // Empty PINs are unset and never weak.
    QStringList weakPinWarnings() const;

    std::array<QString, RowCount> directories;
    std::array<QString, RowCount> pins;
    QString deletePin;
    QString pageBoxDeletePin;

    bool operator==(const MessagePaths &) const = default;
};
