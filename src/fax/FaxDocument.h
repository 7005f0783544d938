#pragma once

#include "fax/FaxPage.h"

#include <QList>
#include <QString>

// A fax document read from a file: every page of a bilevel TIFF (class F as the lines write
// it; other bilevel TIFF compressions are read as well). The whole file is decoded when it is
// opened, so a damaged page is reported at once rather than when it is turned to.
class FaxDocument final {
public:
    // Throws FaxError, naming the file and the reason, when the file is missing, is not a TIFF
    // file, holds a page that is not bilevel or is too large for a fax, or is damaged.
    explicit FaxDocument(const QString &path);

    const QString &path() const { return m_path; }
    int pageCount() const { return int(m_pages.size()); }
    // Page `index` counted from 0; throws std::out_of_range outside 0..pageCount()-1.
    const FaxPage &page(int index) const;
    const QList<FaxPage> &pages() const { return m_pages; }

private:
    QString m_path;
    QList<FaxPage> m_pages;
};
