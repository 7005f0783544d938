/*
 * Checks the paging list, a small INI file that holds a message count under MsgNo and the message
 * paths under MsgFile, numbered from 1. Appending raises the count and adds the entry of that
 * number, and a reset starts the numbering again. Most checks compare the whole file byte for
 * byte, so line ends, order and untouched lines count as well.
 */
#include "config/PagingList.h"
#include "config/SettingsError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestPagingList : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    // A missing file and an empty one both come back as empty bytes.
    QByteArray bytes() const {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void put(const QByteArray &content) {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private slots:
    // A new directory for each test, so none starts with a list left by another. Assigning the new
    // pointer deletes the old directory.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(PagingList::FileName);
    }

    void twoPagedMessagesThenRemoteReset() {
        PagingList list(m_path);
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.appendMessage("/srv/T/MsgIn/Call1 Acme 0123.wav"), 1);
        QCOMPARE(list.appendMessage("/srv/T/MsgIn/Call2.wav"), 2);
        QCOMPARE(bytes(), QByteArray("[MsgNo]\r\nCount=2\r\n"
                                     "[MsgFile]\r\n1=/srv/T/MsgIn/Call1 Acme 0123.wav\r\n"
                                     "2=/srv/T/MsgIn/Call2.wav\r\n"));
        QCOMPARE(list.messagePaths(),
                 QStringList({"/srv/T/MsgIn/Call1 Acme 0123.wav", "/srv/T/MsgIn/Call2.wav"}));

        // The count stays in the file as 0, but the MsgFile section goes entirely, so no old path
        // can turn up under a number that is used again.
        list.reset();
        QCOMPARE(bytes(), QByteArray("[MsgNo]\r\nCount=0\r\n"));
        QCOMPARE(list.messagePaths(), QStringList());
        QCOMPARE(list.appendMessage("/srv/T/MsgIn/Call3.wav"), 1);
        QCOMPARE(list.messagePaths(), QStringList{"/srv/T/MsgIn/Call3.wav"});
    }

    void namesIgnoreCaseAndOtherLinesAreKept() {
        // Only the changed line is rewritten, as "count=2" in its existing spelling. The new entry
        // goes after the last one of its section, before the blank line, and the LF line ends
        // become CR LF.
        put("; paging list\n[msgno]\ncount = 1\n\n[MSGFILE]\n1=/a.wav\n\n[Other]\nx=y\n");
        PagingList list(m_path);
        QCOMPARE(list.readText("MsgNo", "Count"), QString("1"));
        QCOMPARE(list.appendMessage("/b.wav"), 2);
        QCOMPARE(bytes(), QByteArray("; paging list\r\n[msgno]\r\ncount=2\r\n\r\n"
                                     "[MSGFILE]\r\n1=/a.wav\r\n2=/b.wav\r\n\r\n"
                                     "[Other]\r\nx=y\r\n"));
        list.reset();
        QCOMPARE(bytes(), QByteArray("; paging list\r\n[msgno]\r\ncount=0\r\n\r\n"
                                     "[Other]\r\nx=y\r\n"));
    }

    void readWriteErase() {
        PagingList list(m_path);
        QCOMPARE(list.readText("MsgNo", "Count", "0"), QString("0"));
        // Reading must not create the file.
        QVERIFY(!QFile::exists(m_path));
        list.writeText("A", "k", "1");
        list.writeText("B", "k", "2");
        // Section and key match in any case, so this replaces the value under A instead of adding
        // a second section.
        list.writeText("a", "K", "3");
        QCOMPARE(list.readText("A", "k"), QString("3"));
        list.eraseSection("b");
        QCOMPARE(list.readText("B", "k", "gone"), QString("gone"));
        QCOMPARE(bytes(), QByteArray("[A]\r\nk=3\r\n"));
        list.eraseSection("never there");
        QCOMPARE(bytes(), QByteArray("[A]\r\nk=3\r\n"));
        // A line break would split the value into two lines of the file, so it is refused before
        // anything is written.
        QVERIFY_THROWS_EXCEPTION(SettingsError, list.writeText("A", "k", "two\nlines"));
        QCOMPARE(bytes(), QByteArray("[A]\r\nk=3\r\n"));
    }

    // Treating "two" as 0 would make the next append start again at entry 1, so both calls throw
    // and leave the file as it was.
    void countThatIsNotANumberIsAnErrorAndChangesNothing() {
        put("[MsgNo]\r\nCount=two\r\n");
        PagingList list(m_path);
        QVERIFY_THROWS_EXCEPTION(SettingsConversionError, list.appendMessage("/c.wav"));
        QVERIFY_THROWS_EXCEPTION(SettingsConversionError, list.messagePaths());
        QCOMPARE(bytes(), QByteArray("[MsgNo]\r\nCount=two\r\n"));
    }

    void missingEntryListsAsEmpty() {
        // The count decides the length: three entries, with an empty text for number 2, so that
        // positions still match the numbers.
        put("[MsgNo]\r\nCount=3\r\n[MsgFile]\r\n1=/a.wav\r\n3=/c.wav\r\n");
        QCOMPARE(PagingList(m_path).messagePaths(), QStringList({"/a.wav", "", "/c.wav"}));
    }
};

QTEST_GUILESS_MAIN(TestPagingList)
#include "tst_paginglist.moc"
