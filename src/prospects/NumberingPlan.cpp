#include "prospects/NumberingPlan.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <list>
#include <memory>
#include <phonenumbers/phonemetadata.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <vector>

// The library's compiled-in numbering plan, which it exports without a header.
namespace i18n::phonenumbers {
int metadata_size();
const void *metadata_get();
} // namespace i18n::phonenumbers

namespace NumberingPlan {

namespace {

using i18n::phonenumbers::PhoneMetadata;
using i18n::phonenumbers::PhoneMetadataCollection;
using i18n::phonenumbers::PhoneNumberDesc;
using i18n::phonenumbers::PhoneNumberUtil;

// The library's shortest and longest national significant numbers.
constexpr int MinNationalLength = 2;
constexpr int MaxNationalLength = 17;

// A pattern that matches from the start (the library's "consume") or the whole text.
QRegularExpression compiled(const std::string &pattern, bool whole) {
    const QString p = QString::fromStdString(pattern);
    QRegularExpression re(whole ? QRegularExpression::anchoredPattern(p) : "\\A(?:" + p + ")");
    re.optimize(); // compiled here, so that threads only ever read it
    return re;
}

struct Desc {
    std::vector<int> lengths;
    std::vector<int> localLengths;
    QRegularExpression pattern;
    bool hasPattern = false;

    explicit Desc(const PhoneNumberDesc &d) {
        lengths.assign(d.possible_length().begin(), d.possible_length().end());
        localLengths.assign(d.possible_length_local_only().begin(),
                            d.possible_length_local_only().end());
        hasPattern = !d.national_number_pattern().empty();
        if (hasPattern)
            pattern = compiled(d.national_number_pattern(), true);
    }
    bool contains(const std::vector<int> &list, int n) const {
        return std::find(list.begin(), list.end(), n) != list.end();
    }
    // The library's IsNumberMatchingDesc.
    bool matches(const QString &nsn) const {
        if (!lengths.empty() && !contains(lengths, int(nsn.size())))
            return false;
        return hasPattern && pattern.match(nsn).hasMatch();
    }
};

struct Region {
    int countryCode = 0;
    bool usable = false; // its national prefix removes digits and rewrites nothing
    QRegularExpression internationalPrefix;
    QRegularExpression nationalPrefix;
    bool hasNationalPrefix = false;
    QRegularExpression leadingDigits;
    bool hasLeadingDigits = false;
    bool sameMobileAndFixed = false;
    Desc general;
    std::vector<Desc> types; // every type but fixed line and mobile, in the library's order
    Desc fixedLine, mobile;

    explicit Region(const PhoneMetadata &m)
        : countryCode(m.country_code())
        , sameMobileAndFixed(m.same_mobile_and_fixed_line_pattern())
        , general(m.general_desc())
        , fixedLine(m.fixed_line())
        , mobile(m.mobile()) {
        for (const PhoneNumberDesc *d :
             {&m.premium_rate(), &m.toll_free(), &m.shared_cost(), &m.voip(), &m.personal_number(),
              &m.pager(), &m.uan(), &m.voicemail()})
            types.emplace_back(*d);
        internationalPrefix = compiled(m.international_prefix(), false);
        hasNationalPrefix = !m.national_prefix_for_parsing().empty();
        if (hasNationalPrefix)
            nationalPrefix = compiled(m.national_prefix_for_parsing(), false);
        hasLeadingDigits = m.has_leading_digits();
        if (hasLeadingDigits)
            leadingDigits = compiled(m.leading_digits(), false);
        usable = m.national_prefix_transform_rule().empty() &&
                 (hasNationalPrefix || m.national_prefix().empty()) && !general.lengths.empty();
    }

    // The library's GetNumberTypeHelper, as far as valid or not.
    bool validates(const QString &nsn) const {
        if (!general.matches(nsn))
            return false;
        for (const Desc &d : types)
            if (d.matches(nsn))
                return true;
        return fixedLine.matches(nsn) || (!sameMobileAndFixed && mobile.matches(nsn));
    }

    enum class Length { Possible, TooShort, TooLong, LocalOnly, Invalid };
    // The library's TestNumberLength for a number of no known type.
    Length length(const QString &nsn) const {
        const std::vector<int> &all = general.lengths;
        if (all.front() == -1)
            return Length::Invalid;
        const int n = int(nsn.size());
        if (general.contains(general.localLengths, n))
            return Length::LocalOnly;
        if (all.front() == n)
            return Length::Possible;
        if (all.front() > n)
            return Length::TooShort;
        if (all.back() < n)
            return Length::TooLong;
        return general.contains(all, n) ? Length::Possible : Length::Invalid;
    }

