#include "config/TapiDefaultsValues.h"

#include "config/SettingsError.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "config/SettingsText.h"

#include <algorithm>

namespace N = SettingsNames;

TapiDefaultsValues::Mode TapiDefaultsValues::modeFromText(const QString &text) {
    return text == QLatin1String(OneLineText) ? Mode::OneLine : Mode::AllLines;
}

QString TapiDefaultsValues::keyPath(Mode mode, int lineNumber) {
    return mode == Mode::OneLine ? N::lineKey(lineNumber) : QString(N::TapiKey);
}

QString TapiDefaultsValues::caption(Mode mode, int lineNumber) {
    if (mode == Mode::OneLine)
        return QStringLiteral("Telephony Defaults - Line ") + QString::number(lineNumber) +
               QStringLiteral(" Specific");
    return QStringLiteral("Telephony Defaults - For All Lines");
}

TapiDefaultsValues TapiDefaultsValues::loadMainTerminal(const SettingsStore &store, Mode mode,
                                                        int lineNumber, int currentLineCount,
                                                        std::optional<QString> *conversionError) {
    TapiDefaultsValues v;
    v.lines = std::clamp(currentLineCount, MinLines, MaxLines);
    const QString key = keyPath(mode, lineNumber);
    const SettingsView view = store.open(TelephonyTop);
    // Each value is read and converted before the next; a failed conversion leaves the rest
    // as designed, as the dialog's controls would be.
    auto number = [&](const QString &name, int &into) {
        into = SettingsText::toIntStrict(view.readText(key, name, SettingsText::numberText(into)));
    };
    auto flag = [&](const QString &name, bool &into) {
        into = SettingsText::isFlagSet(view.readText(key, name, SettingsText::flagText(into)));
    };
    auto text = [&](const QString &name, QString &into) { into = view.readText(key, name, into); };
    try {
        number(N::MaxMsgLength, v.maxMsgLength);
        number(N::SilenceThreshold, v.silenceThreshold);
        v.silenceThreshold =
            std::clamp(v.silenceThreshold, MinSilenceThreshold, MaxSilenceThreshold);
        number(N::TrimSeconds, v.trimSeconds);
        number(N::SampleRate, v.sampleRate);
        number(N::BitRate, v.bitRate);
        number(N::DialAttempts, v.dialAttempts);
        number(N::RetryWait, v.retryWait);
        flag(N::MsgPaging, v.line.msgPaging);
        text(N::PageNumber, v.line.pageNumber);
        flag(N::PlayPagingWave, v.line.playPagingWave);
        number(N::Ring, v.line.ring);
        flag(N::AutoAnswer, v.line.autoAnswer);
        text(N::DialPrefix, v.line.dialPrefix);
        flag(N::AutoCID, v.line.autoCID);
        flag(N::CIDFix, v.line.cidFix);
        flag(N::UsePin, v.line.usePin);
        flag(N::ExcludeCanvassCalls, v.line.excludeCanvassCalls);
        flag(N::ConfigModem, v.line.configModem);
        flag(N::AcceptMsg, v.line.acceptMsg);
        flag(N::AcceptCallOutofHrs, v.line.acceptCallOutofHrs);
        flag(N::AcceptMsgBeforeMusic, v.line.acceptMsgBeforeMusic);
        flag(N::AcceptFaxes, v.line.acceptFaxes);
        number(N::TimeOut, v.line.timeOut);
    } catch (const SettingsConversionError &e) {
        if (conversionError)
            *conversionError = e.text();
    }
    return v;
}

TapiDefaultsValues TapiDefaultsValues::loadWorkstation(const SettingsStore &store, Mode mode,
                                                       int lineNumber) {
    TapiDefaultsValues v;
    v.line.dialPrefix = store.readText(TelephonyTop, keyPath(mode, lineNumber), N::DialPrefix);
    return v;
}

void TapiDefaultsValues::storeMainTerminal(const SettingsStore &store, Mode mode,
                                           int lineNumber) const {
    SettingsChanges changes;
    if (mode == Mode::OneLine) {
        line.addTo(changes, keyPath(mode, lineNumber));
    } else {
        const QString tapi = N::TapiKey;
        changes.writeNumber(TelephonyTop, tapi, N::Lines, lines);
        changes.writeNumber(TelephonyTop, tapi, N::MaxMsgLength, maxMsgLength);
        changes.writeNumber(TelephonyTop, tapi, N::SilenceThreshold, silenceThreshold);
        changes.writeNumber(TelephonyTop, tapi, N::TrimSeconds, trimSeconds);
        changes.writeNumber(TelephonyTop, tapi, N::SampleRate, sampleRate);
        changes.writeNumber(TelephonyTop, tapi, N::BitRate, bitRate);
        changes.writeNumber(TelephonyTop, tapi, N::DialAttempts, dialAttempts);
        changes.writeNumber(TelephonyTop, tapi, N::RetryWait, retryWait);
        line.addAllLines(changes, lines);
    }
    store.commit(changes);
}

void TapiDefaultsValues::storeWorkstation(const SettingsStore &store, Mode mode,
                                          int lineNumber) const {
    store.writeText(TelephonyTop, keyPath(mode, lineNumber), N::DialPrefix, line.dialPrefix);
}
