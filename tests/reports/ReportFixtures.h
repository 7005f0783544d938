#pragma once

#include "reports/MemoryDataSource.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportLayout.h"

#include <QStringList>
#include <memory>

// Small reports on a 100 x 100 mm page with 10 mm margins, so page ends are easy to reach:
// title 10 mm, column header 10 mm, page footer 10 mm, detail rows 5 mm. Page 1 holds ten
// rows, later pages twelve.
namespace ReportFixtures {

inline ReportDefinition smallReport() {
    ReportDefinition def;
    def.title = QStringLiteral("Small");
    def.page.sizeMm = QSizeF(100, 100);
    def.page.marginsMm = QMarginsF(10, 10, 10, 10);
    def.fontFamily = QStringLiteral("DejaVu Sans");
    def.fontPointSize = 8;
    def.titleBand = ReportBand(BandType::Title, 10);
    def.titleBand->add(ReportElement::label({0, 0, 80, 8}, QStringLiteral("Small")).size(14));
    def.columnHeader = ReportBand(BandType::ColumnHeader, 10);
    def.columnHeader->add(ReportElement::label({0, 0, 40, 5}, QStringLiteral("Name")).bold());
    def.detail = ReportBand(BandType::Detail, 5);
    def.detail.add(ReportElement::field({0, 0, 40, 5}, QStringLiteral("Name")));
    def.detail.add(ReportElement::field({50, 0, 30, 5}, QStringLiteral("Value"))
                       .align(Qt::AlignRight | Qt::AlignTop));
    def.summary = ReportBand(BandType::Summary, 10);
    def.summary->add(ReportElement::sum({50, 0, 30, 5}, QStringLiteral("Value"))
                         .align(Qt::AlignRight | Qt::AlignTop));
    def.pageFooter = ReportBand(BandType::PageFooter, 10);
    def.pageFooter->add(
        ReportElement::systemData({0, 5, 30, 5}, SystemData::PageNumber, QStringLiteral("Page ")));
    return def;
}

inline std::unique_ptr<MemoryDataSource> rows(int count) {
    auto data = std::make_unique<MemoryDataSource>(QStringList{"Name", "Value"});
    for (int i = 1; i <= count; ++i)
        data->addRow({QStringLiteral("Row %1").arg(i), i});
    return data;
}

// Texts on a page as drawn, page numbers resolved.
inline QStringList pageTexts(const ReportLayout &layout, int page) {
    QStringList texts;
    for (const PageItem &item : layout.page(page).items) {
        if (item.kind != PageItem::Kind::Line)
            texts.append(layout.systemText(item, page));
    }
    return texts;
}

inline const PageItem *findText(const ReportLayout &layout, int page, const QString &text) {
    for (const PageItem &item : layout.page(page).items) {
        if (item.kind != PageItem::Kind::Line && layout.systemText(item, page) == text)
            return &item;
    }
    return nullptr;
}

// Page on which the text is drawn, -1 if nowhere.
inline int pageOf(const ReportLayout &layout, const QString &text) {
    for (int p = 0; p < layout.pageCount(); ++p) {
        if (findText(layout, p, text))
            return p;
    }
    return -1;
}

inline double mm(double dots) {
    return dots * 25.4 / ReportLayout::DotsPerInch;
}

} // namespace ReportFixtures

// The values of the master rows laid out, one list per record (level 0 export rows).
inline QList<QStringList> masterRows(const ReportLayout &layout) {
    QList<QStringList> out;
    for (int p = 0; p < layout.pageCount(); ++p)
        for (const ExportRow &row : layout.page(p).rows)
            if (row.level == 0)
                out.append(row.values);
    return out;
}

// Texts of all pages, in drawing order, page numbers resolved.
inline QStringList allTexts(const ReportLayout &layout) {
    QStringList texts;
    for (int p = 0; p < layout.pageCount(); ++p)
        for (const PageItem &item : layout.page(p).items)
            if (item.kind != PageItem::Kind::Line && !item.text.isEmpty())
                texts.append(layout.systemText(item, p));
    return texts;
}
