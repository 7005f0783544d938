/*
 * Exercises a settings store that keeps its values in one text file in the Windows registry export
 * format, checking both what is read back and the exact bytes on disk. A test starts with an empty
 * temporary folder and a file path whose parent does not exist yet, so the store has to create
 * both. Most steps use a newly built store, so a value has to survive in the file itself; tests
 * that hold on to one store check that it notices changes made behind it. The concurrency and
 * crash tests run a separate helper program and judge it by its exit code, its output and the file
 * it leaves.
 */
#include "config/SettingsError.h"
#include "config/SettingsStore.h"
#include "support/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// In the file this is the key below HKEY_CURRENT_USER\Software; TopKey::Quillmere is a separate
// key directly below HKEY_CURRENT_USER.
constexpr TopKey Soft = TopKey::SoftwareQuillmere;

const QByteArray Header = "Windows Registry Editor Version 5.00\n";

// Reads the file anew on every call. A file that cannot be opened gives the same empty result as
// an empty one, so a test that depends on the file being there has to check that as well.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, since init() leaves them out. An existing file is overwritten
// in place and keeps its inode, unlike a write by the store, which puts a new file in its place.
// The bytes are flushed when f is destroyed, so they are on disk for whoever reads after the call.
void putFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The helper is looked up beside the test program, so the tests do not depend on the current
// folder.
QString helperPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config_store_helper");
}

