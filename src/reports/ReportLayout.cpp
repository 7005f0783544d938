/*
 * Walks a data source once and turns the report definition into pages of positioned items in dots,
 * together with text rows for export. After the first step, which opens a page, a step handles one
 * master record: collect builds its bands, queue holds those tied by keepWithNext, and flush and
 * put choose the page and split what is too tall. emitAt then adds to m_current, which finishPage
 * moves to m_pages. The placing methods share one cursor, m_y with m_col, m_rowTop and
 * m_rowBottom, so a page must be started before a band is placed.
 */
#include "reports/ReportLayout.h"

#include "common/DateFormats.h"
#include "reports/ReportDataSource.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

QRectF dotsFromMm(const QRectF &mm) {
    return QRectF(ReportLayout::dotsFromMm(mm.x()), ReportLayout::dotsFromMm(mm.y()),
                  ReportLayout::dotsFromMm(mm.width()), ReportLayout::dotsFromMm(mm.height()));
}

// Room for rounding when bands of millimetre heights exactly fill a page.
constexpr double kSlack = 0.01;

// Bands of these two types supply the export rows; headers, footers, the title and the summary
// appear on the pages alone.
bool isRowBand(BandType type) {
    return type == BandType::Detail || type == BandType::SubDetail;
}

// Each field is listed once, because accumulate adds a value for every entry and a duplicate would
// double the sum.
void collectSumFields(const ReportBand &band, QStringList &fields) {
    for (const ReportElement &e : band.elements) {
        if (e.kind == ReportElement::Kind::Aggregate && e.aggregate == Aggregate::Sum &&
            !fields.contains(e.text))
            fields.append(e.text);
    }
    for (const ReportBand &child : band.children)
        collectSumFields(child, fields);
}

} // namespace

void ReportLayout::Accumulator::reset() {
    count = 0;
    sums.clear();
    fractional.clear();
}

// Fixes the page geometry and prepares styles and sum fields before a record is read. For A4 with
// 12.7 mm margins the body is 210 - 25.4 = 184.6 mm wide; two columns with a 5 mm gap get (184.6 -
// 5) / 2 = 89.8 mm each.
ReportLayout::ReportLayout(ReportDefinition definition, ReportDataSource &data, QDateTime printedAt)
    : m_def(std::move(definition))
    , m_data(data)
    , m_printedAt(std::move(printedAt)) {
    const PageSetup &page = m_def.page;
    m_columns = std::max(1, page.columns);
    m_left = dotsFromMm(page.marginsMm.left());
    m_bodyWidth = dotsFromMm(page.sizeMm.width() - page.marginsMm.left() - page.marginsMm.right());
    m_colSpace = dotsFromMm(std::max(0.0, page.columnSpaceMm));
    m_colWidth = std::max(0.0, (m_bodyWidth - (m_columns - 1) * m_colSpace) / m_columns);
    m_pageTop = dotsFromMm(page.marginsMm.top());
    m_footerTop = dotsFromMm(page.sizeMm.height() - page.marginsMm.bottom());
    // The footer takes its room from above the bottom margin, so the body ends where the footer
    // starts.
    if (m_def.pageFooter)
        m_footerTop -= dotsFromMm(m_def.pageFooter->heightMm);
    m_bodyBottom = m_footerTop;

    // These bands share one set of totals with the detail band. Sums are gathered just for fields
    // named here, so a Sum element that beforePrint adds for another field shows 0.
    for (auto *band : {&m_def.titleBand, &m_def.columnHeader, &m_def.summary, &m_def.pageFooter}) {
        if (*band) {
            assignStyles(**band);
            collectSumFields(**band, m_masterSumFields);
        }
    }
    assignStyles(m_def.detail);
    collectSumFields(m_def.detail, m_masterSumFields);
    // Each sub-detail has its own field list and accumulator, matched by index with
    // m_def.subDetails.
    for (SubDetail &sub : m_def.subDetails) {
        QStringList fields;
        for (auto *band : {&sub.header, &sub.footer}) {
            if (*band) {
                assignStyles(**band);
                collectSumFields(**band, fields);
            }
        }
        assignStyles(sub.detail);
        collectSumFields(sub.detail, fields);
        m_subSumFields.push_back(fields);
    }
    m_subAcc.resize(m_def.subDetails.size());
}

