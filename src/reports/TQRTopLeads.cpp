#include "reports/TQRTopLeads.h"

#include "reports/ReportStyle.h"

#include <cmath>

using ReportStyle::Navy;

namespace {

constexpr double BodyWidth = ReportStyle::A4BodyWidthMm;

// Positions and widths are in millimetres from the left of the body. Changing an entry moves the
// heading and its values together.
struct Column {
    const char *caption;
    const char *field;
    double x, width;
    bool right;
};

// Company, the widest, takes what the others leave.
constexpr Column Columns[] = {{"%", "OrderOdds", 0, 9, true},
                              {"Value", "Value", 10, 30, true},
                              {"Source", "Source", 43, 28, false},
                              {"TimeScale", "Timescale", 73, 18, false},
                              {"Sales Person", "SalesPerson", 93, 28, false},
                              {"Company", "Company", 123, BodyWidth - 123, false}};

// Headings and values both take their alignment from here, so a right-aligned number stands under
// a right-aligned caption.
Qt::Alignment alignOf(const Column &c) {
    return (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

} // namespace

// When the criteria are switched off the line is empty. When they are on, an empty filter text
// still leaves the prefix.
QString TQRTopLeads::selectionLine(bool showSelectionCriteria, const QString &presetFilterText) {
    if (!showSelectionCriteria)
        return QString();
    return QStringLiteral("Selection Criteria: ") + presetFilterText;
}

TQRTopLeads::TQRTopLeads(TDMData &dm, Clock &clock, bool showSelectionCriteria,
                         const QString &presetFilterText, const QString &currencySymbol)
    : TableReport(dm, clock, false, currencySymbol)
    , m_selection(selectionLine(showSelectionCriteria, presetFilterText)) {
    m_def.title = QStringLiteral("Prospects");
    m_def.fontFamily = QStringLiteral("Arial");
    m_def.fontPointSize = 10;

    m_def.titleBand = ReportBand(BandType::Title, 18);
    m_def.titleBand->add(ReportElement::label({0, 1, BodyWidth, 9}, QStringLiteral("Prospects"))
                             .size(18)
                             .bold()
                             .color(Navy)
                             .align(Qt::AlignHCenter | Qt::AlignTop));
    m_def.titleBand->add(ReportElement::label({0, 11, BodyWidth, 5}, m_selection).size(10).grow());

    m_def.columnHeader = ReportBand(BandType::ColumnHeader, 6);
    m_def.columnHeader->ruleAbove = {0.3, Qt::black};
    m_def.columnHeader->ruleBelow = {0.3, Qt::black};
    for (const Column &c : Columns)
        m_def.columnHeader->add(
            ReportElement::label({c.x, 1.5, c.width, 4}, QString::fromLatin1(c.caption))
                .font(QStringLiteral("Arial"), 9)
                .bold()
                .color(Navy)
                .align(alignOf(c)));

    m_def.detail = ReportBand(BandType::Detail, 5);
    for (const Column &c : Columns)
        m_def.detail.add(
            ReportElement::field({c.x, 0.5, c.width, 4.5}, QString::fromLatin1(c.field))
                .align(alignOf(c)));

    // The engine sums the whole cents of `Value`; exact in a double up to 2^53 cents.
    const QString symbol = currencySymbol;
    m_def.summary = ReportBand(BandType::Summary, 8);
    m_def.summary->ruleAbove = {0.3, Qt::black};
    m_def.summary->ruleBelow = {0.3, Qt::black};
    const Column &value = Columns[1];
    m_def.summary->add(
        ReportElement::sum({0, 1.5, value.x + value.width, 5}, QStringLiteral("Value"))
            .bold()
            .align(Qt::AlignRight | Qt::AlignTop)
            .formatted([symbol](const QVariant &sum) {
                return CurrencyForm::format(std::llround(sum.toDouble()), symbol);
            }));

    m_def.pageFooter = ReportBand(BandType::PageFooter, 7);
    m_def.pageFooter->add(
        ReportElement::systemData({0, 2, 60, 5}, SystemData::PageNumber, QStringLiteral("Page "))
            .size(10));
}
