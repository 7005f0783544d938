#pragma once

#include "config/MessagePaths.h"

#include <QDialog>
#include <array>

class DeskSettings;
class UserPrompts;
class QLineEdit;

// The message paths dialog: the ten mailbox directories with their remote PINs and the delete
// PIN. Loads when created; every close stores all twenty-two values and says when they apply.
class TPathForm final : public QDialog {
    Q_OBJECT
public:
    TPathForm(DeskSettings &settings, const QString &baseDirectory, UserPrompts &prompts,
              QWidget *parent = nullptr);

    void done(int result) override;

signals:
    void helpRequested(int topic);

private:
    DeskSettings &m_settings;
    UserPrompts &m_prompts;
    MessagePaths m_paths;
    // False when a value could not be read: the boxes then show blanks, not what is stored.
    bool m_loaded = true;
    std::array<QLineEdit *, MessagePaths::RowCount> m_directories{};
    std::array<QLineEdit *, MessagePaths::RowCount> m_pins{};
    QLineEdit *m_deletePin = nullptr;
    QLineEdit *m_pageBoxDeletePin = nullptr;
};
