#include "browsers/ui/TIncommingCallLog.h"

#include "common/UserPrompts.h"
#include "widgets/DialogButtons.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TIncommingCallLog::TIncommingCallLog(const QString &callRecordFile, UserPrompts &prompts,
                                     QWidget *parent)
    : QDialog(parent)
    , m_log(callRecordFile)
    , m_text(new QPlainTextEdit(this)) {
    setObjectName("IncommingCallLog");
    setWindowTitle("Incomming Call Log");
    m_text->setObjectName("Memo1");
    m_text->setAccessibleName(tr("Call log"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFont("Monospace"));

    auto *empty = new QPushButton("&Empty File", this);
    empty->setObjectName("BtnEmptyFile");
    empty->setAutoDefault(false);
    auto *help = DialogButtons::help(this, "BtnHelp");
    auto *close = DialogButtons::close(this, "BtnClose");
    connect(empty, &QPushButton::clicked, this, &TIncommingCallLog::emptyFile);
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(10); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(empty);
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(560, 400);

    QString error;
    m_text->setPlainText(m_log.load(&error));
    if (!error.isEmpty())
        prompts.error(error);
}

QString TIncommingCallLog::text() const {
    return m_text->toPlainText();
}

// Empties the file first and then the text box, without asking the user here.
void TIncommingCallLog::emptyFile() {
    m_log.empty();
    m_text->clear();
}
