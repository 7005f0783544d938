#pragma once

#include "reports/ReportDefinition.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <vector>

class ReportDataSource;

// One thing drawn on a laid-out page. Coordinates are dots (1/1200 inch) from the paper's
// top left corner, so fonts get whole pixel sizes and the page renders to any device by scaling.
struct PageItem {
    enum class Kind : quint8 { Text, Line, PageNumber, PageCount };
    Kind kind = Kind::Text;
    quint16 style = 0;
    int flags = 0; // Qt::AlignmentFlag | Qt::TextWordWrap
    QRectF rect;
    QString text; // Text: the text; PageNumber and PageCount: the prefix
};

// The values of one detail or sub-detail band as printed, for the text exports.
struct ExportRow {
    int level = 0; // 0 the master detail band, k the k-th sub-detail
    QStringList values;
};

struct ReportPage {
    std::vector<PageItem> items;
    std::vector<ExportRow> rows;
};

struct ItemStyle {
    QFont font; // pixel size in dots
    QColor color;
};

// Lays a report definition out over a data source into pages. Runs incrementally: each call
// of layoutMore adds some pages, so a preview can show the first page at once and lay out the
// rest between user-interface events.
class ReportLayout final {
    Q_DISABLE_COPY_MOVE(ReportLayout)
public:
    static constexpr double DotsPerInch = 1200.0;
    static constexpr double dotsFromMm(double mm) { return mm * DotsPerInch / 25.4; }

    ReportLayout(ReportDefinition definition, ReportDataSource &data, QDateTime printedAt);
    ~ReportLayout();

    // Lays out until at least `pages` more pages are complete or the report has ended.
    // Returns isComplete().
    bool layoutMore(int pages);
    void layoutAll();
    bool isComplete() const { return m_phase == Phase::Done; }

    // Complete pages so far; the final count once isComplete().
    int pageCount() const { return int(m_pages.size()); }
    const ReportPage &page(int index) const { return m_pages.at(size_t(index)); }
    // Master records laid out so far, and the data source's count hint (-1: unknown).
    qint64 recordsDone() const { return m_recordsDone; }
    qint64 recordCountHint() const { return m_countHint; }

    const ReportDefinition &definition() const { return m_def; }
    QSizeF pageSizeDots() const;
    const ItemStyle &style(int index) const { return m_styles.at(size_t(index)); }
    QDateTime printedAt() const { return m_printedAt; }

    // Text of a page-number or page-count item on page `pageIndex`.
    QString systemText(const PageItem &item, int pageIndex) const;

private:
    enum class Phase { NotStarted, Rows, Done };

    struct Accumulator {
        qint64 count = 0;
        QHash<QString, double> sums;
        QHash<QString, bool> fractional;
        void reset();
    };

    struct BandInstance {
        std::vector<PageItem> items;
        double height = 0.0;
        bool startsCell = false; // a master detail band: begins a new label cell
        bool keepWithNext = false;
        bool hasRow = false;
        ExportRow row;
    };

    void assignStyles(ReportBand &band);
    int styleFor(const TextStyle &style);
    void step();
    void collect(const ReportBand &band, const ReportDataSource &data, const Accumulator &acc,
                 int level, double width, std::vector<BandInstance> &out) const;
    void printBand(const ReportBand &band, const ReportDataSource &data, const Accumulator &acc,
                   int level, bool startsCell);
    BandInstance build(const ReportBand &band, const std::vector<ReportElement> &elements,
                       const ReportDataSource &data, const Accumulator &acc, int level,
                       double width) const;
    QString elementText(const ReportElement &e, const ReportDataSource &data,
                        const Accumulator &acc) const;
    void accumulate(Accumulator &acc, const QStringList &fields, const ReportDataSource &data);
    void queue(BandInstance instance);
    void flush();
    void newCell();
    void put(BandInstance &instance, bool fullWidth);
    bool split(BandInstance &instance, double room, BandInstance &rest) const;
    bool splitText(const PageItem &item, double room, QString &head, QString &tail) const;
    void emitAt(BandInstance &instance, double x, double limit);
    void placeFullWidth(const ReportBand &band);
    void startPage();
    void finishPage();
    void finish();

    ReportDefinition m_def;
    ReportDataSource &m_data;
    QDateTime m_printedAt;
    Phase m_phase = Phase::NotStarted;
    bool m_stepping = false;
    struct Reentry {
        explicit Reentry(bool &flag)
            : m_flag(flag) {
            m_flag = true;
        }
        ~Reentry() { m_flag = false; }
        bool &m_flag;
    };

    std::vector<ItemStyle> m_styles;
    std::vector<QFontMetricsF> m_metrics;
    QHash<QString, int> m_styleIndex;
    QHash<QRgb, int> m_ruleStyles;
    QStringList m_masterSumFields;
    std::vector<QStringList> m_subSumFields;

    std::vector<ReportPage> m_pages;
    ReportPage m_current;
    bool m_pageOpen = false;
    bool m_titleDone = false;
    std::vector<BandInstance> m_pending;
    Accumulator m_masterAcc;
    std::vector<Accumulator> m_subAcc;
    qint64 m_recordsDone = 0;
    qint64 m_countHint = -1;

    // Page geometry, dots.
    double m_left = 0, m_bodyWidth = 0, m_colWidth = 0, m_colSpace = 0;
    double m_pageTop = 0, m_bodyTop = 0, m_bodyBottom = 0, m_footerTop = 0;
    int m_columns = 1;
    // Flow position: the current row of cells, the column in it, and y inside the cell.
    double m_rowTop = 0, m_rowBottom = 0, m_y = 0;
    int m_col = 0;
    bool m_rowHasCell = false;
};
