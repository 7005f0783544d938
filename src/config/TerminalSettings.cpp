#include "config/TerminalSettings.h"

#include "config/DirectoryText.h"
#include "config/SettingsNames.h"
#include "config/SettingsText.h"

#include <exception>

namespace N = SettingsNames;
using SettingsText::flagText;
using SettingsText::isFlagSet;
using SettingsText::toIntStrict;

namespace {

// A value that is present but empty is not absent: it does not fall back to defaultValue but
// throws. Spaces are refused too, so " 3" fails.
int strictNumber(const SettingsView &view, const QString &name, int defaultValue) {
    return toIntStrict(view.readText(N::TapiKey, name, SettingsText::numberText(defaultValue)));
}

// defaultValue counts only when the value is absent; any stored text other than exactly "True"
// gives false, even where the default is true.
bool flag(const SettingsView &view, const QString &name, bool defaultValue) {
    return isFlagSet(view.readText(N::TapiKey, name, flagText(defaultValue)));
}

} // namespace

// The Faxes and MsgIn folders and the option text are repeated as read defaults in loadFaxPath,
// loadMailboxes and loadOptionMessages. Change them in both places, or load and defaults will
// disagree for an absent value.
TerminalSettings TerminalSettings::defaults(const QString &baseDirectory) {
    TerminalSettings s;
    s.faxPath = DirectoryText::join(baseDirectory, QStringLiteral("Faxes"));
    for (int d = 0; d < 10; ++d) {
        s.msgIn[d] = DirectoryText::join(baseDirectory, QStringLiteral("MsgIn"));
        s.optionMsgs[d] = QStringLiteral("Playing Option Msg: Option#%1").arg(d);
    }
    return s;
}

TerminalSettings TerminalSettings::load(const SettingsStore &store, const QString &baseDirectory) {
    TerminalSettings s = defaults(baseDirectory);
    const SettingsView view = store.open(TelephonyTop);
    s.loadStartup(view);
    s.loadLineDevices(view);
    s.loadDialAndRecording(view);
    s.loadFaxPath(view, baseDirectory);
    s.loadCallerLookup(view);
    s.loadMailboxes(view, baseDirectory);
    s.loadOptionMessages(view);
    return s;
}

void TerminalSettings::loadStartup(const SettingsView &view) {
    server = flag(view, N::Server, true);
    // server has to be read first, because it decides whether Lines is looked at. On a workstation
    // a malformed Lines therefore cannot stop the load.
    lines = server ? strictNumber(view, N::Lines, 0) : 0;
    recMsgNo = strictNumber(view, N::RecMsgNo, 0);
    bringWindowToFront = flag(view, N::BringWindowToFront, true);
    // An absent value reads as the empty text, which is not "False", so docking is on by default.
    dockWindows = SettingsText::isDockWindowsSet(view.readText(N::TapiKey, N::DockWindows));
}

void TerminalSettings::loadLineDevices(const SettingsView &view) {
    // All ten devices are read, whatever the value of lines.
    for (int n = 1; n <= MaxLines; ++n)
        lineDevices[n - 1] = view.readText(N::TapiKey, N::lineDevice(n));
}

void TerminalSettings::loadCallerLookup(const SettingsView &view) {
    bool ok = false;
    // More lenient than strictNumber: surrounding spaces are dropped, and absent or non-numeric
    // text gives DigitsLookup instead of throwing. Another number, such as 5, is kept as it is.
    const int value = view.readText(N::TapiKey, N::CIDAlgorithm).trimmed().toInt(&ok);
    callerIdAlgorithm = ok ? value : DigitsLookup;
}

void TerminalSettings::loadDialAndRecording(const SettingsView &view) {
    // These literals repeat the member initialisers and must stay equal to them. The member's
    // present value is not the fallback, so loading into a used object resets absent values to the
    // literals.
    dialAttempts = strictNumber(view, N::DialAttempts, 3);
    retryWait = strictNumber(view, N::RetryWait, 60);
    maxMsgLength = strictNumber(view, N::MaxMsgLength, 60);
    silenceThreshold = strictNumber(view, N::SilenceThreshold, 50);
    trimSeconds = strictNumber(view, N::TrimSeconds, 2);
    sampleRate = strictNumber(view, N::SampleRate, 8000);
    bitRate = strictNumber(view, N::BitRate, 16);
}

void TerminalSettings::loadFaxPath(const SettingsView &view, const QString &baseDirectory) {
    faxPath = view.readText(N::TapiKey, N::FaxPath,
                            DirectoryText::join(baseDirectory, QStringLiteral("Faxes")));
}

