/*
 * Builds the elements of a report as plain values. A static function sets the kind and the members
 * that kind uses, leaving the others at their defaults; the chained setters then adjust style and
 * behaviour. Each setter returns the element itself, so a chain started on a temporary has to be
 * copied into a variable or list within the same statement.
 */
#include "reports/ReportDefinition.h"

ReportElement ReportElement::label(const QRectF &rectMm, const QString &text) {
    ReportElement e;
    e.kind = Kind::Label;
    e.rectMm = rectMm;
    e.text = text;
    return e;
}

ReportElement ReportElement::field(const QRectF &rectMm, const QString &field) {
    ReportElement e;
    e.kind = Kind::Field;
    e.rectMm = rectMm;
    // For this kind `text` holds the name of the field, not words to print; sum() uses it the same
    // way.
    e.text = field;
    return e;
}

ReportElement ReportElement::computed(const QRectF &rectMm,
                                      std::function<QString(const ReportDataSource &)> fn) {
    ReportElement e;
    e.kind = Kind::Computed;
    e.rectMm = rectMm;
    // The function is stored here and not called; it takes the data source as its argument.
    e.compute = std::move(fn);
    return e;
}

ReportElement ReportElement::systemData(const QRectF &rectMm, SystemData what,
                                        const QString &prefix) {
    ReportElement e;
    e.kind = Kind::System;
    e.rectMm = rectMm;
    e.system = what;
    e.prefix = prefix;
    return e;
}

ReportElement ReportElement::sum(const QRectF &rectMm, const QString &field) {
    ReportElement e;
    e.kind = Kind::Aggregate;
    e.aggregate = Aggregate::Sum;
    e.rectMm = rectMm;
    e.text = field;
    return e;
}

ReportElement ReportElement::count(const QRectF &rectMm) {
    ReportElement e;
    e.kind = Kind::Aggregate;
    // No field name is set, since counting needs none.
    e.aggregate = Aggregate::Count;
    e.rectMm = rectMm;
    return e;
}

ReportElement ReportElement::line(double xMm, double yMm, double widthMm, double thicknessMm,
                                  const QColor &color) {
    ReportElement e;
    e.kind = Kind::Line;
    // The line is stored as a filled-out rectangle whose height is the thickness: line(10, 20,
    // 180, 0.5) spans 10 to 190 across and 20 to 20.5 down.
    e.rectMm = QRectF(xMm, yMm, widthMm, thicknessMm);
    e.style.color = color;
    return e;
}

ReportElement &ReportElement::bold(bool on) {
    style.bold = on;
    return *this;
}

ReportElement &ReportElement::size(double points) {
    style.pointSize = points;
    return *this;
}

ReportElement &ReportElement::font(const QString &family, double points) {
    // This sets the size as well, so a size() call earlier in the chain is overridden.
    style.family = family;
    style.pointSize = points;
    return *this;
}

ReportElement &ReportElement::color(const QColor &c) {
    style.color = c;
    return *this;
}

ReportElement &ReportElement::align(Qt::Alignment a) {
    alignment = a;
    return *this;
}

ReportElement &ReportElement::wrap() {
    wordWrap = true;
    return *this;
}

ReportElement &ReportElement::grow() {
    // Growing turns on word wrap too, so a separate wrap() is not needed.
    stretch = true;
    wordWrap = true;
    return *this;
}

ReportElement &ReportElement::formatted(std::function<QString(const QVariant &)> fn) {
    format = std::move(fn);
    return *this;
}
