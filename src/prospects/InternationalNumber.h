#pragma once

#include <QString>
#include <QStringList>

// Telephone numbers in their international form (E.164, "+441614960000"), so that a number
// matches however it was written or delivered: "+44 161 496 0000", "00441614960000",
// "(0161) 496 0000" and "01614960000" are one number to an office in Great Britain.
namespace InternationalNumber {

// The international form of a number as typed or received; a national form is read as a
// number of `region` (two letters, ISO 3166). Empty when the text is no valid number.
QString e164(const QString &number, const QString &region);
// The same, always asked of the number library (e164 reads plain digit strings faster itself).
QString libraryE164(const QString &number, const QString &region);

// What the company record's international key is taken from: the typed number, or, when that
// is empty or one blank (the telephone rule then keeps the digits key), the digits key.
QString forRecord(const QString &tel, const QString &telIndex, const QString &region);

// The region of the system's locale; "ZZ" (no region: only numbers that carry their country
// code are read) when the locale names none.
QString systemRegion();

// Every region the numbering plan knows, in alphabetical order.
QStringList knownRegions();

// The region's English name followed by its code ("United Kingdom (GB)"); the
// code alone when the name is not known.
QString regionName(const QString &code);

// A region the numbering plan knows, in upper case; empty when `code` is none.
QString knownRegion(const QString &code);

} // namespace InternationalNumber