ReportLayout::~ReportLayout() = default;

// The index is stored in the definition itself, so the copies given to beforePrint carry it along.
// Rule colours are registered here too, because build is const and can just look them up.
void ReportLayout::assignStyles(ReportBand &band) {
    for (ReportElement &e : band.elements)
        e.styleId = styleFor(e.style);
    for (const ReportRule *rule : {&band.ruleAbove, &band.ruleBelow}) {
        if (rule->on()) {
            TextStyle style;
            style.color = rule->color;
            m_ruleStyles.insert(rule->color.rgba(), styleFor(style));
        }
    }
    for (ReportBand &child : band.children)
        assignStyles(child);
}

// Returns the index of an equal style or adds a new one. The base family and size are filled in
// before the key is made, so an element that names them and one that leaves them empty share an
// entry. Colour is part of the key: the same font in two colours gives two styles.
int ReportLayout::styleFor(const TextStyle &style) {
    const QString family = style.family.isEmpty() ? m_def.fontFamily : style.family;
    const double points = style.pointSize > 0 ? style.pointSize : m_def.fontPointSize;
    const QString key = family + QLatin1Char('|') + QString::number(points) + QLatin1Char('|') +
                        QString::number(int(style.bold)) + QString::number(int(style.italic)) +
                        QLatin1Char('|') + style.color.name(QColor::HexArgb);
    const auto it = m_styleIndex.constFind(key);
    if (it != m_styleIndex.constEnd())
        return *it;
    QFont font(family);
    // A point is 1/72 inch, so the size is converted to whole dots, at least 1. A pixel size keeps
    // the font in the same unit as the rectangles.
    font.setPixelSize(std::max(1, int(std::lround(points * DotsPerInch / 72.0))));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    // m_styles and m_metrics grow together, since one index addresses both.
    m_styles.push_back({font, style.color});
    m_metrics.emplace_back(font);
    const int index = int(m_styles.size()) - 1;
    m_styleIndex.insert(key, index);
    return index;
}

QSizeF ReportLayout::pageSizeDots() const {
    return QSizeF(dotsFromMm(m_def.page.sizeMm.width()), dotsFromMm(m_def.page.sizeMm.height()));
}

// pageIndex counts from 0. The page count prints as "?" until the layout is complete, because the
// total is not known earlier.
QString ReportLayout::systemText(const PageItem &item, int pageIndex) const {
    if (item.kind == PageItem::Kind::PageNumber)
        return item.text + QString::number(pageIndex + 1);
    if (item.kind == PageItem::Kind::PageCount)
        return item.text + (isComplete() ? QString::number(pageCount()) : QStringLiteral("?"));
    return item.text;
}

bool ReportLayout::layoutMore(int pages) {
    // A band hook that lets pending events run (a record stamped through the data module)
    // must not start a second walk of the data from inside the first.
    if (m_stepping)
        return isComplete();
    const Reentry guard(m_stepping);
    // Zero or a negative number asks for one page. The target can be passed, since a single step
    // may finish several pages when a record is long.
    const int target = pageCount() + std::max(1, pages);
    while (m_phase != Phase::Done && pageCount() < target)
        step();
    return isComplete();
}

// A call made from inside a running step returns at once, so the report may still be incomplete
// afterwards.
void ReportLayout::layoutAll() {
    if (m_stepping)
        return;
    const Reentry guard(m_stepping);
    while (m_phase != Phase::Done)
        step();
}