    // The library's MaybeStripNationalPrefixAndCarrierCode for a prefix it only removes.
    QString withoutNationalPrefix(const QString &number) const {
        if (number.isEmpty() || !hasNationalPrefix)
            return number;
        const QRegularExpressionMatch m = nationalPrefix.match(number);
        if (!m.hasMatch())
            return number;
        const QString rest = number.mid(m.capturedEnd());
        if (general.matches(number) && !general.matches(rest))
            return number;
        return rest;
    }
};

// The plan's data is read at the first number; a region's patterns are compiled when a number
// first needs them (all of them at once took a caller's first lookup tens of milliseconds).
class Plan {
public:
    static Plan &instance() {
        static Plan plan;
        return plan;
    }
    const Region *region(const QString &code) {
        const QMutexLocker lock(&m_mutex);
        const auto built = m_built.constFind(code);
        if (built != m_built.cend())
            return built->get();
        const auto data = m_data.constFind(code);
        if (data == m_data.cend())
            return nullptr;
        return m_built.insert(code, std::make_shared<const Region>(**data))->get();
    }
    // The regions of a country code, the main one first; none for a code of no region.
    const QList<QString> *regionsOf(int countryCode) const {
        const auto it = m_byCode.constFind(countryCode);
        return it == m_byCode.cend() ? nullptr : &*it;
    }

private:
    Plan() {
        if (!m_all.ParseFromArray(i18n::phonenumbers::metadata_get(),
                                  i18n::phonenumbers::metadata_size()))
            return;
        const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
        for (const PhoneMetadata &m : m_all.metadata()) {
            m_data.insert(QString::fromStdString(m.id()), &m);
            if (m_byCode.contains(m.country_code()))
                continue;
            std::list<std::string> list;
            util->GetRegionCodesForCountryCallingCode(m.country_code(), &list);
            QList<QString> names;
            for (const std::string &r : list)
                names.append(QString::fromStdString(r));
            m_byCode.insert(m.country_code(), names);
        }
    }

    PhoneMetadataCollection m_all;
    QHash<QString, const PhoneMetadata *> m_data; // into m_all, never changed after
    QHash<int, QList<QString>> m_byCode;          // never changed after
    QMutex m_mutex;                               // guards m_built
    QHash<QString, std::shared_ptr<const Region>> m_built;
};

// The digits of a number written with digits, spaces, brackets, dashes and dots only, and a
// plus in front (`plus`); none for anything else, such as letters, an extension or a second
// number, which the library reads in ways of its own.
std::optional<QString> plainDigits(const QString &number, bool *plus) {
    if (number.size() > 250)
        return std::nullopt;
    QString digits;
    digits.reserve(number.size());
    *plus = false;
    bool blankSoFar = true;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (c == u'+' && blankSoFar)
            *plus = true;
        else if (c != u' ' && c != u'(' && c != u')' && c != u'-' && c != u'.')
            return std::nullopt;
        blankSoFar = blankSoFar && c == u' ';
    }
    return digits;
}

// The library's GetRegionCodeForNumber then IsValidNumberForRegion.
bool valid(Plan &plan, int countryCode, const QString &nsn) {
    const QList<QString> *regions = plan.regionsOf(countryCode);
    if (!regions)
        return false;
    for (const QString &code : *regions) {
        const Region *r = plan.region(code);
        if (!r)
            continue;
        if (r->hasLeadingDigits) {
            if (r->leadingDigits.match(nsn).hasMatch())
                return r->validates(nsn);
        } else if (r->validates(nsn)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<QString> e164(const QString &number, const QString &region) {
    bool plus = false;
    const std::optional<QString> written = plainDigits(number, &plus);
    if (!written || written->size() <= MinNationalLength)
        return std::nullopt;
    const QStringView digits(*written);
    Plan &plan = Plan::instance();
    const Region *home = plan.region(region.toUpper());
    QString national;
    const Region *country = nullptr;
    if (plus) {
        // The library's ExtractCountryCode: the shortest leading digits that are a code.
        if (digits.front() == u'0')
            return std::nullopt;
        for (int n = 1; n <= 3 && !country; ++n) {
            const QList<QString> *regions = plan.regionsOf(digits.left(n).toInt());
            if (regions && !regions->isEmpty() && regions->front() != QLatin1String("001")) {
                country = plan.region(regions->front());
                national = digits.mid(n).toString();
            } else if (regions) {
                return std::nullopt; // a code of no country
            }
        }
        if (!country)
            return std::nullopt;
    } else {
        if (!home || !home->usable)
            return std::nullopt;
        national = *written;
        // Written with the dialling prefix abroad or its own country code first, the library
        // reads a country code: that is left to it.
        if (home->internationalPrefix.match(national).hasMatch() ||
            national.startsWith(QString::number(home->countryCode)))
            return std::nullopt;
        country = home;
    }
    if (!country || !country->usable)
        return std::nullopt;
    const QString stripped = country->withoutNationalPrefix(national);
    const Region::Length length = country->length(stripped);
    if (length == Region::Length::Possible || length == Region::Length::TooLong)
        national = stripped;
    if (national.size() < MinNationalLength || national.size() > MaxNationalLength)
        return std::nullopt;
    if (!valid(plan, country->countryCode, national))
        return QString();
    return u'+' + QString::number(country->countryCode) + national;
}

} // namespace NumberingPlan
