#pragma once

#include <QMainWindow>

// The main window: menu, dock site for the line windows, and the process-wide state.
class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
};
