#pragma once

#include <QDialog>

class MailOutbox;
class QPushButton;
class QTableWidget;
class UserPrompts;

// The mails waiting for the server, each with its state and the server's last answer; a failed
// mail can be sent again ("Retry") or thrown away ("Delete").
class TMailOutbox final : public QDialog {
    Q_OBJECT
public:
    TMailOutbox(MailOutbox &outbox, UserPrompts &prompts, QWidget *parent = nullptr);

    QTableWidget *grid() const { return m_grid; }
    // The chosen row's mail; empty when none is chosen.
    QString selectedId() const;
    void retrySelected();
    void deleteSelected();

private:
    void refresh();

    MailOutbox &m_outbox;
    UserPrompts &m_prompts;
    QTableWidget *m_grid = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_delete = nullptr;
};
