#pragma once

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class ReportDataSource;

// All lengths of a report definition are millimetres; type sizes are points.

struct PageSetup {
    QSizeF sizeMm{210.0, 297.0}; // A4 portrait
    QMarginsF marginsMm{12.7, 12.7, 12.7, 12.7};
    int columns = 1;            // detail bands side by side, filled across then down
    double columnSpaceMm = 0.0; // gap between two columns
};

// A horizontal rule across a band; a width of 0 means none.
struct ReportRule {
    double widthMm = 0.0;
    QColor color = Qt::black;
    bool on() const { return widthMm > 0.0; }
};

// Type face of a text element; an empty family or a size of 0 takes the report's base type.
struct TextStyle {
    QString family;
    double pointSize = 0.0;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
};

enum class SystemData { PageNumber, PageCount, PrintDate, PrintTime, PrintDateTime };
enum class Aggregate { Sum, Count };

struct ReportElement {
    enum class Kind {
        Label,     // fixed text
        Field,     // a field of the band's data source, in its display form
        Computed,  // text computed from the current record
        System,    // page number, page count, date and time of printing
        Aggregate, // sum of a field or count of rows, over the band's level
        Line       // a horizontal line along the top of rectMm, rectMm.height() thick
    };

    Kind kind = Kind::Label;
    QRectF rectMm;  // within the band: x from the band's left, y from its top
    QString text;   // Label: the text; Field and Aggregate Sum: the field name
    QString prefix; // printed before a System or Aggregate value ("Page ")
    SystemData system = SystemData::PageNumber;
    Aggregate aggregate = Aggregate::Sum;
    std::function<QString(const ReportDataSource &)> compute; // Computed
    std::function<QString(const QVariant &)> format; // display form of a Field or Aggregate value
    TextStyle style;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    bool stretch = false; // grows downwards to show all of its text, wrapped; implies wordWrap

    // The style index the layout assigns; not part of the definition.
    int styleId = -1;

    static ReportElement label(const QRectF &rectMm, const QString &text);
    static ReportElement field(const QRectF &rectMm, const QString &field);
    static ReportElement computed(const QRectF &rectMm,
                                  std::function<QString(const ReportDataSource &)> fn);
    static ReportElement systemData(const QRectF &rectMm, SystemData what,
                                    const QString &prefix = QString());
    static ReportElement sum(const QRectF &rectMm, const QString &field);
    static ReportElement count(const QRectF &rectMm);
    static ReportElement line(double xMm, double yMm, double widthMm, double thicknessMm,
                              const QColor &color = Qt::black);

    ReportElement &bold(bool on = true);
    ReportElement &size(double points);
    ReportElement &font(const QString &family, double points);
    ReportElement &color(const QColor &c);
    ReportElement &align(Qt::Alignment a);
    ReportElement &wrap();
    ReportElement &grow();
    ReportElement &formatted(std::function<QString(const QVariant &)> fn);
};

enum class BandType {
    Title,
    ColumnHeader,
    Detail,
    GroupHeader,
    SubDetail,
    GroupFooter,
    Child,
    Summary,
    PageFooter
};

struct ReportBand {
    BandType type = BandType::Detail;
    double heightMm = 5.0;
    std::vector<ReportElement> elements;
    // The band goes on the same page (and column) as the band printed after it.
    bool keepWithNext = false;
    ReportRule ruleAbove;
    ReportRule ruleBelow; // drawn at the band's foot after it has grown
    // Printed right after this band, every time it prints.
    std::vector<ReportBand> children;
    // Called before each print with the band's data and a copy of its elements, which it may
    // move, resize or empty; returning false skips this print of the band.
    std::function<bool(const ReportDataSource &, std::vector<ReportElement> &)> beforePrint;

    ReportBand() = default;
    ReportBand(BandType t, double height)
        : type(t)
        , heightMm(height) {}
    ReportBand &add(ReportElement element) {
        elements.push_back(std::move(element));
        return *this;
    }
};

// Rows of a child source printed after each master record, between an optional header and
// footer.
struct SubDetail {
    QString source; // name passed to ReportDataSource::childSource
    std::optional<ReportBand> header;
    ReportBand detail{BandType::SubDetail, 5.0};
    std::optional<ReportBand> footer;
    // Header and footer print only for a master record that has rows, unless this is set.
    bool headerFooterWhenEmpty = false;
};

struct ReportDefinition {
    QString title; // document title of PDF and HTML output
    PageSetup page;
    QString fontFamily = QStringLiteral("Arial");
    double fontPointSize = 10.0;

    std::optional<ReportBand> titleBand;    // once, at the top of the first page
    std::optional<ReportBand> columnHeader; // at the top of every page, below the title
    ReportBand detail{BandType::Detail, 5.0};
    std::vector<SubDetail> subDetails;
    std::optional<ReportBand> summary;    // once, after the last record
    std::optional<ReportBand> pageFooter; // at the foot of every page
};
