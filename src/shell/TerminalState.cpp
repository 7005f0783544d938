/*
 * Fills the terminal's start-up values from the settings store and writes back what has to outlast
 * the run. The base directory must be set before loadAtFirstShow(), because the defaults and the
 * file names are worked out from it.
 */
#include "shell/TerminalState.h"

#include "common/DateFormats.h"
#include "config/ParlumenSettings.h"
#include "config/SettingsStore.h"
#include "config/TerminalSettings.h"
#include "line/CallLog.h"

#include <QDir>
#include <stdexcept>

QString TerminalState::helpFile() const {
    return QDir(m_baseDirectory).filePath(QStringLiteral("Help/Telvoran.hlp"));
}

void TerminalState::loadAtFirstShow(const SettingsStore &store) {
    TerminalSettings t = TerminalSettings::defaults(m_baseDirectory);
    t.loadStartup(store.open(TopKey::SoftwareQuillmere));
    m_shared.setMainTerminal(t.server);
    // A workstation ignores its own stored Lines value: with 4 stored it still holds 0 until
    // receiveLineCount() brings the main terminal's count.
    m_lineCount = t.server ? t.lines : 0;
    m_shared.setRecMsgNo(t.recMsgNo);
    m_shared.setBringWindowToFront(t.bringWindowToFront);
    m_dockWindows = t.dockWindows;
    const ParlumenSettings parlumen = ParlumenSettings::load(store, m_baseDirectory);
    m_exportFile = parlumen.exportFile();
    m_callLogFile = parlumen.callLogFile();
    // The lines append their call record lines to it.
    m_shared.setCallRecordFile(parlumen.callRecordFile());
}

void TerminalState::storeRecMsgNo(const SettingsStore &store) const {
    TerminalSettings::writeRecMsgNo(store, m_shared.recMsgNo());
}

QString TerminalState::appendClosingLine(const QDateTime &now) const {
    // Success gives an empty text too, so a caller only has something to show when the text is not
    // empty.
    if (m_callLogFile.isEmpty())
        return {};
    try {
        CallLog::appendLine(m_callLogFile, CallLog::closingLine(now, m_shared.callsDialled()));
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}
