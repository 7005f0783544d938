#include "prospects/CsvHeader.h"

#include <QHash>

namespace CsvHeader {

namespace {

QString normalised(const QString &name) {
    QString out;
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// Column names as spreadsheets and address books write them, normalised.
const QHash<QString, int> &names() {
    static const QHash<QString, int> table = [] {
        // In the order of CsvImportMapping::tableFields(): Title, FirstName, Contact, Company,
        // Address1, Address2, City, County, PostalCode, Country, Tel, Fax, Email.
        const QList<QStringList> aliases{
            {"title", "salutation"},
            {"firstname", "forename", "givenname", "first"},
            {"contact", "lastname", "surname", "familyname", "contactlastname", "name"},
            {"company", "companyname", "organisation", "organization", "business"},
            {"address1", "address", "addressline1", "street", "address01"},
            {"address2", "addressline2", "address02"},
            {"city", "town"},
            {"county", "state", "region", "province"},
            {"postcode", "postalcode", "zip", "zipcode", "postalzipcode"},
            {"country"},
            {"tel", "telephone", "phone", "telno", "phoneno", "telephoneno", "phonenumber",
             "telephonenumber"},
            {"fax", "faxnumber", "faxno"},
            {"email", "emailaddress", "mail"}};
        QHash<QString, int> out;
        for (int i = 0; i < aliases.size(); ++i)
            for (const QString &alias : aliases[i])
                out.insert(alias, i);
        return out;
    }();
    return table;
}

bool holdsLongNumber(const QString &text) {
    int digits = 0;
    for (const QChar c : text)
        if (c.isDigit())
            ++digits;
    return digits >= 6;
}

} // namespace

int tableFieldOf(const QString &columnName) {
    return names().value(normalised(columnName), -1);
}

bool looksLikeHeader(const CsvLine &line) {
    int named = 0;
    for (int k = 1; k <= line.fieldCount(); ++k) {
        const QString field = line.field(k);
        if (holdsLongNumber(field))
            return false;
        if (tableFieldOf(field) >= 0)
            ++named;
    }
    return named >= 2;
}

CsvImportMapping mappingFrom(const CsvLine &header) {
    CsvImportMapping mapping;
    for (int k = 1; k <= header.fieldCount(); ++k) {
        const int field = tableFieldOf(header.field(k));
        if (field >= 0 && mapping.numbers[size_t(field)] == 0)
            mapping.numbers[size_t(field)] = k;
    }
    return mapping;
}

} // namespace CsvHeader
