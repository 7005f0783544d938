#include "line/TelephoneAddress.h"

#include <QTest>

// What a browser or mail program hands over as a link, and the number that may come out.
class TestTelephoneAddress : public QObject {
    Q_OBJECT
private slots:
    void numberOfALink_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("number"); // empty: refused
        QTest::newRow("tel global") << "tel:+441614960000"
                                    << "+441614960000";
        QTest::newRow("tel separators") << "tel:+44-161-496-0000"
                                        << "+441614960000";
        QTest::newRow("tel parentheses dots") << "tel:(0161).496.0000"
                                              << "01614960000";
        QTest::newRow("tel parameters") << "tel:01614960000;phone-context=+44"
                                        << "01614960000";
        QTest::newRow("tel upper case scheme") << "TEL:+441614960000"
                                               << "+441614960000";
        QTest::newRow("tel percent blank") << "tel:0161%20496%200000"
                                           << "01614960000";
        QTest::newRow("tel percent plus") << "tel:%2B441614960000"
                                          << "+441614960000";
        QTest::newRow("tel keys") << "tel:*31#0161"
                                  << "*31#0161";
        QTest::newRow("sip number") << "sip:+441614960000@pbx.example;user=phone"
                                    << "+441614960000";
        QTest::newRow("sips number") << "sips:01614960000@pbx.example"
                                     << "01614960000";
        QTest::newRow("sip with password") << "sip:0161496:secret@pbx"
                                           << "0161496";
        QTest::newRow("callto") << "callto:+441614960000"
                                << "+441614960000";
        QTest::newRow("callto slashes") << "callto://01614960000"
                                        << "01614960000";
        QTest::newRow("bare number") << " 0161 496 0000 "
                                     << "01614960000";
        QTest::newRow("sip name") << "sip:alice@pbx.example"
                                  << "";
        QTest::newRow("callto name") << "callto://alice.smith"
                                     << "";
        QTest::newRow("empty tel") << "tel:"
                                   << "";
        QTest::newRow("separators only") << "tel:--"
                                         << "";
        QTest::newRow("other scheme") << "https://example.com/0161"
                                      << "";
        QTest::newRow("shell text") << "tel:0161$(reboot)"
                                    << "";
        QTest::newRow("line break") << "tel:0161%0Adial 999"
                                    << "";
        QTest::newRow("a letter") << "tel:0800FLOWERS"
                                  << "";
    }
    void numberOfALink() {
        QFETCH(QString, address);
        QFETCH(QString, number);
        const auto found = TelephoneAddress::number(address);
        if (number.isEmpty())
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        else
            QCOMPARE(found.value_or(QStringLiteral("<refused>")), number);
    }
};

QTEST_GUILESS_MAIN(TestTelephoneAddress)
#include "tst_telephoneaddress.moc"
