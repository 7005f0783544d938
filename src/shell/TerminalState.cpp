#include "shell/TerminalState.h"

#include "common/DateFormats.h"
#include "config/ParlumenSettings.h"
#include "config/SettingsStore.h"
#include "config/TerminalSettings.h"

#include <QDir>
#include <QFile>

QString TerminalState::helpFile() const {
    return QDir(m_baseDirectory).filePath(QStringLiteral("Help/Telvoran.hlp"));
}

void TerminalState::loadAtFirstShow(const SettingsStore &store) {
    TerminalSettings t = TerminalSettings::defaults(m_baseDirectory);
    t.loadStartup(store.open(TopKey::SoftwareQuillmere));
    m_shared.isMainTerminal = t.server;
    m_lineCount = t.server ? t.lines : 0;
    m_shared.setRecMsgNo(t.recMsgNo);
    m_shared.bringWindowToFront = t.bringWindowToFront;
    m_dockWindows = t.dockWindows;
    const ParlumenSettings parlumen = ParlumenSettings::load(store, m_baseDirectory);
    m_exportFile = parlumen.exportFile();
    m_callLogFile = parlumen.callLogFile();
    m_callRecordFile = parlumen.callRecordFile();
}

void TerminalState::storeRecMsgNo(const SettingsStore &store) const {
    TerminalSettings::writeRecMsgNo(store, m_shared.recMsgNo());
}

QString TerminalState::closingLine(const QDateTime &now, int callsDialled) {
    return DateFormats::formatDateTime(now) + u' ' + QString::number(callsDialled);
}

QString TerminalState::appendClosingLine(const QDateTime &now, int callsDialled) const {
    if (m_callLogFile.isEmpty())
        return {};
    QFile file(m_callLogFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("Cannot open file \"%1\". %2").arg(m_callLogFile, file.errorString());
    const QByteArray line = (closingLine(now, callsDialled) + QStringLiteral("\r\n")).toUtf8();
    if (file.write(line) != line.size())
        return QStringLiteral("Cannot write file \"%1\". %2")
            .arg(m_callLogFile, file.errorString());
    return {};
}
