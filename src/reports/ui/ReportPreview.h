#pragma once

#include "common/Clock.h"
#include "reports/ReportExport.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QProgressBar;
class QScrollArea;
class QSpinBox;
class QToolButton;
class ReportLayout;
class ReportPageCanvas;
class SaveFileChooser;
class UserPrompts;

// The preview window of a report: shows one page at a time with zoom and page movement, lays
// the rest of the report out a few pages per event-loop turn (showing progress), and prints or
// saves the report.
class ReportPreview final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportPreview)
public:
    enum class ZoomMode { FitWidth, FitPage, Factor };
    static constexpr int PagesPerTurn = 2;

    ReportPreview(ReportLayout &layout, Clock &clock, UserPrompts &prompts, SaveFileChooser &files,
                  QWidget *parent = nullptr);
    ~ReportPreview() override;

    int currentPage() const { return m_page; } // 0-based
    void showPage(int index);
    void firstPage() { showPage(0); }
    void priorPage() { showPage(m_page - 1); }
    void nextPage();
    void lastPage();

    ZoomMode zoomMode() const { return m_zoomMode; }
    // Scale against the page's real size on the screen (1.0: actual size).
    double zoomFactor() const { return m_factor; }
    void setZoomMode(ZoomMode mode);
    void setZoomFactor(double factor);
    void zoomIn();
    void zoomOut();

    // Replaces the printer dialog (tests); returns false to cancel.
    void setPrinterSetup(std::function<bool(ReportLayout &, QPrinter &)> setup);
    void printReport();
    void saveAs(ReportExport::Format format);

    QWidget *pageCanvas() const;
    bool isLayingOut() const;

signals:
    // After each turn of laying out pages between events.
    void pagesLaidOut(int pageCount, bool complete);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void layoutStep();
    void scheduleLayout();
    void updateState();
    void applyZoom();
    void onZoomChosen(int index);

    ReportLayout &m_layout;
    Clock &m_clock;
    UserPrompts &m_prompts;
    SaveFileChooser &m_files;
    std::unique_ptr<QPrinter> m_printer;
    std::function<bool(ReportLayout &, QPrinter &)> m_printerSetup;
    Clock::TimerId m_timer = 0;
    int m_page = 0;
    ZoomMode m_zoomMode = ZoomMode::FitWidth;
    double m_factor = 1.0;
    QString m_lastDirectory;

    QAction *m_firstAction = nullptr;
    QAction *m_priorAction = nullptr;
    QAction *m_nextAction = nullptr;
    QAction *m_lastAction = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QAction *m_printAction = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCountLabel = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QToolButton *m_saveButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    ReportPageCanvas *m_canvas = nullptr;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progress = nullptr;
};
