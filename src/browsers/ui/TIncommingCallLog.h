#pragma once

#include "browsers/CallRecordLog.h"

#include <QDialog>

class UserPrompts;
class QPlainTextEdit;

// Shows the terminal's call record file and empties it. Typing in the text is possible but is
// never saved.
class TIncommingCallLog final : public QDialog {
    Q_OBJECT
public:
    TIncommingCallLog(const QString &callRecordFile, UserPrompts &prompts,
                      QWidget *parent = nullptr);

    QString text() const;
    void emptyFile();

signals:
    void helpRequested(int topic);

private:
    CallRecordLog m_log;
    QPlainTextEdit *m_text;
};
