#include "prospects/InternationalNumber.h"

#include "prospects/NumberingPlan.h"

#include <QLocale>
#include <phonenumbers/phonenumberutil.h>
#include <set>

namespace InternationalNumber {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

const QString NoRegion = QStringLiteral("ZZ");

bool keepsDigitsKey(const QString &tel) {
    return tel.isEmpty() || tel == QLatin1String(" ");
}

} // namespace

QString e164(const QString &number, const QString &region) {
    if (const std::optional<QString> plain = NumberingPlan::e164(number, region))
        return *plain;
    return libraryE164(number, region);
}

QString libraryE164(const QString &number, const QString &region) {
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    const std::string regionCode = (region.isEmpty() ? NoRegion : region.toUpper()).toStdString();
    if (util->Parse(number.toStdString(), regionCode, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return {};
    // A merely possible number would give a local number without its area code a wrong
    // country form ("4960000" as +444960000) that could match a stranger.
    if (!util->IsValidNumber(parsed))
        return {};
    std::string formatted;
    util->Format(parsed, PhoneNumberUtil::E164, &formatted);
    return QString::fromStdString(formatted);
}

QString forRecord(const QString &tel, const QString &telIndex, const QString &region) {
    // With tel " " and telIndex "01614960000" the digits key is parsed; other text in tel is
    // parsed itself, and the digits key is not tried even when that fails.
    return e164(keepsDigitsKey(tel) ? telIndex : tel, region);
}

QString systemRegion() {
    const QLocale::Territory territory = QLocale::system().territory();
    const QString code =
        territory == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(territory);
    // The locale's code passes the same check as a typed one, so the result is either a region the
    // library supports or "ZZ".
    const QString known = knownRegion(code);
    return known.isEmpty() ? NoRegion : known;
}

QString knownRegion(const QString &code) {
    const QString upper = code.trimmed().toUpper();
    // Two characters are required after trimming: " gb " passes as "GB", "GBR" and an empty code
    // give an empty result.
    if (upper.size() != 2)
        return {};
    std::set<std::string> regions;
    PhoneNumberUtil::GetInstance()->GetSupportedRegions(&regions);
    return regions.count(upper.toStdString()) ? upper : QString();
}

QString regionName(const QString &code) {
    const QLocale::Territory territory = QLocale::codeToTerritory(code);
    if (territory == QLocale::AnyTerritory)
        return code;
    return QStringLiteral("%1 (%2)").arg(QLocale::territoryToString(territory), code);
}

QStringList knownRegions() {
    std::set<std::string> regions;
    PhoneNumberUtil::GetInstance()->GetSupportedRegions(&regions);
    QStringList out;
    for (const std::string &r : regions)
        out.append(QString::fromStdString(r));
    return out; // a std::set is in order already
}

} // namespace InternationalNumber
