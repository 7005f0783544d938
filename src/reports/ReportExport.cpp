/*
 * Turns what a ReportLayout has produced into plain text, CSV, HTML or PDF. The three text forms
 * walk the same export rows page by page and take no notice of positions, fonts or page breaks,
 * while PDF output is handed to ReportRenderer. The text functions read just the pages finished so
 * far, so save completes the layout before it picks a format.
 */
#include "reports/ReportExport.h"

#include "reports/ReportLayout.h"
#include "reports/ReportRenderer.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <map>
#include <vector>

namespace ReportExport {
namespace {

// Rows come in print order, which keeps sub-detail rows behind their master record.
template <typename Fn> void forEachRow(const ReportLayout &layout, Fn fn) {
    for (int p = 0; p < layout.pageCount(); ++p) {
        for (const ExportRow &row : layout.page(p).rows)
            fn(row);
    }
}

// The CR LF pair is replaced first so that it becomes one space; replaced singly it would become
// two.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

QString plainText(const ReportLayout &layout) {
    // Column widths per band level, so the rows of one band line up.
    std::map<int, std::vector<qsizetype>> widths;
    // Measuring needs a pass of its own, since the last row can still widen a column. A row with
    // more values than earlier ones of its level extends the list.
    forEachRow(layout, [&](const ExportRow &row) {
        auto &w = widths[row.level];
        if (w.size() < size_t(row.values.size()))
            w.resize(size_t(row.values.size()), 0);
        for (qsizetype i = 0; i < row.values.size(); ++i)
            w[size_t(i)] = std::max(w[size_t(i)], oneLine(row.values.at(i)).size());
    });
    QString out;
    const QString title = layout.definition().title;
    if (!title.isEmpty())
        out += title + QLatin1String("\n\n");
    forEachRow(layout, [&](const ExportRow &row) {
        QString line(2 * row.level, QLatin1Char(' '));
        const auto &w = widths[row.level];
        for (qsizetype i = 0; i < row.values.size(); ++i) {
            if (i > 0)
                line += QLatin1String("  ");
            line += oneLine(row.values.at(i)).leftJustified(w[size_t(i)]);
        }
        // Drops the padding of the last column, and of empty columns before it.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    });
    return out;
}

// Quotes inside the value are doubled before the outer pair is added: 5" pipe becomes "5"" pipe".
QString csvField(const QString &value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csv(const ReportLayout &layout) {
    QString out;
    forEachRow(layout, [&](const ExportRow &row) {
        for (qsizetype i = 0; i < row.values.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            out += csvField(row.values.at(i));
        }
        out += QLatin1Char('\n');
    });
    return out;
}

QString html(const ReportLayout &layout) {
    const QString title = layout.definition().title.toHtmlEscaped();
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<title>%1</title>\n</head>\n<body>\n")
                      .arg(title);
    if (!title.isEmpty())
        out += QStringLiteral("<h1>%1</h1>\n").arg(title);
    out += QLatin1String("<table>\n");
    forEachRow(layout, [&](const ExportRow &row) {
        out += QStringLiteral("<tr class=\"level%1\">").arg(row.level);
        for (const QString &value : row.values) {
            // Escaping comes before the line breaks are replaced; the other way round the <br>
            // tags would show as text.
            QString cell = value.toHtmlEscaped();
            cell.replace(QLatin1Char('\n'), QLatin1String("<br>"));
            out += QLatin1String("<td>") + cell + QLatin1String("</td>");
        }
        out += QLatin1String("</tr>\n");
    });
    out += QLatin1String("</table>\n</body>\n</html>\n");
    return out;
}

bool save(ReportLayout &layout, Format format, const QString &path, QString *error) {
    layout.layoutAll();
    if (format == Format::Pdf)
        return ReportRenderer::writePdf(layout, path, error);
    QString text;
    switch (format) {
    case Format::PlainText:
        text = plainText(layout);
        break;
    case Format::Csv:
        text = csv(layout);
        break;
    case Format::Html:
        text = html(layout);
        break;
    case Format::Pdf:
        break;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace ReportExport
