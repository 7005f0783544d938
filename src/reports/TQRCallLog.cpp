/*
 * Builds the definition of a report that prints each record as a three-column block with its
 * contact history below. The constructor does all the work: it fills in m_def band by band, and
 * the base class later hands that definition to the layout together with the data source.
 * Positions are in millimetres within a band, and the block's rows share one grid, so a field is
 * placed by its row number. The text itself is fetched by field name when the bands are laid out.
 */
#include "reports/TQRCallLog.h"

#include "reports/ReportStyle.h"
#include "reports/TQRLabel.h"

using ReportStyle::Navy;

namespace {

constexpr double Width = ReportStyle::A4BodyWidthMm;
constexpr double Row = 4.0; // one line of 8-point type with its leading

// Right-aligned, so a caption ends next to the value that starts just after its box.
ReportElement caption(double x, double y, double w, const QString &text) {
    return ReportElement::label({x, y, w, Row}, text).bold().align(Qt::AlignRight | Qt::AlignTop);
}

ReportElement value(double x, double y, double w, const QString &field) {
    return ReportElement::field({x, y, w, Row}, field);
}

} // namespace

// The base class gets true for withHistory, which goes on to the data source; the sub-detail at
// the end of the block reads that history.
TQRCallLog::TQRCallLog(TDMData &dm, Clock &clock, const QString &currencySymbol)
    : TableReport(dm, clock, true, currencySymbol) {
    m_def.title = QStringLiteral("Call Log");
    m_def.fontFamily = QStringLiteral("Arial");
    m_def.fontPointSize = 8;

    m_def.titleBand = ReportBand(BandType::Title, 12);
    m_def.titleBand->add(ReportElement::label({0, 1, Width, 10}, QStringLiteral("Call Log"))
                             .size(20)
                             .bold()
                             .color(Navy)
                             .align(Qt::AlignHCenter | Qt::AlignTop));
    // Nothing is added to this band, so it is only a gap of 2 mm.
    m_def.columnHeader = ReportBand(BandType::ColumnHeader, 2);

    // Three columns: values on the left without captions; captions right-aligned against
    // their values in the middle and on the right.
    constexpr double leftX = 1, leftW = 60;
    // The middle captions end at 86 and their values start at 87; on the right it is 152 and 153.
    // The last column takes what is left of the body width, 184.6 - 153 = 31.6 mm.
    constexpr double midCapX = 56, midCapW = 30, midX = 87, midW = 40;
    constexpr double rightCapX = 124, rightCapW = 28, rightX = 153, rightW = Width - 153;
    // Rows count from 1 and are 4 mm apart: y(1) is 1.5 and y(9) is 1.5 + 8 * 4 = 33.5.
    auto y = [](int row) { return 1.5 + (row - 1) * Row; };

    ReportBand &d = m_def.detail;
    // The height is the top of the last row, the row itself and a margin like the one above row 1:
    // 33.5 + 4 + 1.5 = 39 mm. A further row needs a larger number here.
    d = ReportBand(BandType::Detail, y(9) + Row + 1.5);
    d.keepWithNext = true;
    d.ruleAbove = {0.3, Navy};
    d.ruleBelow = {0.3, Navy};
    d.add(value(leftX, y(1), leftW, QStringLiteral("Company")).bold().color(Navy));
    d.add(caption(midCapX, y(1), midCapW, QStringLiteral("Contact")));
    // Title, first name and last name side by side, each space only where a part is there.
    d.add(ReportElement::computed({midX, y(1), Width - midX, Row}, [](const ReportDataSource &r) {
        return TQRLabel::addressee(r.displayText(QStringLiteral("Title")),
                                   r.displayText(QStringLiteral("FirstName")),
                                   r.displayText(QStringLiteral("Contact")));
    }));

    // Row 1 holds the company, so index i goes to row i + 2 and the address takes rows 2 to 7,
    // which leaves row 8 free for the remarks caption.
    const char *left[] = {"Address1", "Address2", "City", "County", "PostalCode", "Country"};
    for (int i = 0; i < 6; ++i)
        d.add(value(leftX, y(i + 2), leftW, QString::fromLatin1(left[i])));

    const std::pair<const char *, const char *> middle[] = {{"Tel", "Tel"},
                                                            {"Fax", "Fax"},
                                                            {"Sales Person", "SalesPerson"},
                                                            {"Existing Client", "ExistingCustomer"},
                                                            {"Next Contact", "NextContact"},
                                                            {"Existing Product", "ExistingProduct"},
                                                            {"Category", "Category"}};
    // The bound repeats the number of pairs above and has to change with it. Seven pairs fill rows
    // 2 to 8, so the last one stands beside the remarks caption and just above the remarks text.
    for (int i = 0; i < 7; ++i) {
        d.add(caption(midCapX, y(i + 2), midCapW, QString::fromLatin1(middle[i].first)));
        d.add(value(midX, y(i + 2), midW, QString::fromLatin1(middle[i].second)));
    }

    const std::pair<const char *, const char *> right[] = {{"Source", "Source"},
                                                           {"Active Interest", "ActivelyLooking"},
                                                           {"Timescale", "Timescale"},
                                                           {"Value", "Value"},
                                                           {"Odds", "OrderOdds"}};
    // In each pair the first string is the printed caption and the second the field name; they may
    // differ, as with "Odds" and OrderOdds.
    for (int i = 0; i < 5; ++i) {
        d.add(caption(rightCapX, y(i + 2), rightCapW, QString::fromLatin1(right[i].first)));
        d.add(value(rightX, y(i + 2), rightW, QString::fromLatin1(right[i].second)));
    }

    d.add(ReportElement::label({leftX, y(8), leftW, Row}, QStringLiteral("Remarks")).bold());
    // The remarks take the last row and nearly the full width, so when the text grows there is no
    // other field of the block beneath it.
    d.add(value(leftX, y(9), Width - 2 * leftX, QStringLiteral("Remarks")).grow());

    SubDetail history;
    // The sub-detail finds its rows by this name, so it uses the source's own constant rather than
    // a second copy of the string.
    history.source = QString::fromLatin1(TableReportSource::HistoryName);
    history.header = ReportBand(BandType::GroupHeader, 6);
    history.header->keepWithNext = true;
    history.header->ruleBelow = {0.2, Navy};
    history.header->add(
        ReportElement::label({leftX, 1, 100, Row}, QStringLiteral("Contact Dates and Comments"))
            .bold()
            .color(Navy));
    history.detail = ReportBand(BandType::SubDetail, Row + 0.5);
    history.detail.add(value(leftX, 0.25, 18, QStringLiteral("ContactDate")));
    // The comment starts 20 mm right of the date, which is 18 mm wide, and runs to the right edge
    // of the body: 184.6 - 1 - 20 = 163.6 mm.
    history.detail.add(
        value(leftX + 20, 0.25, Width - leftX - 20, QStringLiteral("Remarks")).grow());
    history.footer = ReportBand(BandType::GroupFooter, 4);
    history.footer->ruleAbove = {2 * ReportStyle::PixelMm, Navy};
    // The sub-detail is moved into the definition, so its bands must be complete by this point.
    m_def.subDetails.push_back(std::move(history));

    m_def.pageFooter = ReportBand(BandType::PageFooter, 6);
    m_def.pageFooter->add(
        ReportElement::systemData({0, 2, 60, Row}, SystemData::PageNumber, QStringLiteral("Page "))
            .size(8));
    m_def.pageFooter->add(
        ReportElement::systemData({Width - 60, 2, 60, Row}, SystemData::PrintDateTime)
            .size(8)
            .align(Qt::AlignRight | Qt::AlignTop));
}