void TerminalSettings::loadMailboxes(const SettingsView &view, const QString &baseDirectory) {
    const QString defaultDir = DirectoryText::join(baseDirectory, QStringLiteral("MsgIn"));
    // OptionOrder sets only the sequence of reads. The digit itself is the index, so option 0
    // lands in msgIn[0] whenever its turn comes.
    for (int d : N::OptionOrder)
        msgIn[d] = view.readText(N::TapiKey, N::msgIn(d), defaultDir);
    // A PIN that cannot be unsealed throws here, after the message paths are already assigned and
    // before the remaining PINs are read.
    for (int d : N::OptionOrder)
        mailBoxPins[d] = view.readPin(N::TapiKey, N::mailBoxPin(d));
    mailBoxDeletePin = view.readPin(N::TapiKey, N::MailBoxDeletePin);
    pageBoxDeletePin = view.readPin(N::TapiKey, N::PageBoxDeletePin);
}

void TerminalSettings::loadOptionMessages(const SettingsView &view) {
    for (int d : N::OptionOrder)
        optionMsgs[d] = view.readText(N::TapiKey, N::optionMsg(d),
                                      QStringLiteral("Playing Option Msg: Option#%1").arg(d));
}

void TerminalSettings::addTelephonyDefaults(SettingsChanges &changes) const {
    changes.writeNumber(TelephonyTop, N::TapiKey, N::Lines, lines);
    changes.writeNumber(TelephonyTop, N::TapiKey, N::DialAttempts, dialAttempts);
    changes.writeNumber(TelephonyTop, N::TapiKey, N::RetryWait, retryWait);
    changes.writeNumber(TelephonyTop, N::TapiKey, N::MaxMsgLength, maxMsgLength);
    changes.writeNumber(TelephonyTop, N::TapiKey, N::SilenceThreshold, silenceThreshold);
    changes.writeNumber(TelephonyTop, N::TapiKey, N::TrimSeconds, trimSeconds);
    changes.writeNumber(TelephonyTop, N::TapiKey, N::SampleRate, sampleRate);
    changes.writeNumber(TelephonyTop, N::TapiKey, N::BitRate, bitRate);
}

void TerminalSettings::addMailboxes(SettingsChanges &changes) const {
    for (int d : N::OptionOrder)
        changes.writeText(TelephonyTop, N::TapiKey, N::msgIn(d), msgIn[d]);
    for (int d : N::OptionOrder)
        changes.writePin(TelephonyTop, N::TapiKey, N::mailBoxPin(d), mailBoxPins[d]);
    changes.writePin(TelephonyTop, N::TapiKey, N::MailBoxDeletePin, mailBoxDeletePin);
    changes.writePin(TelephonyTop, N::TapiKey, N::PageBoxDeletePin, pageBoxDeletePin);
}

void TerminalSettings::addOptionMessages(SettingsChanges &changes) const {
    for (int d : N::OptionOrder)
        changes.writeText(TelephonyTop, N::TapiKey, N::optionMsg(d), optionMsgs[d]);
}

void TerminalSettings::writeServer(const SettingsStore &store, bool server) {
    store.writeText(TelephonyTop, N::TapiKey, N::Server, flagText(server));
}

void TerminalSettings::writeRecMsgNo(const SettingsStore &store, int recMsgNo) {
    store.writeNumber(TelephonyTop, N::TapiKey, N::RecMsgNo, recMsgNo);
}

void TerminalSettings::writeBringWindowToFront(const SettingsStore &store, bool set) {
    store.writeText(TelephonyTop, N::TapiKey, N::BringWindowToFront, flagText(set));
}

void TerminalSettings::writeDockWindows(const SettingsStore &store, bool set) {
    store.writeText(TelephonyTop, N::TapiKey, N::DockWindows, flagText(set));
}

void TerminalSettings::writeLineDevice(const SettingsStore &store, int lineNumber,
                                       const QString &device) {
    store.writeText(TelephonyTop, N::TapiKey, N::lineDevice(lineNumber), device);
}

void TerminalSettings::writeFaxPath(const SettingsStore &store, const QString &path) {
    store.writeText(TelephonyTop, N::TapiKey, N::FaxPath, path);
}

bool TerminalSettings::readSharedGroup(const SettingsStore &store) {
    try {
        return flag(store.open(TelephonyTop), QString(N::SharedGroup), false);
    } catch (const std::exception &) {
        return false;
    }
}

int TerminalSettings::readLines(const SettingsStore &store) {
    return toIntStrict(store.readText(TelephonyTop, N::TapiKey, N::Lines, QStringLiteral("0")));
}
