#pragma once

#include "browsers/IncomingMessages.h"

#include <QDialog>

class DeskSettings;
class RecMsgCounter;
class UserPrompts;
class WavePlayer;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeView;

// The incoming messages browser: the wave files of a mailbox directory, the chosen message's
// player, delete, delete all, rename and, on the main terminal, the reset of the message number.
class TMessageIn final : public QDialog {
    Q_OBJECT
public:
    // `counter` is the running message number the lines advance; a reset sets it to 0 at once.
    TMessageIn(DeskSettings &settings, const QString &baseDirectory, bool isMainTerminal,
               RecMsgCounter &counter, UserPrompts &prompts, WavePlayer &player,
               QWidget *parent = nullptr);

    IncomingMessages &messages() { return m_messages; }
    void done(int result) override;

signals:
    void helpRequested(int topic);

private:
    void showFiles();
    void showSelection();
    void showDirectory();
    void onFileActivated(QListWidgetItem *item);

    IncomingMessages m_messages;
    QFileSystemModel *m_dirModel = nullptr;
    QTreeView *m_dirTree = nullptr;
    QLabel *m_dirLabel = nullptr;
    QListWidget *m_files = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_resetButton = nullptr;
};