// Runs the helper to its end; bounded so a stuck helper fails the test instead of hanging it.
int runHelper(const QStringList &args, QByteArray *out = nullptr) {
    // Gives the helper's own exit code, or -1 when it did not start or did not finish within 60
    // seconds. In the -1 case *out is left untouched.
    QProcess p;
    p.start(helperPath(), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to be gone, so that p is not destroyed while it still runs.
        p.waitForFinished();
        return -1;
    }
    // Replaces what *out held, so one array can serve several runs in a row.
    if (out)
        *out = p.readAllStandardOutput();
    // After a crash exitCode() has no meaning, hence -2. Exit codes on Unix run from 0 to 255, so
    // neither negative result can be taken for one.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies the rows for
// the slot without that ending, and init() runs again before each row, so rows share no files.
class TestSettingsStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies inside m_dir and is valid only as long as m_dir holds the same folder; init() sets the
    // two together.
    QString m_file;

    // Builds a new store on each call, so nothing one call kept in memory can help the next. Tests
    // about a kept document hold one store in a variable instead.
    SettingsStore store() const { return SettingsStore(m_file); }

private slots:
    void init() {
        // Assigning the new folder destroys the previous QTemporaryDir, which deletes the files of
        // the test before.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The "profile" folder is only named here, not created, so the first store operation also
        // covers a missing folder.
        m_file = m_dir->filePath(QStringLiteral("profile/registry.reg"));
    }

    // Covers three depths of absence: no file at all, a key without the value, and no such key.
    // The second read passes "7" where the first passed "0", so a default that the first read had
    // stored would show up.
    void absentValuesGiveTheDefault() {
        QCOMPARE(store().readText(Soft, "TAPI", "Lines", "0"), QString("0"));
        store().writeText(Soft, "TAPI", "Server", "True");
        QCOMPARE(store().readText(Soft, "TAPI", "Lines", "7"), QString("7"));
        QCOMPARE(store().readText(Soft, "Tapi\\LINE4", "Ring", "2"), QString("2"));
    }

    // The read of a deeper path comes first, so that a key created by it would be found by the
    // checks below.
    void openingCreatesTheTopKeyAndReadsCreateNothingBelowIt() {
        store().readText(Soft, "Tapi\\LINE1", "Ring");
        const SettingsView view = store().open(Soft);
        // An empty path means the top key itself.
        QVERIFY(view.keyExists(QString()));
        QVERIFY(!view.keyExists("Tapi"));
        QVERIFY(!view.keyExists("Tapi\\LINE1"));
        QCOMPARE(fileBytes(m_file),
                 Header + "\n[HKEY_CURRENT_USER\\Software\\Quillmere Solutions]\n");
        // The other top key is a separate key, not created by opening this one.
        QVERIFY(!fileBytes(m_file).contains("[HKEY_CURRENT_USER\\Quillmere Solutions]"));
    }

    // The expected bytes fix the layout: a parent key comes before its child, a blank line
    // precedes each key, and a number is stored as quoted text, not as a dword.
    void writeCreatesEveryMissingKeyOfItsPath() {
        store().writeNumber(TopKey::Quillmere, "Parlumen\\Report Settings", "Columns", 3);
        QCOMPARE(fileBytes(m_file), Header +
                                        "\n[HKEY_CURRENT_USER\\Quillmere Solutions]\n"
                                        "\n[HKEY_CURRENT_USER\\Quillmere Solutions\\Parlumen]\n"
                                        "\n[HKEY_CURRENT_USER\\Quillmere Solutions\\Parlumen\\"
                                        "Report Settings]\n\"Columns\"=\"3\"\n");
        QCOMPARE(store().readNumber(TopKey::Quillmere, "Parlumen\\Report Settings", "Columns", 2),
                 3);
        // The same path under the other top key is another key.
        QCOMPARE(store().readText(Soft, "Parlumen\\Report Settings", "Columns", "none"),
                 QString("none"));
    }

    // The second write uses other spellings of the same key and value. It must change the data to
    // "False" yet keep "Tapi\LINE1" and "UsePin" as first written, with no second entry.
    void namesAndPathsIgnoreCaseAndKeepTheirFirstSpelling() {
        store().writeText(Soft, "Tapi\\LINE1", "UsePin", "True");
        store().writeText(Soft, "TAPI\\line1", "USEPIN", "False");
        QCOMPARE(store().readText(Soft, "tapi\\Line1", "usepin"), QString("False"));
        const QByteArray bytes = fileBytes(m_file);
        QVERIFY(bytes.contains("[HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\Tapi\\LINE1]"));
        QVERIFY(bytes.contains("\"UsePin\"=\"False\""));
        // One occurrence shows that the value was changed where it stood and not added again.
        QCOMPARE(bytes.count("UsePin"), 1);
        QVERIFY(!bytes.contains("USEPIN"));
        QVERIFY(!bytes.contains("line1"));
    }

    void handEditedCaseAndSpacingIsRead() {
        // Puts several liberties into one file: a UTF-8 byte order mark, LF after the header but
        // CRLF after the rest, a comment line, an indented value, and blanks around the equals
        // sign.
        putFile(m_file, "\xEF\xBB\xBF" + Header +
                            "\r\n[hkey_current_user\\SOFTWARE\\quillmere solutions\\tapi]\r\n"
                            "; set by the installer\r\n"
                            "  \"lines\" = \"4\"\r\n");
        QCOMPARE(store().readText(Soft, "TAPI", "Lines"), QString("4"));
    }

    // "value" is the text as the program sees it and "line" the exact line it must become in the
    // file. Quoted text doubles a backslash and puts one before a double quote, so backslash plus
    // quote turns into four characters.
    void valuesRoundTripThroughTheFile_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << "Arial" << QByteArray("\"V\"=\"Arial\"");
        QTest::newRow("backslashes") << "C:\\MsgIn\\" << QByteArray("\"V\"=\"C:\\\\MsgIn\\\\\"");
        QTest::newRow("double quotes") << "say \"hi\"" << QByteArray("\"V\"=\"say \\\"hi\\\"\"");
        QTest::newRow("quote after backslash") << "\\\"" << QByteArray("\"V\"=\"\\\\\\\"\"");
        QTest::newRow("empty") << "" << QByteArray("\"V\"=\"\"");
        QTest::newRow("blanks kept") << "  x  " << QByteArray("\"V\"=\"  x  \"");
        // Text outside ASCII stays readable in the quoted form, encoded as UTF-8.
        QTest::newRow("non-ascii") << "Zürich ☎" << QString("\"V\"=\"Zürich ☎\"").toUtf8();
        // A line break would end the line; such text goes in the REG_SZ hex form.
        QTest::newRow("line break") << "a\nb" << QByteArray("\"V\"=hex(1):61,00,0a,00,62,00,00,00");
        // Only the terminating zero of the hex form is not text; zeros of the text itself stay.
        const QChar zero(u'\0');
        // Text of three UTF-16 units takes six bytes, low byte first, and the terminator adds two
        // more, giving the eight bytes shown. Dropping every trailing zero on reading would return
        // just "a".
        QTest::newRow("ends in zeros")
            << QString("a") + zero + zero << QByteArray("\"V\"=hex(1):61,00,00,00,00,00,00,00");
        QTest::newRow("one zero only") << QString(zero) << QByteArray("\"V\"=hex(1):00,00,00,00");
    }
    void valuesRoundTripThroughTheFile() {
        QFETCH(QString, value);
        QFETCH(QByteArray, line);
        store().writeText(Soft, "TAPI", "V", value);
        // This store has to read V's line from the file and write it out again along with the new
        // value. That shows V survives a rewrite and that its line does not swallow the one after
        // it.
        store().writeText(Soft, "TAPI", "After", "x");
        QVERIFY2(fileBytes(m_file).contains(line + "\n"), fileBytes(m_file).constData());
        QCOMPARE(store().readText(Soft, "TAPI", "V"), value);
        QCOMPARE(store().readText(Soft, "TAPI", "After"), QString("x"));
    }

    // The rows are raw file lines that already end in a newline, because the test places another
    // value directly after them.
    void valueOfAnotherTypeFailsItsRead_data() {
        QTest::addColumn<QByteArray>("valueLines");
        QTest::newRow("dword") << QByteArray("\"Lines\"=dword:00000003\n");
        QTest::newRow("hex") << QByteArray("\"Lines\"=hex:01,02\n");
        QTest::newRow("hex(2) over two lines")
            << QByteArray("\"Lines\"=hex(2):25,00,\\\n  00,00\n");
    }
    void valueOfAnotherTypeFailsItsRead() {
        QFETCH(QByteArray, valueLines);
        // "Server" follows the typed value, so in the two-line hex(2) row the parser must also
        // carry on at the right place after the continuation.
        putFile(m_file, Header + "\n[HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\TAPI]\n" +
                            valueLines + "\"Server\"=\"True\"\n");
        try {
            // The default "0" must not stand in for a value that exists but has another type; the
            // caller gets an error that names the value.
            store().readText(Soft, "TAPI", "Lines", "0");
            QFAIL("read of a non-string value succeeded");
        } catch (const SettingsError &e) {
            QVERIFY2(e.text().contains("\"Lines\"") && e.text().contains("not a text value"),
                     e.what());
        }
        QVERIFY_THROWS_EXCEPTION(SettingsError, store().readNumber(Soft, "TAPI", "Lines", 0));
        // The other values stay readable, and a write elsewhere keeps the typed value as it was.
        QCOMPARE(store().readText(Soft, "TAPI", "Server"), QString("True"));
        store().writeText(Soft, "TAPI", "RecMsgNo", "5");
        QVERIFY_THROWS_EXCEPTION(SettingsError, store().readText(Soft, "TAPI", "Lines"));
        // Writing the value stores it as a string.
        store().writeText(Soft, "TAPI", "Lines", "3");
        QCOMPARE(store().readText(Soft, "TAPI", "Lines"), QString("3"));
    }

    void damagedFileNamesFileAndLineAndIsNeverReplaced_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        const QByteArray key = "[HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\TAPI]\n";
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\x]\n") << 1;
        QTest::newRow("torn key line") << Header + "\n[HKEY_CURRENT_USER\\Soft" << 3;
        QTest::newRow("value before any key") << Header + "\"Lines\"=\"1\"\n" << 2;
        QTest::newRow("unterminated text") << Header + "\n" + key + "\"Lines\"=\"1\n" << 4;
        QTest::newRow("single backslash")
            << Header + "\n" + key + "\"Ok\"=\"1\"\n\"FaxPath\"=\"C:\\Faxes\"\n"
            << 5;
        QTest::newRow("unquoted name") << Header + "\n" + key + "Lines=\"1\"\n" << 4;
        QTest::newRow("text after the value") << Header + "\n" + key + "\"Lines\"=\"1\" 2\n" << 4;
        QTest::newRow("no value") << Header + "\n" + key + "\"Lines\"\n" << 4;
        QTest::newRow("continued past the end") << Header + "\n" + key + "\"Lines\"=hex:01,\\" << 4;
        // As regedit saves it, with half of a UTF-16 pair in a value.
        QString broken = QString::fromLatin1(Header + "\n" + key + "\"FaxPath\"=\"C:x\"\n");
        // 0xDB53 is a high surrogate and needs a low surrogate right after it. None follows, so
        // the text cannot be converted to valid UTF-8.
        broken[broken.indexOf(u'x')] = QChar(0xDB53);
        // FF FE marks UTF-16 with the low byte first. The length is doubled because size() counts
        // 16-bit units and the array counts bytes.
        QTest::newRow("UTF-16 with half a pair")
            << QByteArray("\xFF\xFE", 2) +
                   QByteArray(reinterpret_cast<const char *>(broken.utf16()), broken.size() * 2)
            << 4;
    }
    void damagedFileNamesFileAndLineAndIsNeverReplaced() {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        putFile(m_file, content);
        const QString where = QStringLiteral("line %1:").arg(line);
        // Runs one operation and requires an error that names the file and the damaged line, and
        // that tells the user the file was left alone.
        auto expectError = [&](const std::function<void()> &op) {
            try {
                op();
                QFAIL("operation on a damaged file succeeded");
            } catch (const SettingsError &e) {
                QVERIFY2(e.text().contains(m_file) && e.text().contains(where), e.what());
                QVERIFY2(e.text().contains("is damaged") && e.text().contains("left as it is"),
                         e.what());
            }
        };
        expectError([&] { store().readText(Soft, "TAPI", "Lines"); });
        expectError([&] { store().writeText(Soft, "TAPI", "Lines", "2"); });
        // Opening the other top key fails as well, though the damage does not concern it: the file
        // is refused as a whole, not key by key.
        expectError([&] { store().open(TopKey::Quillmere); });
        // A write was attempted above, so equal bytes show that it neither repaired nor replaced
        // the damaged content.
        QCOMPARE(fileBytes(m_file), content);
    }

    void aWriteIsSeenByAnotherProcessAtOnce() {
        // This one store lives through the whole test, so it has to notice what the helper writes
        // between its own calls.
        const SettingsStore mine = store();
        mine.writeText(Soft, "TAPI", "Option1Msg", "first");
        QByteArray out;
        QCOMPARE(runHelper({"read", m_file, "option1msg"}, &out), 0);
        QCOMPARE(out, QByteArray("first"));
        // The helper's write mode takes a name prefix and a count and stores the index under
        // prefix plus index, so "Option" and 1 give Option0 = "0".
        QCOMPARE(runHelper({"write", m_file, "Option", "1"}, &out), 0);
        QCOMPARE(mine.readText(Soft, "TAPI", "Option0"), QString("0"));
        mine.writeText(Soft, "TAPI", "Option1Msg", "second");
        QCOMPARE(runHelper({"read", m_file, "Option1Msg"}, &out), 0);
        QCOMPARE(out, QByteArray("second"));
    }

    // A store keeps the document it last read or wrote; whatever happens to the file behind
    // it is what the next read sees.
    void fileChangedBehindAKeptDocument_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("read"); // "error": the read fails
        // "befor" and "after" both have five letters and putFile() writes into the same file, so
        // neither length nor inode gives the change away.
        QTest::newRow("the value edited in place, the file's length kept") << "same length"
                                                                           << "after";
        QTest::newRow("the value removed by hand") << "value gone"
                                                   << "";
        QTest::newRow("the file removed") << "removed"
                                          << "";
        QTest::newRow("the file damaged") << "damaged"
                                          << "error";
    }
    void fileChangedBehindAKeptDocument() {
        QFETCH(QString, how);
        QFETCH(QString, read);
        const SettingsStore mine = store();
        mine.writeText(Soft, "TAPI", "Option1Msg", "befor");
        // Makes sure the store holds a document with the old value before the file is changed.
        QCOMPARE(mine.readText(Soft, "TAPI", "Option1Msg"), QString("befor"));
        QByteArray bytes = fileBytes(m_file);
        if (how == "same length")
            bytes.replace("\"befor\"", "\"after\"");
        else if (how == "value gone")
            bytes.replace("\"Option1Msg\"=\"befor\"", "");
        else if (how == "damaged")
            bytes.replace("\"befor\"", "\"befor");
        // The removed row has nothing to write back; the other rows save the edited bytes over the
        // existing file.
        if (how == "removed")
            QVERIFY(QFile::remove(m_file));
        else
            putFile(m_file, bytes);
        // In the damaged row the write must fail too. If it went on from the kept document it
        // would replace the damaged file, which the comparison of bytes would show.
        if (read == "error") {
            QVERIFY_THROWS_EXCEPTION(SettingsError, mine.readText(Soft, "TAPI", "Option1Msg"));
            QVERIFY_THROWS_EXCEPTION(SettingsError, mine.writeText(Soft, "TAPI", "Other", "x"));
            QCOMPARE(fileBytes(m_file), bytes);
            return;
        }
        QCOMPARE(mine.readText(Soft, "TAPI", "Option1Msg"), read);
        // A write goes on from the file as it is now, not from the kept document.
        mine.writeText(Soft, "TAPI", "Other", "x");
        // Reads through new stores, so this checks the file and not what "mine" remembers. With
        // "after" as the edited value, a write based on the old document would bring "befor" back.
        QCOMPARE(store().readText(Soft, "TAPI", "Option1Msg"), read);
        QCOMPARE(store().readText(Soft, "TAPI", "Other"), QString("x"));
    }

    // Every write replaces the file, so a writer that started from an outdated copy would drop the
    // other's values. Both helpers are started before either is waited for, which lets their 50
    // writes each overlap.
    void twoProcessesWritingAtOnceLoseNoWrite() {
        constexpr int Writes = 50;
        store().writeText(Soft, "TAPI", "Before", "kept");
        QProcess a, b;
        a.start(helperPath(), {"write", m_file, "A", QString::number(Writes)});
        b.start(helperPath(), {"write", m_file, "B", QString::number(Writes)});
        QVERIFY(a.waitForFinished(60000));
        QVERIFY(b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        // A single view serves all 101 checks: A0 to A49, B0 to B49, and the value stored before
        // the helpers ran.
        const SettingsView view = store().open(Soft);
        for (int i = 0; i < Writes; ++i) {
            QCOMPARE(view.readText("TAPI", "A" + QString::number(i)), QString::number(i));
            QCOMPARE(view.readText("TAPI", "B" + QString::number(i)), QString::number(i));
        }
        QCOMPARE(view.readText("TAPI", "Before"), QString("kept"));
    }

    void lockOfACrashedWriterIsTakenOver() {
        store().writeText(Soft, "TAPI", "Lines", "2");
        QCOMPARE(runHelper({"crash-holding-lock", m_file}), 3);
        // Without this check the test would also pass if the helper had removed its lock, and then
        // nothing would have been taken over.
        QVERIFY(QFile::exists(m_file + ".lock"));
        store().writeText(Soft, "TAPI", "RecMsgNo", "9");
        QCOMPARE(store().readText(Soft, "TAPI", "Lines"), QString("2"));
        QCOMPARE(store().readText(Soft, "TAPI", "RecMsgNo"), QString("9"));
    }

    void emptyLockLeftByACrashIsTakenOver() {
        // A writer killed between making its lock file and writing its process id into it,
        // seconds ago: well within the stale time that QLockFile alone would wait out.
        store().writeText(Soft, "TAPI", "Lines", "2");
        putFile(m_file + ".lock", QByteArray());
        // The modification time can only be set through an open file, so the lock is opened again,
        // moved five seconds into the past and closed before the store meets it.
        QFile lock(m_file + ".lock");
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-5),
                                 QFileDevice::FileModificationTime));
        lock.close();
        store().writeText(Soft, "TAPI", "RecMsgNo", "9");
        QCOMPARE(store().readText(Soft, "TAPI", "Lines"), QString("2"));
        QCOMPARE(store().readText(Soft, "TAPI", "RecMsgNo"), QString("9"));
    }

    void crashMidWriteLeavesTheLastWholeFile() {
        store().writeText(Soft, "TAPI", "Lines", "2");
        // Taken before the leftover and the crash, as the state that must survive both.
        const QByteArray before = fileBytes(m_file);
        // What a writer on a file system without unnamed temporary files leaves behind.
        putFile(m_file + ".Xq3ZpA", Header + "\n[HKEY_CURRENT_USER\\Soft");
        // Exit code 3 is what the helper returns when it stops on purpose in its crash modes; any
        // other result means it did not get that far.
        QCOMPARE(runHelper({"crash-mid-write", m_file}), 3);
        QCOMPARE(fileBytes(m_file), before);
        QCOMPARE(store().readText(Soft, "TAPI", "Lines"), QString("2"));
        // Neither the leftover file nor the interrupted write may stop the next writer or reach
        // its result.
        store().writeText(Soft, "TAPI", "RecMsgNo", "1");
        QCOMPARE(store().readText(Soft, "TAPI", "Lines"), QString("2"));
        QCOMPARE(store().readText(Soft, "TAPI", "RecMsgNo"), QString("1"));
    }

    void writerKilledAtAnyMomentLeavesAWholeFile() {
        // Wherever the kill lands, the file holds a whole earlier state: every write up to
        // some point, none torn, and the next writer gets on.
        QProcess p;
        // 2000 writes are asked for so that plenty remain when the kill arrives.
        p.start(helperPath(), {"write", m_file, "K", "2000"});
        QVERIFY(p.waitForStarted());
        // Waits until K0 to K20 are stored, so the kill meets a writer in full run and not one
        // that is still starting.
        QVERIFY(QTest::qWaitFor([&] { return fileBytes(m_file).contains("\"K20\""); }, 60000));
        // On Unix this is SIGKILL, so the helper gets no chance to finish its write or clean up.
        p.kill();
        QVERIFY(p.waitForFinished(60000));
        const SettingsView view = store().open(Soft);
        int written = 0;
        // Counts values from K0 up to the first absent one. The helper stores numbers, so an empty
        // text can only mean absence. As K20 was seen before the kill, the count must be at least
        // 21.
        while (written < 2000 && !view.readText("TAPI", "K" + QString::number(written)).isEmpty())
            ++written;
        QVERIFY(written > 20);
        for (int i = 0; i < written; ++i)
            QCOMPARE(view.readText("TAPI", "K" + QString::number(i)), QString::number(i));
        // Nothing may exist beyond the first gap; a later value would mean that an earlier write
        // was lost.
        for (int i = written; i < 2000; ++i)
            QVERIFY(view.readText("TAPI", "K" + QString::number(i), "absent") == "absent");
        store().writeText(Soft, "TAPI", "After", "1");
        QCOMPARE(store().readText(Soft, "TAPI", "After"), QString("1"));
    }

    // A write that changes nothing leaves the file as it is; any change replaces it.
    void onlyAChangeReplacesTheFile() {
        const SettingsStore mine = store();
        mine.writeText(Soft, "TAPI", "Lines", "2");
        // A replaced file gets a new inode number, while an untouched one keeps it. 0 stands for a
        // failed stat().
        const auto inode = [&] {
            struct stat info {};
            return ::stat(QFile::encodeName(m_file).constData(), &info) == 0 ? info.st_ino
                                                                             : ino_t(0);
        };
        const ino_t first = inode();
        // Rules out a failed stat(), since two failures would compare as equal further down.
        QVERIFY(first != 0);
        mine.writeText(Soft, "TAPI", "Lines", "2");
        // Other spellings of the same key and value count as no change either, and a store that
        // has nothing in memory must find that out from the file.
        store().writeText(Soft, "tapi", "lines", "2");
        QCOMPARE(inode(), first);
        mine.writeText(Soft, "TAPI", "Lines", "3");
        QVERIFY(inode() != first);
        QCOMPARE(store().readText(Soft, "TAPI", "Lines"), QString("3"));
    }

    void batchOfChangesIsOneUpdate() {
        // The changes are collected without a store and reach the file with commit(). They mix
        // text with a number and cover both top keys.
        SettingsChanges changes;
        changes.writeText(Soft, "TAPI", "Lines", "2");
        changes.writeNumber(Soft, "Tapi\\LINE2", "Ring", 4);
        changes.writeText(TopKey::Quillmere, "Parlumen", "CallLog", "/var/log");
        store().commit(changes);
        const SettingsView soft = store().open(Soft);
        QCOMPARE(soft.readText("TAPI", "Lines"), QString("2"));
        QCOMPARE(soft.readNumber("Tapi\\LINE2", "Ring", 0), 4);
        QCOMPARE(store().readText(TopKey::Quillmere, "Parlumen", "CallLog"), QString("/var/log"));
    }

    void settingsFileIsPrivateToTheUser() {
        store().writeText(Soft, "TAPI", "Lines", "1");
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(m_file).constData(), &st), 0);
        // The mask strips the file type bits from the mode. What is left must be read and write
        // for the owner and nothing for group or others.
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // "fault" selects how the test makes the write fail, and "cause" is the wording the error must
    // contain for it.
    void failedWriteSaysWhyAndWhatWasKept_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("disk full, no room for the lock file") << "no room"
                                                              << "the disk is full";
        QTest::newRow("disk full, no room for the new file") << "little room"
                                                             << "the disk is full";
        QTest::newRow("read-only profile folder") << "read-only"
                                                  << "permission denied";
    }
    void failedWriteSaysWhyAndWhatWasKept() {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        store().writeText(Soft, "TAPI", "Lines", "1");
        const QByteArray before = fileBytes(m_file);
        const QString folder = QFileInfo(m_file).absolutePath();
        if (fault == "read-only") {
            if (::geteuid() == 0)
                QSKIP("root may write into a read-only folder");
            // Without write permission on the folder no new file can be created in it, while the
            // existing settings file stays readable.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        QString text;
        try {
            // The new file is larger than the room that is left.
            std::optional<FileSizeLimit> full;
            if (fault == "no room")
                full.emplace(0);
            else if (fault == "little room")
                full.emplace(1024);
            store().writeText(Soft, "TAPI", "FaxPath", QString(4096, 'x'));
        } catch (const SettingsError &e) {
            text = e.text();
        }
        // Comes before the first check because a failed QVERIFY2 returns at once, and the
        // temporary folder could then not be emptied. If nothing was thrown, text is still empty
        // and the checks below fail.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QVERIFY2(text.contains(m_file), qPrintable(text));
        QVERIFY2(text.contains(cause), qPrintable(text));
        QVERIFY2(text.contains("keeps what it held before"), qPrintable(text));
        QCOMPARE(fileBytes(m_file), before);
        // Besides the unchanged settings file nothing may remain, neither a lock nor a
        // half-written new file.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"registry.reg"});
    }

    void writeThatCannotReachItsFolderIsAnError() {
        // The profile folder's place is taken by a plain file, so nothing can be written there.
        store().writeText(Soft, "TAPI", "Lines", "1");
        putFile(m_dir->filePath("blocked"), "not a folder");
        // "blocked" is a plain file, so the path asks for a folder where none can be made.
        const SettingsStore blocked(m_dir->filePath("blocked/registry.reg"));
        try {
            blocked.writeText(Soft, "TAPI", "Lines", "2");
            QFAIL("written where a file stands in for the folder");
        } catch (const SettingsError &e) {
            QVERIFY2(e.text().contains(m_dir->filePath("blocked")) &&
                         e.text().contains("a file stands where a folder should be"),
                     e.what());
        }
        // The failure concerns the other path alone; the first store still reads its value.
        QCOMPARE(store().readText(Soft, "TAPI", "Lines"), QString("1"));
    }
};

// Starts a QCoreApplication without any GUI, which is also what applicationDirPath() needs to find
// the helper.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
