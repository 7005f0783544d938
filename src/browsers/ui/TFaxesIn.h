#pragma once

#include "browsers/FaxPageReader.h"
#include "browsers/ReceivedFaxes.h"

#include <QDialog>
#include <memory>

class DeskSettings;
class UserPrompts;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPrinter;
class QScrollArea;

// The received faxes viewer: a fax file page by page, zoom, select all and copy, print, rename
// and delete, and the fax directory setting.
class TFaxesIn final : public QDialog {
    Q_OBJECT
public:
    TFaxesIn(DeskSettings &settings, const QString &baseDirectory, bool isMainTerminal,
             UserPrompts &prompts, QWidget *parent = nullptr);
    ~TFaxesIn() override;

    ReceivedFaxes &faxes() { return m_faxes; }

    void zoomIn();
    void zoomOut();
    void copy();
    void print();
    void printerSetup();
    void done(int result) override;

signals:
    void helpRequested(int topic);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFax();
    QPrinter &printer();

    FaxDocumentPageReader m_reader;
    ReceivedFaxes m_faxes;
    std::unique_ptr<QPrinter> m_printer;
    QLineEdit *m_pathBox = nullptr;
    QLabel *m_status = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_image = nullptr;
};
