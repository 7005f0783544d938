#pragma once

#include <QString>
#include <QStringList>

// Where a received fax becomes a fax file. The simulated caller's fax machine "sends" page
// images; the fax receiver hands them with the file name it chose to a writer of this kind.
class FaxPageWriter {
public:
    virtual ~FaxPageWriter() = default;
    // Writes the pages as one fax file; throws std::exception (with a text) on failure.
    virtual void writeFax(const QString &faxFile, const QStringList &pageImages) = 0;
};
