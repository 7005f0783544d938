#pragma once

#include <QString>

class ReportLayout;

// The report saved as a file: the values of each detail and sub-detail band as printed, one
// row per band, or the pages themselves as PDF.
namespace ReportExport {

enum class Format { PlainText, Csv, Html, Pdf };

// Text of the rows laid out so far; call ReportLayout::layoutAll first for the whole report.
// Plain text: the values in aligned columns, sub-detail rows indented below their master.
QString plainText(const ReportLayout &layout);
// Comma-separated values, quoted where a value holds a comma, a quote or a line break.
QString csv(const ReportLayout &layout);
QString html(const ReportLayout &layout);

QString csvField(const QString &value);

// Lays out the rest of the report and writes it to `path` (UTF-8 for the text forms).
bool save(ReportLayout &layout, Format format, const QString &path, QString *error = nullptr);

} // namespace ReportExport
