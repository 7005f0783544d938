#include "browsers/CallRecordLog.h"

#include <QFile>
#include <QFileInfo>

QString CallRecordLog::load(QString *error) const {
    if (error)
        error->clear();
    if (!QFileInfo::exists(m_path))
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "Cannot read " + m_path + ": " + file.errorString();
        return {};
    }
    // Lines end with CR LF in the file and with LF in the text area.
    QString text = QString::fromUtf8(file.readAll());
    text.replace("\r\n", "\n");
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

void CallRecordLog::empty() const {
    if (QFileInfo::exists(m_path))
        QFile::remove(m_path);
}
