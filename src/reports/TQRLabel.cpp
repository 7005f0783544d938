/*
 * Builds a sheet of address labels from the stored label layout and stamps each record as its
 * label is laid out. The constructor brings the stored numbers into a drawable range, derives the
 * cell width from them and defines one detail band of eight lines. The band's beforePrint hook
 * then runs for each record: it closes the gaps left by empty address lines and calls
 * stampLastMailed. Laying out this report therefore writes to the table it is reading.
 */
#include "reports/TQRLabel.h"

#include "common/Clock.h"
#include "prospects/EngineError.h"
#include "prospects/TDMData.h"

#include <algorithm>

namespace {

// Lines 2 to 8 of a label.
const char *const AddressFields[] = {"Company", "Address1",   "Address2", "City",
                                     "County",  "PostalCode", "Country"};

} // namespace

// Each leading part brings its own space, so "Mr", an empty first name and "Smith" give "Mr Smith"
// with a single space.
QString TQRLabel::addressee(const QString &title, const QString &firstName,
                            const QString &contact) {
    QString line;
    if (!title.isEmpty())
        line += title + QLatin1Char(' ');
    if (!firstName.isEmpty())
        line += firstName + QLatin1Char(' ');
    return line + contact;
}

TQRLabel::TQRLabel(TDMData &dm, Clock &clock, const SettingsStore &settings)
    : TableReport(dm, clock, false, QString())
    , m_layout(LabelLayout::load(settings)) {
    // The store holds whatever was typed; keep the sheet drawable (at least one column, no
    // negative lengths, some room inside the margins).
    const LabelLayout &l = m_layout;
    const double left = std::max(0, l.leftMargin), right = std::max(0, l.rightMargin);
    const double top = std::max(0, l.topMargin), bottom = std::max(0, l.bottomMargin);
    // The sheet is at least 10 mm larger than its margins: margins of 5 and 5 with a stored width
    // of 0 give 20.
    const double width = std::max<double>(l.width, left + right + 10);
    const double length = std::max<double>(l.length, top + bottom + 10);
    const int columns = std::max(1, l.columns);
    const double columnSpace = std::max(0, l.columnSpace);

    m_def.title = QStringLiteral("Labels");
    m_def.page.sizeMm = QSizeF(width, length);
    m_def.page.marginsMm = QMarginsF(left, top, right, bottom);
    m_def.page.columns = columns;
    m_def.page.columnSpaceMm = columnSpace;
    m_def.fontFamily = l.fontName;
    m_def.fontPointSize = l.fontSize > 0 ? l.fontSize : LabelLayout().fontSize;

    // The columns share what margins and gaps leave over: a 210 mm sheet with margins of 5, three
    // columns and gaps of 4 gives (210 - 10 - 8) / 3 = 64 mm. The floor of 1 mm applies when the
    // gaps use up the width.
    const double cellWidth =
        std::max(1.0, (width - left - right - (columns - 1) * columnSpace) / columns);
    ReportBand &band = m_def.detail;
    band = ReportBand(BandType::Detail, std::max(1, l.labelHeight));
    band.add(
        ReportElement::computed({0, 0, cellWidth, LineHeightMm}, [](const ReportDataSource &d) {
            return addressee(d.displayText(QStringLiteral("Title")),
                             d.displayText(QStringLiteral("FirstName")),
                             d.displayText(QStringLiteral("Contact")));
        }));
    for (int i = 0; i < LineCount - 1; ++i)
        band.add(ReportElement::field({0, (i + 1) * LineHeightMm, cellWidth, LineHeightMm},
                                      QString::fromLatin1(AddressFields[i])));
    band.beforePrint = [this](const ReportDataSource &d, std::vector<ReportElement> &elements) {
        // Non-empty lines follow each other from line 2 on; the empty ones go below them.
        double y = LineHeightMm;
        std::vector<ReportElement *> empty;
        for (size_t i = 1; i < elements.size(); ++i) {
            ReportElement &e = elements[i];
            // For these elements the text is the field name, so this asks for the current record's
            // value.
            if (d.displayText(e.text).isEmpty()) {
                empty.push_back(&e);
                continue;
            }
            e.rectMm.moveTop(y);
            y += LineHeightMm;
        }
        for (ReportElement *e : empty) {
            e->rectMm.moveTop(y);
            y += LineHeightMm;
        }
        stampLastMailed();
        return true;
    };
    if (l.rowSpace > 0)
        band.children.push_back(ReportBand(BandType::Child, l.rowSpace));
}

// A call that returns adds to exactly one of the two counters: to m_stamped only once the post has
// succeeded, otherwise to m_leftAlone. Engine errors end here, so a record that cannot be written
// does not stop the layout.
void TQRLabel::stampLastMailed() {
    Table &t = m_dm.TblData();
    try {
        if (!m_dm.CheckTableAccess(1)) {
            ++m_leftAlone;
            return;
        }
        t.field(QStringLiteral("LastMailed")).setAsDate(m_clock.currentDateTime().date());
        t.post();
        ++m_stamped;
    } catch (const EngineError &) {
        // The label prints without the stamp.
        ++m_leftAlone;
        // A failed change or post can leave the record in edit, so the edit is dropped before the
        // layout goes on. Cancelling may itself fail, and that error must not escape either.
        try {
            if (t.state() == Table::State::Edit)
                t.cancel();
        } catch (const EngineError &) {
        }
    }
}
