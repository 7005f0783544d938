/*
 * Checks how stored text turns into flags and integers. Tables of texts, with many near misses
 * among them, are run through the conversion functions. For integers the non-throwing and the
 * throwing function must agree on what is valid.
 */
#include "config/SettingsError.h"
#include "config/SettingsText.h"

#include <QTest>

class TestSettingsText : public QObject {
    Q_OBJECT
private slots:
    // The two flag readings lean opposite ways: "set" holds just for the exact text "True",
    // "dockSet" for everything but the exact text "False". So "true", "1" and the empty text are
    // unset in the first and set in the second.
    void flags_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("set");
        QTest::addColumn<bool>("dockSet");
        QTest::newRow("True") << "True" << true << true;
        QTest::newRow("False") << "False" << false << false;
        QTest::newRow("lower-case true") << "true" << false << true;
        QTest::newRow("lower-case false") << "false" << false << true;
        QTest::newRow("one") << "1" << false << true;
        QTest::newRow("no") << "no" << false << true;
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("True with blank") << "True " << false << true;
    }
    void flags() {
        QFETCH(QString, text);
        QFETCH(bool, set);
        QFETCH(bool, dockSet);
        QCOMPARE(SettingsText::isFlagSet(text), set);
        QCOMPARE(SettingsText::isDockWindowsSet(text), dockSet);
    }

    // "value" counts only in valid rows; the 0 in the others is a filler.
    void strictIntegers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("positive") << "8000" << true << 8000;
        QTest::newRow("negative") << "-3" << true << -3;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("int max") << "2147483647" << true << 2147483647;
        // 2147483648 does not fit an int, so the literal is made long long and cast back, because
        // the cell must have the column's exact type.
        QTest::newRow("int min") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("past int max") << "2147483648" << false << 0;
        QTest::newRow("far past int max") << "99999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("leading blank") << " 5" << false << 0;
        QTest::newRow("trailing blank") << "5 " << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("hex") << "0x10" << false << 0;
        // These are Arabic-Indic digits: Unicode calls them digits, yet only 0 to 9 are accepted.
        QTest::newRow("other digits") << "\u0661\u0662" << false << 0;
    }
    void strictIntegers() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        QCOMPARE(SettingsText::parseInteger(text).has_value(), valid);
        if (valid) {
            QCOMPARE(SettingsText::toIntStrict(text), value);
            return;
        }
        // For invalid text the error must quote the input unchanged, blanks included: " 5" gives
        // "' 5' is not a valid integer value".
        try {
            SettingsText::toIntStrict(text);
            QFAIL("conversion succeeded");
        } catch (const SettingsConversionError &e) {
            QCOMPARE(e.text(), QString("'%1' is not a valid integer value").arg(text));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
