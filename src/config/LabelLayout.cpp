/*
 * Moves the label layout between its struct and the settings store, one named value per field
 * under a single key. Loading fills each gap from the struct's defaults, and storing gathers all
 * the values before one commit. Both directions must use the same names and top key, or a stored
 * value would not be found again.
 */
#include "config/LabelLayout.h"

#include "config/SettingsNames.h"

namespace N = SettingsNames;

LabelLayout LabelLayout::load(const SettingsStore &store) {
    const SettingsView view = store.open(TopKey::Quillmere);
    // A default-built layout supplies the fallbacks, so the defaults stand only in the struct's
    // declaration and a change there reaches load by itself.
    const LabelLayout d;
    const QString key = N::ReportSettingsKey;
    auto number = [&](const QString &name, int def) { return view.readNumber(key, name, def); };
    LabelLayout l;
    l.width = number(N::Width, d.width);
    l.length = number(N::Length, d.length);
    l.topMargin = number(N::TopMargin, d.topMargin);
    l.bottomMargin = number(N::BottomMargin, d.bottomMargin);
    l.leftMargin = number(N::LeftMargin, d.leftMargin);
    l.rightMargin = number(N::RightMargin, d.rightMargin);
    l.columnSpace = number(N::ColumnSpace, d.columnSpace);
    l.rowSpace = number(N::RowSpace, d.rowSpace);
    l.columns = number(N::Columns, d.columns);
    l.labelHeight = number(N::LabelHeight, d.labelHeight);
    l.fontSize = number(N::FontSize, d.fontSize);
    l.fontName = view.readText(key, N::FontName, d.fontName);
    return l;
}

void LabelLayout::store(const SettingsStore &store) const {
    // Nothing reaches the store until the commit at the end. A new field needs a line here and one
    // in load, or it falls back to its default after a reload.
    SettingsChanges c;
    const QString key = N::ReportSettingsKey;
    constexpr TopKey top = TopKey::Quillmere;
    c.writeNumber(top, key, N::Width, width);
    c.writeNumber(top, key, N::Length, length);
    c.writeNumber(top, key, N::TopMargin, topMargin);
    c.writeNumber(top, key, N::BottomMargin, bottomMargin);
    c.writeNumber(top, key, N::LeftMargin, leftMargin);
    c.writeNumber(top, key, N::RightMargin, rightMargin);
    c.writeNumber(top, key, N::ColumnSpace, columnSpace);
    c.writeNumber(top, key, N::RowSpace, rowSpace);
    c.writeNumber(top, key, N::Columns, columns);
    c.writeNumber(top, key, N::LabelHeight, labelHeight);
    c.writeNumber(top, key, N::FontSize, fontSize);
    c.writeText(top, key, N::FontName, fontName);
    store.commit(c);
}
