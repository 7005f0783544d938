#include "Fixture.h"

#include "prospects/EngineError.h"
#include "support/FileSizeLimit.h"

#include <QFile>
#include <QFileInfo>

#include <QScopeGuard>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Gives an empty array when the file cannot be opened, so a comparison with text that is not empty
// fails then as well.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty result means that nothing was thrown, which then fails the caller's startsWith check.
// Exceptions of other types pass through.
QString engineErrorOf(const std::function<void()> &operation) {
    try {
        operation();
    } catch (const EngineError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// A failure of the database file names the file, says why in plain words and what was kept.
class TstDatabaseFailures : public QObject {
    Q_OBJECT
private slots:
    void damagedFile();
    void fullDisk_data();
    void fullDisk();
    void readOnlyFolder();
    void readOnlyDisk();
};

void TstDatabaseFailures::damagedFile() {
    QTemporaryDir dir;
    ManualClock clock;
    const QString path = dir.filePath(Database::FileName);
    QByteArray damage;
    // 43 bytes repeated 256 times make 11,008. The file must not be empty, since SQLite takes an
    // empty file for a new database.
    for (int i = 0; i < 256; ++i)
        damage += "not a database, only a few words in a file ";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damage);
    file.close();

    const QString text = engineErrorOf([&] { Database db(dir.path(), clock); });
    QVERIFY2(text.startsWith("The database " + path + " cannot be opened: the file is damaged."),
             qPrintable(text));
    QVERIFY2(text.contains("Nothing in it was changed") && text.contains("backup"),
             qPrintable(text));
    QCOMPARE(fileBytes(path), damage);
}

// A statement, and a new record posted (which goes to SQLite past the driver), say alike; the
// row is larger than the page cache, so the disk fills during the insert, not at its commit.
void TstDatabaseFailures::fullDisk_data() {
    QTest::addColumn<bool>("posted");
    QTest::newRow("statement") << false;
    QTest::newRow("new record") << true;
}

void TstDatabaseFailures::fullDisk() {
    QFETCH(bool, posted);
    Fixture fx;
    auto t = fx.standardPeople();
    const QString path = fx.db->filePath();
    // The limit lies 16 KB above the larger of the two files, so neither is over it yet, while
    // Notes with 4,194,304 characters fits in neither.
    const qint64 largest =
        qMax(QFileInfo(path).size(), QFileInfo(path + "-wal").size()) + 16 * 1024;
    QString text;
    {
        // The limit must end with this block, as the insert near the end of the test has to
        // succeed.
        const FileSizeLimit full{rlim_t(largest)};
        text = engineErrorOf([&] {
            if (!posted) {
                fx.db->exec("INSERT INTO people (Name, Notes) VALUES (?, ?)",
                            {"Zed", QString(4 * 1024 * 1024, 'n')});
                return;
            }
            t->insert();
            t->field("Name").setAsString("Zed");
            t->field("Notes").setAsString(QString(4 * 1024 * 1024, 'n'));
            t->post();
        });
        if (posted)
            t->cancel();
    }
    QVERIFY2(text.startsWith("The database " + path + " cannot be written: the disk is full"),
             qPrintable(text));
    QVERIFY2(text.contains("This change was not saved; everything saved before it is kept."),
             qPrintable(text));
    QVERIFY2(text.contains("Make room on the disk"), qPrintable(text));
    // The rows saved before are all there, the failed one is not, and the next write works.
    QCOMPARE(t->recordCount(), 7);
    fx.db->exec("INSERT INTO people (Name) VALUES ('Zed')");
    // The row went in by SQL and not through t, so the table is touched before t counts again: 7 +
    // 1 = 8.
    fx.db->touch("people");
    QCOMPARE(t->recordCount(), 8);
}

void TstDatabaseFailures::readOnlyFolder() {
    if (::geteuid() == 0)
        QSKIP("root may write into a read-only folder");
    QTemporaryDir dir;
    ManualClock clock;
    { Database(dir.path(), clock).exec("CREATE TABLE kept (a)"); }
    // Without write permission on the folder no journal or other file can be created beside the
    // database.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString path = dir.filePath(Database::FileName);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    // Opening and the first write are both inside, since either may be the step that fails; the
    // checks below accept both wordings.
    const QString text = engineErrorOf([&] {
        Database db(dir.path(), clock);
        db.exec("CREATE TABLE more (a)");
    });
    // Permissions come back before the checks: a failed check would leave a folder that
    // QTemporaryDir cannot empty.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(text.startsWith("The database " + path + " cannot be"), qPrintable(text));
    QVERIFY2(text.contains("permission denied"), qPrintable(text));
    QVERIFY2(text.contains("Nothing in it was changed") || text.contains("not saved"),
             qPrintable(text));
}

// A database on a disk mounted read-only, left without its write-ahead log by a clean close:
// the read-only disk is named, not a missing folder. The disk is a read-only bind mount of a
// temporary folder in a mount namespace of this process's own.
void TstDatabaseFailures::readOnlyDisk() {
    if (::geteuid() != 0)
        QSKIP("mounting a folder read-only needs root");
    QTemporaryDir dir;
    ManualClock clock;
    { Database(dir.path(), clock).exec("CREATE TABLE kept (a)"); }
    const QString path = dir.filePath(Database::FileName);
    QVERIFY(!QFile::exists(path + "-wal"));
    const QByteArray folder = QFile::encodeName(dir.path());
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP("no mount namespace of its own here");
    QVERIFY(::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) == 0);
    const auto unmount = qScopeGuard([&] { ::umount(folder.constData()); });
    QVERIFY(::mount(nullptr, folder.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                    nullptr) == 0);
    const QString text = engineErrorOf([&] {
        Database db(dir.path(), clock);
        db.exec("CREATE TABLE more (a)");
    });
    QVERIFY2(text.startsWith("The database " + path + " cannot be"), qPrintable(text));
    QVERIFY2(text.contains("the disk is read-only"), qPrintable(text));
    QVERIFY2(!text.contains("does not exist"), qPrintable(text));
    QVERIFY2(text.contains("Make the disk writable"), qPrintable(text));
}

QTEST_GUILESS_MAIN(TstDatabaseFailures)
#include "tst_databasefailures.moc"