void ReportLayout::step() {
    if (m_phase == Phase::NotStarted) {
        // The source is placed on its first record before the page opens, because the title and
        // column header may show its fields. With no records, the next step goes straight to
        // finish, and title, header, summary and footer still print.
        m_data.first();
        m_countHint = m_data.recordCountHint();
        m_phase = Phase::Rows;
        startPage();
        return;
    }
    if (m_data.eof()) {
        finish();
        return;
    }
    // Counting comes before printing, so a Count in the detail band is a running number that
    // starts at 1.
    accumulate(m_masterAcc, m_masterSumFields, m_data);
    printBand(m_def.detail, m_data, m_masterAcc, 0, true);
    for (size_t i = 0; i < m_def.subDetails.size(); ++i) {
        const SubDetail &sub = m_def.subDetails[i];
        ReportDataSource *child = m_data.childSource(sub.source);
        if (child)
            child->first();
        // Taken before the loop, which runs the child to its end; the footer below still has to
        // know whether there were rows.
        const bool any = child && !child->eof();
        Accumulator &acc = m_subAcc[i];
        // Totals start again for each master record. The header is printed before any row is
        // added, so its aggregates show 0, while the footer has the full totals.
        acc.reset();
        const int level = int(i) + 1;
        // Without a child source, a header or footer that prints when empty reads its fields from
        // the master record.
        if (sub.header && (any || sub.headerFooterWhenEmpty))
            printBand(*sub.header, child ? *child : m_data, acc, level, false);
        while (child && !child->eof()) {
            accumulate(acc, m_subSumFields[i], *child);
            printBand(sub.detail, *child, acc, level, false);
            child->next();
        }
        if (sub.footer && (any || sub.headerFooterWhenEmpty))
            printBand(*sub.footer, child ? *child : m_data, acc, level, false);
    }
    m_data.next();
    ++m_recordsDone;
}

// The count includes every row, but null and non-numeric values add nothing to a sum.
void ReportLayout::accumulate(Accumulator &acc, const QStringList &fields,
                              const ReportDataSource &data) {
    ++acc.count;
    for (const QString &field : fields) {
        const QVariant v = data.value(field);
        if (!v.isValid() || v.isNull())
            continue;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            continue;
        acc.sums[field] += d;
        // One fractional value is enough to give the sum two decimals from then on: 1.5 + 2.5
        // prints as 4.00, and 1 + 3 as 4.
        if (d != std::floor(d))
            acc.fractional[field] = true;
    }
}

// Builds the band and then its children, depth first. A false from beforePrint drops the children
// too. The hook works on a copy, so what it moves or empties does not carry over to the next
// print.
void ReportLayout::collect(const ReportBand &band, const ReportDataSource &data,
                           const Accumulator &acc, int level, double width,
                           std::vector<BandInstance> &out) const {
    if (band.beforePrint) {
        std::vector<ReportElement> elements = band.elements;
        if (!band.beforePrint(data, elements))
            return;
        out.push_back(build(band, elements, data, acc, level, width));
    } else {
        out.push_back(build(band, band.elements, data, acc, level, width));
    }
    for (const ReportBand &child : band.children)
        collect(child, data, acc, level, width, out);
}

// The instances are complete before they are queued, so the source can move to its next record
// while a group still waits. Just the first instance may open a cell; children stay below it in
// the same column.
void ReportLayout::printBand(const ReportBand &band, const ReportDataSource &data,
                             const Accumulator &acc, int level, bool startsCell) {
    std::vector<BandInstance> instances;
    collect(band, data, acc, level, m_colWidth, instances);
    for (size_t i = 0; i < instances.size(); ++i) {
        instances[i].startsCell = startsCell && i == 0;
        queue(std::move(instances[i]));
    }
}

QString ReportLayout::elementText(const ReportElement &e, const ReportDataSource &data,
                                  const Accumulator &acc) const {
    using Kind = ReportElement::Kind;
    switch (e.kind) {
    case Kind::Label:
        return e.text;
    case Kind::Field:
        return e.format ? e.format(data.value(e.text)) : data.displayText(e.text);
    case Kind::Computed:
        return e.compute ? e.compute(data) : QString();
    case Kind::System:
        switch (e.system) {
        case SystemData::PrintDate:
            return e.prefix + DateFormats::formatShortDate(m_printedAt.date());
        case SystemData::PrintTime:
            return e.prefix + DateFormats::formatLongTime(m_printedAt.time());
        case SystemData::PrintDateTime:
            return e.prefix + DateFormats::formatDateTime(m_printedAt);
        case SystemData::PageNumber:
        case SystemData::PageCount:
            return e.prefix; // resolved when the page is drawn
        }
        return QString();
    case Kind::Aggregate: {
        QVariant value;
        if (e.aggregate == Aggregate::Count)
            value = acc.count;
        else
            value = acc.sums.value(e.text, 0.0);
        if (e.format)
            return e.prefix + e.format(value);
        if (e.aggregate == Aggregate::Count)
            return e.prefix + QString::number(acc.count);
        const double sum = value.toDouble();
        if (acc.fractional.value(e.text, false))
            return e.prefix + QString::number(sum, 'f', 2);
        return e.prefix + QString::number(sum, 'f', 0);
    }
    case Kind::Line:
        break;
    }
    return QString();
}

