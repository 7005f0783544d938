#pragma once

#include "fax/FaxFormat.h"

#include <QDate>
#include <QImage>
#include <QStringList>

// A recognisable fax page made on the spot: the heading "Telvoran test fax", the date, a few
// lines of text and a ruled box, on a full A4 page. The Simulated Telephone sends it, tests
// and demos receive it.
namespace FaxTestPage {

// A Format_Mono page 1728 pixels wide (index 0 white, 1 black) with the rows of an A4 page at
// `resolution`, drawn so that it keeps its proportions when shown at that resolution.
// `extraLines` are printed under the standard text.
QImage render(const QDate &date, FaxResolution resolution, const QStringList &extraLines = {});

} // namespace FaxTestPage
