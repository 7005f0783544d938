// The profile's text files and the names made from outside input. The first byte picks the
// input's kind, the rest is the input: 0 aliases.ini, 1 a lookup list, 2 the paging list, 3 the
// help file, 4 CallRec.txt, 5 a sealed value from the settings, 6 a caller ID and company that
// name a message (split at the first NUL), 7 a fax file name, 8 a database address, 9 what a
// crash leaves of a recording, 10 what a crash leaves of a fax's pages.
#include "FuzzSupport.h"

#include "browsers/CallRecordLog.h"
#include "config/AliasFile.h"
#include "config/PagingList.h"
#include "config/PinSealer.h"
#include "config/SettingsError.h"
#include "fax/FaxFileNames.h"
#include "line/FaxRecovery.h"
#include "line/MessageFileNames.h"
#include "line/RecordingRecovery.h"
#include "line/WaveFile.h"
#include "prospects/Database.h"
#include "prospects/LookupLists.h"
#include "shell/HelpFile.h"
#include "support/ScriptedPrompts.h"

#include <QDate>
#include <QDir>
#include <exception>

using FuzzSupport::require;

namespace {

void aliases(const QString &path) {
    ScriptedPrompts prompts;
    const AliasFile file(path);
    for (const char *name :
         {AliasFile::Parlumen, AliasFile::ParlumenData, AliasFile::ParlumenLocal})
        file.aliasDirectory(QString::fromLatin1(name), prompts);
}

void lookupList(const QString &path) {
    ScriptedPrompts prompts;
    const auto entries = LookupLists::read(path, prompts);
    if (!entries)
        return;
    // What is written back reads back the same.
    const QString copy = path + QStringLiteral(".copy");
    require(LookupLists::write(copy, *entries, prompts), "a lookup list can be written back");
    const auto again = LookupLists::read(copy, prompts);
    require(again && *again == *entries, "a lookup list reads back as written");
}

void pagingList(const QString &path) {
    PagingList list(path);
    try {
        const int before = list.count();
        require(before >= 0, "the message count is never negative");
        list.readText(QStringLiteral("MsgFile"), QString::number(before));
        const int after = list.appendMessage(QStringLiteral("/msgs/Call1 0161.wav"));
        require(after == before + 1, "an appended message counts once");
        require(list.readText(QStringLiteral("MsgFile"), QString::number(after)) ==
                    QStringLiteral("/msgs/Call1 0161.wav"),
                "an appended message reads back");
    } catch (const SettingsError &) {
        // A file the paging list cannot take is told; nothing else.
    }
}

void helpFile(const QString &path) {
    const HelpFile help = HelpFile::load(path);
    help.topic(HelpFile::ContentsTopic);
    for (const char *word : {"line", "", "<", "\xc3\xa4"})
        help.search(QString::fromUtf8(word));
}

void callRecords(const QString &path) {
    QString error;
    CallRecordLog(path).load(&error);
}

void sealed(const QByteArray &input) {
    static const PinSealer sealer(FuzzSupport::scratch().filePath("seal.key"), "fuzz-machine");
    const QString text = QString::fromUtf8(input);
    try {
        const QString pin = sealer.unseal(text);
        // Only a text that is not sealed comes back as it is.
        require(PinSealer::isSealed(text) || pin == text, "an unsealed text is the PIN itself");
    } catch (const SettingsError &) {
    }
    // Whatever is sealed opens to itself.
    if (text.isValidUtf16())
        require(sealer.unseal(sealer.seal(text)) == text, "a sealed value opens to itself");
}

void messageName(const QByteArray &input) {
    const qsizetype split = input.indexOf('\0');
    const QString callerId = QString::fromUtf8(input.left(split < 0 ? input.size() : split));
    const QString company = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));
    const QString mailbox = QStringLiteral("/msgs/Sales");
    for (const int limit : {255, 40, 12}) {
        const QString file = MessageFileNames::messageFile(mailbox, 42, company, callerId, limit);
        require(file.startsWith(mailbox + QStringLiteral("/Call42 ")), "the name keeps its number");
        const QString name = file.mid(mailbox.size() + 1);
        require(!name.contains(u'/') && !name.contains(u'\\'), "the name names no folder");
        require(QDir::cleanPath(file) == file, "the name climbs nowhere");
        require(name.endsWith(QStringLiteral(".wav")), "the name ends in .wav");
        require(name.toUtf8().size() <= limit, "the name fits its file system");
    }
}

void faxName(const QByteArray &input) {
    const QDate day(2026, 12, 21);
    const int number = FaxFileNames::numberOf(QString::fromUtf8(input), day);
    require(number >= 0 && number <= FaxFileNames::MaxNumber, "a fax number is in range");
    if (number > 0)
        require(FaxFileNames::numberOf(FaxFileNames::fileName(day, number), day) == number,
                "a fax name gives back its number");
}

void databaseAddress(const QByteArray &input) {
    const QString text = QString::fromUtf8(input);
    if (!Database::isServerAddress(text))
        return;
    // An address is looked at without reaching for a server: only its form is judged.
    require(text.startsWith(QStringLiteral("postgres"), Qt::CaseInsensitive),
            "a server address names its kind");
}

void recording(const QByteArray &input) {
    const QString dir = FuzzSupport::freshFolder("MsgIn");
    FuzzSupport::writeFile(dir + QStringLiteral("/Call7 Acme 0161.wav.part"), input);
    QStringList problems;
    const auto found = RecordingRecovery::recover({dir}, problems);
    require(found.size() + problems.size() == 1, "each file is kept or told");
    for (const RecordingRecovery::Recovered &r : found) {
        require(QFileInfo(r.recording.file).dir() == QDir(dir), "kept in its own folder");
        require(!r.recording.file.endsWith(QStringLiteral(".part")), "kept under its own name");
        // What is kept is a wave file that reads.
        WaveFile::info(r.recording.file);
    }
}

void fax(const QByteArray &input) {
    const QString faxes = FuzzSupport::freshFolder("Faxes");
    QDir().mkpath(FaxRecovery::incomingDirectory(faxes));
    FuzzSupport::writeFile(
        FaxRecovery::incomingDirectory(faxes) + QStringLiteral("/fax-abcdef.tif"), input);
    QStringList problems;
    const auto found = FaxRecovery::recover(faxes, problems);
    for (const FaxRecovery::Recovered &r : found)
        require(r.pages > 0 && QFileInfo::exists(r.file), "a kept fax has its pages");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    FuzzSupport::ensureApplication();
    const uint8_t kind = data[0];
    const QByteArray input = FuzzSupport::bytes(data + 1, size - 1);
    const auto file = [&](const char *name) {
        return FuzzSupport::inputFile(name, data + 1, size - 1);
    };
    try {
        switch (kind % 11) {
        case 0:
            aliases(file("aliases.ini"));
            break;
        case 1:
            lookupList(file("Sales.txt"));
            break;
        case 2:
            pagingList(file("PageMsg.ini"));
            break;
        case 3:
            helpFile(file("Telvoran.hlp"));
            break;
        case 4:
            callRecords(file("CallRec.txt"));
            break;
        case 5:
            sealed(input);
            break;
        case 6:
            messageName(input);
            break;
        case 7:
            faxName(input);
            break;
        case 8:
            databaseAddress(input);
            break;
        case 9:
            recording(input);
            break;
        case 10:
            fax(input);
            break;
        }
    } catch (const std::exception &) {
        // A file that cannot be read is an error the program tells, not a crash.
    }
    return 0;
}
