/*
 * Checks that terminal, line, directory and label settings survive the trip between typed structs
 * and a registry-style text file, and pins down what absent, odd or malformed values turn into.
 * init() builds a new directory, sealer and store for each run. A test then fills the file, either
 * as raw text through putFile() or through the typed writers, loads it back and compares the
 * fields. Some tests also read single values or raw bytes, so that a writer and a loader sharing
 * the same mistake can't agree with each other unnoticed.
 */
#include "config/DirectoryText.h"
#include "config/LabelLayout.h"
#include "config/LineSettings.h"
#include "config/ParlumenSettings.h"
#include "config/PinSealer.h"
#include "config/SettingsError.h"
#include "config/SettingsNames.h"
#include "config/TerminalSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Selects the tree that putFile() bodies spell as HKEY_CURRENT_USER\Software\Quillmere Solutions.
// The Parlumen and label settings live under TopKey::Quillmere, which has no Software level.
constexpr TopKey Soft = TopKey::SoftwareQuillmere;
// Has no trailing separator; the expected paths below, such as /srv/Telvoran/Faxes, are this text
// plus a separator and a name.
const QString Base = QStringLiteral("/srv/Telvoran");

} // namespace

// Members are destroyed in reverse order, so the store goes before the sealer it points to, and
// the directory holding both their files goes last. Keep that order when adding members.
class TestTypedSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PinSealer> m_sealer;
    std::unique_ptr<SettingsStore> m_store;

    // Const is enough even for the tests that write, because writeText() and commit() are called
    // through this reference.
    const SettingsStore &store() const { return *m_store; }

    // Replaces the whole file, so a second call drops what was stored before. The body must start
    // with its own [key] line, as the header names none. The file is closed on return, which makes
    // the text visible to the next load. A failed QVERIFY here leaves just this helper, not the
    // calling test.
    void putFile(const QByteArray &body) {
        QFile f(m_store->filePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("Windows Registry Editor Version 5.00\n\n" + body);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // values an earlier one stored.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_sealer = std::make_unique<PinSealer>(m_dir->filePath("seal.key"), "machine-1");
        // The store is handed a bare pointer, so the sealer has to exist first and stay alive as
        // long as the store is used.
        m_store = std::make_unique<SettingsStore>(m_dir->filePath("registry.reg"), m_sealer.get());
    }

    // No settings file has been written at this point, so each value compared here is a default.
    void emptyStoreIsAWorkingMainTerminalWithNoLines() {
        const TerminalSettings t = TerminalSettings::load(store(), Base);
        QVERIFY(t.server);
        QCOMPARE(t.lines, 0);
        QCOMPARE(t.recMsgNo, 0);
        QVERIFY(t.bringWindowToFront);
        QVERIFY(t.dockWindows);
        QCOMPARE(t.dialAttempts, 3);
        QCOMPARE(t.retryWait, 60);
        QCOMPARE(t.maxMsgLength, 60);
        QCOMPARE(t.silenceThreshold, 50);
        QCOMPARE(t.trimSeconds, 2);
        QCOMPARE(t.sampleRate, 8000);
        QCOMPARE(t.bitRate, 16);
        QCOMPARE(t.faxPath, QString("/srv/Telvoran/Faxes"));
        // Mailboxes and option messages are indexed by the digit itself, 0 to 9, so index 0 is
        // option 0.
        for (int d = 0; d < 10; ++d) {
            QCOMPARE(t.msgIn[d], QString("/srv/Telvoran/MsgIn"));
            QCOMPARE(t.optionMsgs[d], QString("Playing Option Msg: Option#%1").arg(d));
            QCOMPARE(t.mailBoxPins[d], QString());
        }
        QCOMPARE(t.lineDevices[9], QString());
        QCOMPARE(t.mailBoxDeletePin, QString());
        QCOMPARE(t.pageBoxDeletePin, QString());

        const LineSettings line = LineSettings::load(store(), 1);
        QCOMPARE(line.ring, 2);
        QVERIFY(line.acceptMsg);
        QVERIFY(line.acceptCallOutofHrs);
        QVERIFY(!line.autoAnswer && !line.autoCID && !line.cidFix && !line.usePin);
        QVERIFY(!line.excludeCanvassCalls && !line.configModem && !line.acceptMsgBeforeMusic);
        QVERIFY(!line.acceptFaxes && !line.msgPaging && !line.playPagingWave);
        QCOMPARE(line.timeOut, 0);
        QCOMPARE(line.dialPrefix, QString());
        QCOMPARE(line.pageNumber, QString());
    }

    void startupValuesAsStored_data() {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("dock");
        QTest::addColumn<bool>("toFront");
        QTest::newRow("main terminal with 3 lines")
            << QByteArray("\"Server\"=\"True\"\n\"Lines\"=\"3\"\n") << true << 3 << true << true;
        // The match is case-sensitive: "true" is not "True", so this is a workstation, and its
        // line count is 0 although 3 is stored.
        QTest::newRow("Server lower-case true is a workstation")
            << QByteArray("\"Server\"=\"true\"\n\"Lines\"=\"3\"\n") << false << 0 << true << true;
        // A workstation's Lines isn't converted at all, so "abc" gives 0 here. The same text on a
        // main terminal throws, as the "Lines abc" row further down shows.
        QTest::newRow("workstation ignores a bad Lines")
            << QByteArray("\"Server\"=\"False\"\n\"Lines\"=\"abc\"\n") << false << 0 << true
            << true;
        // DockWindows leans the other way from Server: "no" and the empty text leave docking on,
        // while "False" turns it off.
        QTest::newRow("DockWindows no docks")
            << QByteArray("\"DockWindows\"=\"no\"\n") << true << 0 << true << true;
        QTest::newRow("DockWindows empty docks")
            << QByteArray("\"DockWindows\"=\"\"\n") << true << 0 << true << true;
        QTest::newRow("DockWindows False")
            << QByteArray("\"DockWindows\"=\"False\"\n") << true << 0 << false << true;
        // Absent means on, but a stored "1" means off, so the default for a missing value and the
        // reading of an unknown one differ.
        QTest::newRow("BringWindowToFront 1 is off")
            << QByteArray("\"BringWindowToFront\"=\"1\"\n") << true << 0 << true << false;
    }
    void startupValuesAsStored() {
        QFETCH(QByteArray, values);
        QFETCH(bool, server);
        QFETCH(int, lines);
        QFETCH(bool, dock);
        QFETCH(bool, toFront);
        putFile("[HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\TAPI]\n" + values);
        // Starts from a bare struct rather than defaults(), so loadStartup() has to deliver the
        // four compared fields by itself.
        TerminalSettings t;
        t.loadStartup(store().open(Soft));
        QCOMPARE(t.server, server);
        QCOMPARE(t.lines, lines);
        QCOMPARE(t.dockWindows, dock);
        QCOMPARE(t.bringWindowToFront, toFront);
    }

    // Key and value names are matched without regard to case, as in a Windows registry. A
    // hand-edited file may spell them differently from the program.
    void namesSpelledOtherwiseAreTheSameValues() {
        putFile("[HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\TAPI\\LINE1]\n"
                "\"UsePIN\"=\"True\"\n\"Timeout\"=\"7\"\n");
        const LineSettings read = LineSettings::load(store(), 1);
        QVERIFY(read.usePin);
        QCOMPARE(read.timeOut, 7);

        // Both values differ from the file's True and 7. If storing added a second entry under
        // another spelling instead of replacing the first, one of the reads below could still
        // return the old value.
        LineSettings written;
        written.usePin = false;
        written.timeOut = 12;
        written.store(store(), 1);
        QCOMPARE(store().readText(Soft, "TAPI\\LINE1", "UsePIN"), QString("False"));
        QCOMPARE(store().readText(Soft, "Tapi\\Line1", "Timeout"), QString("12"));
        QCOMPARE(LineSettings::load(store(), 1), written);
    }

    void numberThatIsNotDecimalStopsTheLoad_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("Lines abc") << QByteArray("TAPI") << QByteArray("Lines") << "abc";
        // A value that is present but empty is an error, whereas an absent RecMsgNo loads as 0.
        QTest::newRow("RecMsgNo empty") << QByteArray("TAPI") << QByteArray("RecMsgNo") << "";
        QTest::newRow("SampleRate fraction")
            << QByteArray("TAPI") << QByteArray("SampleRate") << "8000.5";
        QTest::newRow("line Ring x") << QByteArray("TAPI\\LINE2") << QByteArray("Ring") << "x";
        QTest::newRow("line TimeOut empty")
            << QByteArray("Tapi\\LINE2") << QByteArray("TimeOut") << "";
    }
    void numberThatIsNotDecimalStopsTheLoad() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, name);
        QFETCH(QString, text);
        store().writeText(Soft, key, name, text);
        try {
            if (key.contains("LINE"))
                LineSettings::load(store(), 2);
            else
                TerminalSettings::load(store(), Base);
            QFAIL("loading went past a value that is not a number");
        } catch (const SettingsConversionError &e) {
            // The message quotes the stored text unchanged: "8000.5" gives '8000.5' is not a valid
            // integer value, and an empty value gives a pair of quotes with nothing between.
            QCOMPARE(e.text(), QString("'%1' is not a valid integer value").arg(text));
        }
    }

    void allLinesSaveCopiesTheTemplateOverLinesOneToLines() {
        LineSettings earlier;
        earlier.dialPrefix = "9";
        earlier.ring = 5;
        for (int n = 1; n <= 5; ++n)
            earlier.store(store(), n);
        LineSettings oneLine = earlier;
        oneLine.autoCID = true;
        oneLine.store(store(), 2);

        LineSettings tmpl;
        tmpl.autoAnswer = true;
        tmpl.pageNumber = "0123 456";
        tmpl.timeOut = 3;
        tmpl.storeAllLines(store(), 3);

        QCOMPARE(LineSettings::loadTemplate(store()), tmpl);
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(LineSettings::load(store(), n), tmpl);
        QCOMPARE(LineSettings::load(store(), 4), earlier);
        QCOMPARE(LineSettings::load(store(), 5), earlier);
        // Saving must not create keys for lines beyond those asked for or already there.
        QVERIFY(!store().open(Soft).keyExists(SettingsNames::lineKey(6)));
    }

    void oneLineSaveChangesThatLineAlone() {
        LineSettings tmpl;
        tmpl.acceptFaxes = true;
        tmpl.storeAllLines(store(), 2);
        LineSettings line2 = tmpl;
        line2.msgPaging = true;
        line2.store(store(), 2);
        LineSettings::storeDialPrefix(store(), 1, "0");
        QCOMPARE(LineSettings::loadTemplate(store()), tmpl);
        LineSettings line1 = tmpl;
        line1.dialPrefix = "0";
        QCOMPARE(LineSettings::load(store(), 1), line1);
        QCOMPARE(LineSettings::load(store(), 2), line2);
    }

    // The template sits directly in the TAPI key. A line without a key of its own doesn't inherit
    // from it: ring is the built-in 2, not the template's 6.
    void missingLineKeyRunsWithDefaultsNotTheTemplate() {
        putFile("[HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\TAPI]\n"
                "\"AutoAnswer\"=\"True\"\n\"Ring\"=\"6\"\n");
        const LineSettings line = LineSettings::load(store(), 1);
        QVERIFY(!line.autoAnswer);
        QCOMPARE(line.ring, 2);
        QVERIFY(LineSettings::loadTemplate(store()).autoAnswer);
    }

    void mailboxesRoundTripWithPinsSealed() {
        TerminalSettings t = TerminalSettings::defaults(Base);
        t.msgIn[0] = "/srv/boxes/zero";
        t.msgIn[9] = "/srv/boxes/nine";
        t.mailBoxPins[1] = "1111";
        t.mailBoxPins[0] = "0000";
        t.mailBoxDeletePin = "7777";
        // Changes are gathered here first; the file gets them at commit().
        SettingsChanges changes;
        t.addMailboxes(changes);
        store().commit(changes);

        QFile f(store().filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Reads the raw bytes, because loading through the store would unseal the PINs and hide
        // whether they were written in the clear.
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains("1111") && !bytes.contains("0000") && !bytes.contains("7777"));
        QVERIFY(bytes.contains("\"MsgIn0\"=\"/srv/boxes/zero\""));
        // An empty PIN is stored as empty text, not sealed, so "no PIN" can be seen in the file.
        QVERIFY(bytes.contains("\"PageBoxDeletePin\"=\"\""));

        TerminalSettings back = TerminalSettings::defaults(Base);
        back.loadMailboxes(store().open(Soft), Base);
        QCOMPARE(back.msgIn, t.msgIn);
        QCOMPARE(back.mailBoxPins, t.mailBoxPins);
        QCOMPARE(back.mailBoxDeletePin, QString("7777"));
        QCOMPARE(back.pageBoxDeletePin, QString());
    }

    void singleValueWritersUseTheTableNames() {
        TerminalSettings::writeServer(store(), false);
        TerminalSettings::writeRecMsgNo(store(), 41);
        TerminalSettings::writeDockWindows(store(), false);
        TerminalSettings::writeBringWindowToFront(store(), false);
        TerminalSettings::writeLineDevice(store(), 10, "Modem on ttyS0");
        TerminalSettings::writeFaxPath(store(), "/srv/fax");
        TerminalSettings t = TerminalSettings::defaults(Base);
        t.optionMsgs[0] = "Option zero";
        SettingsChanges c;
        t.addOptionMessages(c);
        store().commit(c);

        const SettingsView v = store().open(Soft);
        QCOMPARE(v.readText("TAPI", "Server"), QString("False"));
        QCOMPARE(v.readText("TAPI", "RecMsgNo"), QString("41"));
        QCOMPARE(v.readText("TAPI", "DockWindows"), QString("False"));
        QCOMPARE(v.readText("TAPI", "BringWindowToFront"), QString("False"));
        QCOMPARE(v.readText("TAPI", "Line10Device"), QString("Modem on ttyS0"));
        QCOMPARE(v.readText("TAPI", "FaxPath"), QString("/srv/fax"));
        QCOMPARE(v.readText("TAPI", "Option0Msg"), QString("Option zero"));
        // Option 1 was never changed, yet its default text is in the file: addOptionMessages()
        // also writes messages left at their defaults.
        QCOMPARE(v.readText("TAPI", "Option1Msg"), QString("Playing Option Msg: Option#1"));

        const TerminalSettings back = TerminalSettings::load(store(), Base);
        QVERIFY(!back.server && !back.dockWindows && !back.bringWindowToFront);
        QCOMPARE(back.recMsgNo, 41);
        QCOMPARE(back.lineDevices[9], QString("Modem on ttyS0"));
        QCOMPARE(back.faxPath, QString("/srv/fax"));
    }

    void telephonyDefaultsRoundTrip() {
        TerminalSettings t = TerminalSettings::defaults(Base);
        t.lines = 4;
        t.silenceThreshold = 400;
        t.sampleRate = 11025;
        SettingsChanges c;
        t.addTelephonyDefaults(c);
        store().commit(c);
        QCOMPARE(TerminalSettings::readLines(store()), 4);
        // Not filled from defaults(), and 400 and 11025 differ from the default 50 and 8000, so a
        // match has to come from the file.
        TerminalSettings back;
        back.loadDialAndRecording(store().open(Soft));
        QCOMPARE(back.silenceThreshold, 400);
        QCOMPARE(back.sampleRate, 11025);
        QCOMPARE(back.dialAttempts, 3);
    }

    void directoriesAreStoredWithoutTrailingSeparator_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("exportFile");
        // Stripping the separator leaves root as empty text. Joining puts one back, so "" and
        // "Parlumen.csv" give "/Parlumen.csv".
        QTest::newRow("root") << "/"
                              << ""
                              << "/Parlumen.csv";
        QTest::newRow("root written twice") << "//"
                                            << ""
                                            << "/Parlumen.csv";
        QTest::newRow("trailing separator") << "/home/u/"
                                            << "/home/u"
                                            << "/home/u/Parlumen.csv";
        QTest::newRow("plain") << "/home/u"
                               << "/home/u"
                               << "/home/u/Parlumen.csv";
    }
    void directoriesAreStoredWithoutTrailingSeparator() {
        QFETCH(QString, entered);
        QFETCH(QString, stored);
        QFETCH(QString, exportFile);
        ParlumenSettings{entered, entered}.store(store());
        QCOMPARE(store().readText(TopKey::Quillmere, "Parlumen", "ExportMrg"), stored);
        // For root the stored text is empty, and it must come back empty: falling back to Base
        // would move the user's files.
        const ParlumenSettings back = ParlumenSettings::load(store(), Base);
        QCOMPARE(back.exportMrg, stored);
        QCOMPARE(back.exportFile(), exportFile);
        QCOMPARE(back.callLogFile(), DirectoryText::join(stored, "CallLog.txt"));
        // Turns the stored form into a usable directory, where empty has to become "/" again.
        QCOMPARE(DirectoryText::directoryOf(stored), stored.isEmpty() ? QString("/") : stored);
    }

    void parlumenDirectoriesDefaultToTheBaseDirectory() {
        // The trailing separator is added on purpose: the default is trimmed just like an entered
        // directory.
        const ParlumenSettings p = ParlumenSettings::load(store(), Base + "/");
        QCOMPARE(p.exportMrg, Base);
        QCOMPARE(p.callLog, Base);
        QCOMPARE(p.callRecordFile(), QString("/srv/Telvoran/CallRec.txt"));
        // The other top key: nothing is created under "Software\Quillmere Solutions".
        QVERIFY(!store().open(TopKey::Quillmere).keyExists("Parlumen"));
    }

    // Unlike the terminal and line numbers, an unreadable number here falls back to its default
    // without an exception, one value at a time: "x" gives 2 columns and the empty width 210,
    // while FontSize 12 is still taken.
    void labelLayoutReadsLeniently() {
        QCOMPARE(LabelLayout::load(store()), LabelLayout());
        putFile("[HKEY_CURRENT_USER\\Quillmere Solutions\\Parlumen\\Report Settings]\n"
                "\"Columns\"=\"x\"\n\"Width\"=\"\"\n\"FontSize\"=\"12\"\n\"FontName\"=\"DejaVu "
                "Sans\"\n");
        const LabelLayout l = LabelLayout::load(store());
        QCOMPARE(l.columns, 2);
        QCOMPARE(l.width, 210);
        QCOMPARE(l.fontSize, 12);
        QCOMPARE(l.fontName, QString("DejaVu Sans"));

        LabelLayout changed;
        changed.rowSpace = 4;
        changed.labelHeight = 36;
        // Runs over the file written above, so fields left at default must be stored too, or its
        // old font values could show through.
        changed.store(store());
        QCOMPARE(LabelLayout::load(store()), changed);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTypedSettings)
#include "tst_typedsettings.moc"
