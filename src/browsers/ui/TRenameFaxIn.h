#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

// Renames the fax file last chosen in the faxes viewer.
class TRenameFaxIn final : public QDialog {
    Q_OBJECT
public:
    TRenameFaxIn(const QString &path, const QString &initialName, QWidget *parent = nullptr);

    QString newName() const;
    static std::optional<QString> ask(QWidget *parent, const QString &path,
                                      const QString &initialName);

private:
    QLineEdit *m_newName;
};
