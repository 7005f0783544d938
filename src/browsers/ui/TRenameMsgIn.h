#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

// Renames one incoming message: shows its description and takes the new file name.
class TRenameMsgIn final : public QDialog {
    Q_OBJECT
public:
    TRenameMsgIn(const QString &description, const QString &initialName, QWidget *parent = nullptr);

    QString newName() const;
    // Runs the dialog modally: the typed name after OK, nullopt after "&Close".
    static std::optional<QString> ask(QWidget *parent, const QString &description,
                                      const QString &initialName);

private:
    QLineEdit *m_newName;
};