// Works in band coordinates, with x from the band's left and y from its top; emitAt adds the page
// position later.
ReportLayout::BandInstance ReportLayout::build(const ReportBand &band,
                                               const std::vector<ReportElement> &elements,
                                               const ReportDataSource &data, const Accumulator &acc,
                                               int level, double width) const {
    using Kind = ReportElement::Kind;
    BandInstance inst;
    // A rule needs room even in an otherwise empty strip.
    inst.height =
        dotsFromMm(std::max({band.heightMm, band.ruleAbove.on() ? band.ruleAbove.widthMm : 0.0,
                             band.ruleBelow.on() ? band.ruleBelow.widthMm : 0.0}));
    inst.keepWithNext = band.keepWithNext;
    inst.hasRow = isRowBand(band.type);
    inst.row.level = level;
    inst.items.reserve(elements.size() + 2);

    struct Value {
        double y, x;
        QString text;
    };
    std::vector<Value> values;
    struct Growth {
        size_t item;
        double oldBottom, by;
    };
    std::vector<Growth> growths;

    for (const ReportElement &e : elements) {
        PageItem item;
        // The global overload converts a rectangle; unqualified, the name would find the class
        // member, which takes one length.
        item.rect = ::dotsFromMm(e.rectMm);
        // An element added by beforePrint has styleId -1. It is drawn with style 0 and does not
        // stretch, since there is no index for its metrics.
        item.style = quint16(std::max(0, e.styleId));
        if (e.kind == Kind::Line) {
            item.kind = PageItem::Kind::Line;
            inst.items.push_back(std::move(item));
            continue;
        }
        item.text = elementText(e, data, acc);
        if (e.kind == Kind::System && e.system == SystemData::PageNumber)
            item.kind = PageItem::Kind::PageNumber;
        else if (e.kind == Kind::System && e.system == SystemData::PageCount)
            item.kind = PageItem::Kind::PageCount;
        item.flags = int(e.alignment) | ((e.wordWrap || e.stretch) ? int(Qt::TextWordWrap) : 0);
        if (e.stretch && !item.text.isEmpty() && e.styleId >= 0) {
            // The height of 1e7 leaves the text practically unbounded, so the width alone decides
            // where it wraps.
            const QRectF need = m_metrics[size_t(e.styleId)].boundingRect(
                QRectF(0, 0, item.rect.width(), 1e7), item.flags, item.text);
            if (need.height() > item.rect.height()) {
                growths.push_back(
                    {inst.items.size(), item.rect.bottom(), need.height() - item.rect.height()});
                item.rect.setHeight(need.height());
            }
        }
        // An empty text is still added, which keeps later values in their columns as long as the
        // element itself is present.
        if (inst.hasRow &&
            (e.kind == Kind::Field || e.kind == Kind::Computed || e.kind == Kind::Aggregate))
            values.push_back({e.rectMm.y(), e.rectMm.x(), item.text});
        inst.items.push_back(std::move(item));
    }

    // A grown element pushes down what lies below it, and the band grows by as much, keeping
    // the space the band had below its elements.
    double grownBy = 0.0;
    // The largest growth counts, not the sum: two elements side by side that grow by 10 and 30
    // dots need 30 more.
    for (const Growth &g : growths)
        grownBy = std::max(grownBy, g.by);
    if (grownBy > 0.0) {
        for (size_t i = 0; i < inst.items.size(); ++i) {
            double shift = 0.0;
            for (const Growth &g : growths) {
                // The half dot allows for rounding where one element ends exactly where the next
                // begins. An element beside the grown one starts above its old bottom and stays in
                // place.
                if (g.item != i && g.oldBottom <= inst.items[i].rect.top() + 0.5)
                    shift = std::max(shift, g.by);
            }
            inst.items[i].rect.translate(0, shift);
        }
        inst.height += grownBy;
    }

    auto rule = [&](const ReportRule &r, double y) {
        if (!r.on())
            return;
        PageItem item;
        item.kind = PageItem::Kind::Line;
        const double thick = dotsFromMm(r.widthMm);
        item.rect = QRectF(0, y, width, thick);
        item.style = quint16(m_ruleStyles.value(r.color.rgba(), 0));
        inst.items.push_back(std::move(item));
    };
    // Rules are added after the shifting, so the upper one keeps the top edge and the lower one
    // lies inside the foot of the grown band.
    rule(band.ruleAbove, 0.0);
    if (band.ruleBelow.on())
        rule(band.ruleBelow, inst.height - dotsFromMm(band.ruleBelow.widthMm));

    if (inst.hasRow) {
        // Export columns follow reading order, top to bottom and then left to right. The y values
        // are compared exactly: an element at y 0, x 50 comes before one at y 0.1, x 10.
        std::stable_sort(values.begin(), values.end(), [](const Value &a, const Value &b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        for (Value &v : values)
            inst.row.values.append(std::move(v.text));
    }
    return inst;
}

// Collects a group until a band without keepWithNext closes it. A band that starts a cell closes
// the group before it, so keepWithNext does not tie one master record to the next.
void ReportLayout::queue(BandInstance instance) {
    if (instance.startsCell && !m_pending.empty())
        flush();
    m_pending.push_back(std::move(instance));
    if (!m_pending.back().keepWithNext)
        flush();
}

void ReportLayout::flush() {
    if (m_pending.empty())
        return;
    double total = 0.0;
    for (const BandInstance &inst : m_pending)
        total += inst.height;
    const bool startsCell = m_pending.front().startsCell;
    // The new cell is opened first, since it sets the m_y that the fit is tested against.
    if (startsCell)
        newCell();
    // With a body from 100 to 1000 and m_y at 950, a group of 80 would end at 1030 and moves on. A
    // group of 950 exceeds the 900 of an empty page, so it starts here.
    if (m_y + total > m_bodyBottom + kSlack && m_y > m_bodyTop &&
        total <= m_bodyBottom - m_bodyTop + kSlack) {
        // The group does not fit below what is on this page: all of it moves to the next.
        // (A group taller than a page starts here and continues.)
        finishPage();
        startPage();
        if (startsCell)
            newCell();
        else
            m_rowHasCell = true;
    }
    for (BandInstance &inst : m_pending)
        put(inst, false);
    m_pending.clear();
}

// Fills the row across, then starts a new one below its tallest cell: if two cells end at 300 and
// 340, the next row begins at 340.
void ReportLayout::newCell() {
    if (m_rowHasCell && m_col + 1 < m_columns) {
        ++m_col;
    } else {
        m_rowTop = m_rowBottom;
        m_col = 0;
    }
    m_y = m_rowTop;
    m_rowHasCell = true;
}

// Places one band, turning pages as needed. Each pass places the band, turns the page or leaves a
// shorter rest, and x is worked out again because a new page goes back to column 0.
void ReportLayout::put(BandInstance &inst, bool fullWidth) {
    auto nextPage = [&] {
        finishPage();
        startPage();
        m_rowHasCell = !fullWidth;
    };
    for (;;) {
        const double x = fullWidth ? m_left : m_left + m_col * (m_colWidth + m_colSpace);
        const double room = m_bodyBottom - m_y;
        if (inst.height <= room + kSlack) {
            emitAt(inst, x, m_bodyBottom);
            return;
        }
        // Nothing stands below the column header yet, so another page would offer no more room;
        // without this test the loop could turn pages forever.
        const bool fresh = m_y <= m_bodyTop + kSlack;
        if (!fresh && inst.height <= m_bodyBottom - m_bodyTop + kSlack) {
            nextPage(); // the band moves whole
            continue;
        }
        // Taller than a page: what fits goes here, the rest continues on the next page.
        BandInstance rest;
        if (!split(inst, room, rest)) {
            if (!fresh) {
                nextPage();
                continue;
            }
            emitAt(inst, x, m_bodyBottom); // nothing of it can be divided: cut at the foot
            return;
        }
        emitAt(inst, x, m_bodyBottom);
        nextPage();
        inst = std::move(rest);
    }
}

bool ReportLayout::splitText(const PageItem &item, double room, QString &head,
                             QString &tail) const {
    // The lines as drawText will break them.
    QString text = item.text;
    // QTextLayout does not break at a newline but does at a line separator. One character replaces
    // one, so the line starts remain valid positions in item.text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout lines(text, m_styles[item.style].font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    lines.setTextOption(option);
    std::vector<int> starts;
    lines.beginLayout();
    for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
        line.setLineWidth(item.rect.width());
        starts.push_back(line.textStart());
    }
    lines.endLayout();
    const QFontMetricsF &metrics = m_metrics[item.style];
    size_t fit = 0;
    for (size_t k = 1; k < starts.size(); ++k) {
        const QString part = item.text.left(starts[k]);
        if (metrics.boundingRect(QRectF(0, 0, item.rect.width(), 1e7), item.flags, part).height() >
            room + kSlack)
            break;
        fit = k;
    }
    if (fit == 0)
        return false;
    head = item.text.left(starts[fit]);
    tail = item.text.mid(starts[fit]);
    // White space at the break is dropped, as a trailing newline would add an empty line to head.
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return true;
}

// On success inst keeps what lies above the cut and rest receives the remainder, with its top at
// 0. On failure neither is changed, so put can still move or cut the whole band.
bool ReportLayout::split(BandInstance &inst, double room, BandInstance &rest) const {
    auto straddles = [](const PageItem &item, double cut) {
        return item.rect.top() < cut - kSlack && item.rect.bottom() > cut + kSlack;
    };
    auto divisible = [](const PageItem &item) {
        return item.kind == PageItem::Kind::Text && (item.flags & Qt::TextWordWrap);
    };
    // Find the cut: above any element that cannot be divided, at a line end of those that can.
    double cut = room;
    // Raising the cut can make it cross another element, hence the repeated passes. A label from
    // 90 to 110 lifts a cut at 100 to 90; a wrapped text from 50 to 95 is then crossed and may
    // lift it again to a line end.
    for (int pass = 0; pass < 8; ++pass) {
        double lower = cut;
        for (const PageItem &item : inst.items) {
            if (!straddles(item, cut))
                continue;
            QString head, tail;
            if (divisible(item) && splitText(item, cut - item.rect.top(), head, tail)) {
                const double headHeight =
                    m_metrics[item.style]
                        .boundingRect(QRectF(0, 0, item.rect.width(), 1e7), item.flags, head)
                        .height();
                lower = std::min(lower, item.rect.top() + headHeight);
            } else {
                lower = std::min(lower, item.rect.top());
            }
        }
        if (lower >= cut - kSlack)
            break;
        cut = lower;
    }
    // The cut has reached the top of the band, so the first piece would be empty.
    if (cut <= kSlack)
        return false;

    std::vector<PageItem> kept;
    // The export row is not handed on, so it goes out once, with the first piece.
    rest = BandInstance();
    rest.keepWithNext = inst.keepWithNext;
    double restHeight = inst.height - cut;
    for (PageItem &item : inst.items) {
        if (item.rect.bottom() <= cut + kSlack) {
            kept.push_back(std::move(item));
            continue;
        }
        QString head, tail;
        if (straddles(item, cut) && divisible(item) &&
            splitText(item, cut - item.rect.top(), head, tail)) {
            // Copied before item is shortened, because the height of the second part is worked out
            // from the old bottom edge.
            PageItem second = item;
            second.text = tail;
            const double tailHeight =
                m_metrics[item.style]
                    .boundingRect(QRectF(0, 0, item.rect.width(), 1e7), item.flags, tail)
                    .height();
            second.rect = QRectF(item.rect.left(), 0, item.rect.width(),
                                 std::max(tailHeight, item.rect.bottom() - cut));
            // Wrapped again from its own start, the tail can need more than the height left over,
            // and the rest grows to hold it.
            restHeight = std::max(restHeight, second.rect.bottom());
            item.text = head;
            item.rect.setBottom(cut);
            kept.push_back(std::move(item));
            rest.items.push_back(std::move(second));
            continue;
        }
        // What lies below keeps its distance from the cut: with a cut at 80, an element at 120
        // starts at 40 in the rest.
        item.rect.moveTop(std::max(0.0, item.rect.top() - cut));
        restHeight = std::max(restHeight, item.rect.bottom());
        rest.items.push_back(std::move(item));
    }
    rest.height = restHeight;
    inst.items = std::move(kept);
    inst.height = cut;
    return true;
}

// Moves the items onto the current page, which uses up inst, and leaves m_y at the band's foot.
void ReportLayout::emitAt(BandInstance &inst, double x, double limit) {
    // A band taller than the room left is cut at the limit rather than drawn over the footer.
    const double bottom = std::min(m_y + inst.height, std::max(limit + kSlack, m_y));
    for (PageItem &item : inst.items) {
        item.rect.translate(x, m_y);
        if (item.rect.top() >= bottom && item.rect.height() > 0)
            continue;
        if (item.rect.bottom() > bottom)
            item.rect.setBottom(bottom);
        m_current.items.push_back(std::move(item));
    }
    if (inst.hasRow)
        m_current.rows.push_back(std::move(inst.row));
    m_y = bottom;
    m_rowBottom = std::max(m_rowBottom, m_y);
}

// Places a band across the full body width, below the tallest cell of the last row. It bypasses
// the queue, so waiting bands must be flushed first.
void ReportLayout::placeFullWidth(const ReportBand &band) {
    std::vector<BandInstance> instances;
    collect(band, m_data, m_masterAcc, 0, m_bodyWidth, instances);
    m_y = m_rowBottom;
    m_rowTop = m_rowBottom;
    m_col = 0;
    m_rowHasCell = false;
    for (BandInstance &inst : instances)
        put(inst, true);
    m_rowTop = m_rowBottom = m_y;
    m_rowHasCell = false;
}

void ReportLayout::startPage() {
    m_current = ReportPage();
    m_pageOpen = true;
    m_y = m_pageTop;
    m_bodyTop = m_pageTop;
    m_col = 0;
    m_rowHasCell = false;
    std::vector<BandInstance> instances;
    if (!m_titleDone && m_def.titleBand) {
        m_titleDone = true;
        collect(*m_def.titleBand, m_data, m_masterAcc, 0, m_bodyWidth, instances);
    }
    if (m_def.columnHeader)
        collect(*m_def.columnHeader, m_data, m_masterAcc, 0, m_bodyWidth, instances);
    // Title and header go straight to emitAt, since put could turn the page and call startPage
    // again from within itself.
    for (BandInstance &inst : instances)
        emitAt(inst, m_left, m_bodyBottom);
    // The body starts below the header as it was actually built, including any growth; flush and
    // put measure an empty page from here.
    m_bodyTop = m_y;
    m_rowTop = m_rowBottom = m_y;
}

void ReportLayout::finishPage() {
    if (!m_pageOpen)
        return;
    if (m_def.pageFooter) {
        std::vector<BandInstance> instances;
        collect(*m_def.pageFooter, m_data, m_masterAcc, 0, m_bodyWidth, instances);
        // The footer has a fixed place however full the page is, and may grow into the bottom
        // margin as far as the paper edge. This moves m_y, which startPage sets anew.
        m_y = m_footerTop;
        for (BandInstance &inst : instances)
            emitAt(inst, m_left, pageSizeDots().height());
    }
    m_pages.push_back(std::move(m_current));
    m_current = ReportPage();
    m_pageOpen = false;
}

void ReportLayout::finish() {
    // The last group may end in a band with keepWithNext and still be waiting for a successor; it
    // has to be placed before the summary.
    flush();
    if (m_def.summary)
        placeFullWidth(*m_def.summary);
    finishPage();
    m_phase = Phase::Done;
}
