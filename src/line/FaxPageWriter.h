#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Where a received fax becomes a fax file. The simulated caller's fax machine "sends" page
// images; the fax receiver hands them with its fax directory and the receiving date to a
// writer of this kind, which names the file by the fax library's date naming.
class FaxPageWriter {
public:
    virtual ~FaxPageWriter() = default;
    // Writes the pages as one fax file in `directory` under the first free name of
    // `receivingDate` and returns its path; throws std::exception (with a text) on failure.
    virtual QString writeFax(const QString &directory, const QDate &receivingDate,
                             const QStringList &pageImages) = 0;
};
