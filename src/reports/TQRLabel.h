#pragma once

#include "config/LabelLayout.h"
#include "reports/TableReport.h"

class SettingsStore;

// The mailing-label report: one label per prospect of Company.DB in the table's current order,
// filter and range, in columns on a sheet whose geometry and type face come from the label
// layout in the settings store. Empty address lines go to the foot of the label. Each prospect
// whose label is laid out (for the preview or the printer alike) gets `LastMailed` set to the
// date of that moment, through the data module's access check; a record that cannot be put
// into edit keeps its old date and its label prints all the same.
class TQRLabel final : public TableReport {
public:
    static constexpr int LineCount = 8;
    static constexpr double LineHeightMm = 16 * 25.4 / 96.0; // 16 pixels

    TQRLabel(TDMData &dm, Clock &clock, const SettingsStore &settings);

    const LabelLayout &labelLayout() const { return m_layout; }

    // "Title FirstName Contact", leaving out the empty parts and their spaces.
    static QString addressee(const QString &title, const QString &firstName,
                             const QString &contact);

    // Labels whose LastMailed was stamped, and those left alone, in this run.
    int stamped() const { return m_stamped; }
    int leftAlone() const { return m_leftAlone; }

private:
    void stampLastMailed();

    LabelLayout m_layout;
    int m_stamped = 0;
    int m_leftAlone = 0;
};
