#pragma once

#include "config/SettingsStore.h"

#include <QString>

// The mailing-label layout in "Quillmere Solutions\Parlumen\Report Settings"; lengths in
// millimetres. Read leniently: a number that is not a decimal integer reads as its default.
struct LabelLayout {
    int width = 210;
    int length = 297;
    int topMargin = 15;
    int bottomMargin = 15;
    int leftMargin = 5;
    int rightMargin = 5;
    int columnSpace = 3;
    int rowSpace = 0;
    int columns = 2;
    int labelHeight = 38;
    int fontSize = 9;
    QString fontName = QStringLiteral("Arial");

    static LabelLayout load(const SettingsStore &store);
    // All twelve (label settings dialog).
    void store(const SettingsStore &store) const;

    bool operator==(const LabelLayout &) const = default;
};
