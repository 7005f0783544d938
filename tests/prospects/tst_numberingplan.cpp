#include "prospects/InternationalNumber.h"
#include "prospects/NumberingPlan.h"

#include <QRandomGenerator>
#include <QTest>
#include <phonenumbers/phonenumberutil.h>

// The fast reading of plain digit strings gives what the number library gives.
class TstNumberingPlan : public QObject {
    Q_OBJECT
private slots:
    void asTheLibrary_data();
    void asTheLibrary();
    void everyRegionAsTheLibrary();
    void examplesAsTheLibrary();
};

void TstNumberingPlan::asTheLibrary_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("region");
    QTest::addColumn<bool>("fast"); // read without the library
    QTest::addColumn<QString>("form");

    QTest::newRow("national, bracketed area code") << "(0161) 496 0000"
                                                   << "GB" << true << "+441614960000";
    QTest::newRow("national, digits only") << "01904123456"
                                           << "GB" << true << "+441904123456";
    QTest::newRow("national, dashes and dots") << "0190.555-1234"
                                               << "GB" << true << "+441905551234";
    QTest::newRow("mobile range kept for drama") << "07700 900123"
                                                 << "GB" << true << "";
    QTest::newRow("mobile") << "07400 123456"
                            << "GB" << true << "+447400123456";
    QTest::newRow("local number without its area code") << "4960000"
                                                        << "GB" << true << "";
    QTest::newRow("too short to be read") << "12"
                                          << "GB" << false << "";
    QTest::newRow("international with plus") << "+1 617 555 0123"
                                             << "GB" << true << "+16175550123";
    QTest::newRow("international, valid") << "+1 (201) 555-0123"
                                          << "DE" << true << "+12015550123";
    QTest::newRow("plus and the national prefix") << "+44 (0)161 496 0000"
                                                  << "US" << true << "+441614960000";
    QTest::newRow("dialling prefix abroad") << "0044 161 496 0000"
                                            << "GB" << false << "+441614960000";
    QTest::newRow("own country code without plus") << "441614960000"
                                                   << "GB" << false << "+441614960000";
    QTest::newRow("leading zero kept (Italy)") << "06 6982 1234"
                                               << "IT" << true << "+390669821234";
    QTest::newRow("shared country code, another region") << "+44 1481 256789"
                                                         << "FR" << true << "+441481256789";
    QTest::newRow("North America") << "(201) 555-0123"
                                   << "US" << true << "+12015550123";
    QTest::newRow("no region, national") << "01614960000"
                                         << "ZZ" << false << "";
    QTest::newRow("no region, international") << "+49 30 123456"
                                              << "" << true << "+4930123456";
    QTest::newRow("a code of no country") << "+800 1234 5678"
                                          << "GB" << false << "+80012345678";
    QTest::newRow("letters") << "0800 FLOWERS"
                             << "GB" << false << "+448003569377";
    QTest::newRow("extension") << "01614960000 ext 12"
                               << "GB" << false << "+441614960000";
    QTest::newRow("plus inside") << "0161+4960000"
                                 << "GB" << false << "";
    QTest::newRow("unknown country code") << "+999 123 4567"
                                          << "GB" << false << "";
    QTest::newRow("empty") << ""
                           << "GB" << false << "";
}

void TstNumberingPlan::asTheLibrary() {
    QFETCH(QString, number);
    QFETCH(QString, region);
    QFETCH(bool, fast);
    QFETCH(QString, form);
    QCOMPARE(InternationalNumber::libraryE164(number, region), form);
    const std::optional<QString> plain = NumberingPlan::e164(number, region);
    QCOMPARE(plain.has_value(), fast);
    if (plain)
        QCOMPARE(*plain, form);
    QCOMPARE(InternationalNumber::e164(number, region), form);
}

// Numbers made at random in every region's own shapes: its national prefix and the leading
// digits of its valid numbers, national and with the country code, of every length.
void TstNumberingPlan::everyRegionAsTheLibrary() {
    QRandomGenerator rng(36);
    int asked = 0, fast = 0, valid = 0;
    const auto digits = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s.append(QChar(u'0' + rng.bounded(10)));
        return s;
    };
    for (const QString &region : InternationalNumber::knownRegions()) {
        for (int i = 0; i < 60; ++i) {
            const int length = 3 + rng.bounded(13);
            QString number;
            switch (i % 4) {
            case 0:
                number = "0" + digits(length);
                break;
            case 1:
                number = digits(length);
                break;
            case 2:
                number = "+" + QString::number(1 + rng.bounded(999)) + digits(length);
                break;
            default:
                number = "(0" + digits(3) + ") " + digits(length - 3 > 0 ? length - 3 : 1);
                break;
            }
            const std::optional<QString> plain = NumberingPlan::e164(number, region);
            ++asked;
            if (!plain)
                continue;
            ++fast;
            valid += !plain->isEmpty();
            if (*plain != InternationalNumber::libraryE164(number, region))
                QFAIL(qPrintable(QStringLiteral("%1 in %2: %3, the library %4")
                                     .arg(number, region, *plain,
                                          InternationalNumber::libraryE164(number, region))));
        }
    }
    // Most plain numbers take the fast way, and some of them are valid numbers.
    QVERIFY2(fast > asked / 2, qPrintable(QStringLiteral("%1 of %2").arg(fast).arg(asked)));
    QVERIFY(valid > 0);
    qInfo("%d of %d read fast, %d valid", fast, asked, valid);
}

// The library's example number of every type in every region, written nationally and
// internationally, and with its last digits changed or cut.
void TstNumberingPlan::examplesAsTheLibrary() {
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    QRandomGenerator rng(36);
    int fast = 0, valid = 0, asked = 0;
    for (const QString &region : InternationalNumber::knownRegions()) {
        for (int type = PhoneNumberUtil::FIXED_LINE; type <= PhoneNumberUtil::VOICEMAIL; ++type) {
            PhoneNumber example;
            if (!util->GetExampleNumberForType(region.toStdString(),
                                               PhoneNumberUtil::PhoneNumberType(type), &example))
                continue;
            for (const auto format : {PhoneNumberUtil::NATIONAL, PhoneNumberUtil::INTERNATIONAL,
                                      PhoneNumberUtil::E164}) {
                std::string text;
                util->Format(example, format, &text);
                const QString written = QString::fromStdString(text);
                QString changed = written;
                changed[changed.size() - 1] = QChar(u'0' + rng.bounded(10));
                for (const QString &number : {written, changed, written.chopped(1),
                                              written + QChar(u'0' + rng.bounded(10))}) {
                    ++asked;
                    const std::optional<QString> plain = NumberingPlan::e164(number, region);
                    if (!plain)
                        continue;
                    ++fast;
                    valid += !plain->isEmpty();
                    const QString library = InternationalNumber::libraryE164(number, region);
                    if (*plain != library)
                        QFAIL(qPrintable(QStringLiteral("%1 in %2: %3, the library %4")
                                             .arg(number, region, *plain, library)));
                }
            }
        }
    }
    QVERIFY2(fast > asked / 2, qPrintable(QStringLiteral("%1 of %2").arg(fast).arg(asked)));
    QVERIFY(valid > fast / 4);
    qInfo("%d of %d read fast, %d valid", fast, asked, valid);
}

QTEST_GUILESS_MAIN(TstNumberingPlan)
#include "tst_numberingplan.moc"
