/*
 * Holds the fixed list of search orders, where an entry's position is the order number that
 * callers pass around. ProspectsDesk keeps that number and looks the entry up again for its index
 * name, so moving an entry changes what a number means.
 */
#include "prospects/ProspectSearch.h"

namespace ProspectSearch {

const QList<SearchOrder> &orders() {
    // Lead source and odds have no field of their own to show: the box shows what it searches.
    static const QList<SearchOrder> list = {
        {"&Contact", "&Contact", "Search by contact name", "ContactNx", "Contact", "Contact"},
        {"C&ompany", "C&ompany", "Search by Company", "CompanyNX", "Company", "Company"},
        {"Cit&y", "Cit&y", "Search by City", "CityNx", "City", "City"},
        {"Co&unty", "Co&unty", "Search by County", "CountyNx", "County", "County"},
        {"&Postal/Zip Code", "&Postal", "Search by Postal/Zip Code", "PostCodeNx", "PostalCode",
         "PostalCode"},
        {"&Telephone No", "&Tel", "Search by Telephone No", "TelNx", "Tel", "Tel"},
        {"&Existing Product", "", "", "ExistingNx", "ExistingProduct", "ExistingProduct"},
        {"&Mail Shot Response", "", "", "MailshotNx", "MailShotType", "MailShotType"},
        {"Lead &Source", "", "", "SourceNx", "Source", "Source"},
        {"% O&dds", "", "", "ChanceNx", "OrderOdds", "OrderOdds"},
    };
    return list;
}

int orderOfIndex(const QString &indexName) {
    const QList<SearchOrder> &list = orders();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].indexName.compare(indexName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// This is no entry of orders(), so orderOfIndex() gives -1 for its empty index name, the same
// value ProspectsDesk holds until a choice is made.
SearchOrder initialOrder() {
    return {"", "", "", "", "Company", "Company"};
}

} // namespace ProspectSearch
