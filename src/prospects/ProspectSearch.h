#pragma once

#include <QList>
#include <QString>

// The search orders of the prospects window: which index a choice selects, which field the
// search box shows and which it searches. The tool bar offers the first six.
struct SearchOrder {
    QString menuText;
    QString toolText; // empty: menu only
    QString toolHint;
    QString indexName;
    QString shownField;
    // The field the search box searches; find nearest compares with the index key, so under
    // TelNx the text meets TelIndex and the user types digits only.
    QString searchedField;
};

namespace ProspectSearch {

const QList<SearchOrder> &orders();
// Index of the order in orders() whose index name is `indexName` (case-insensitive), or -1.
int orderOfIndex(const QString &indexName);
// Before any choice: primary-key order, showing and searching Company.
SearchOrder initialOrder();

} // namespace ProspectSearch
