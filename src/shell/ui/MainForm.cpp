/*
 * Gives the main window its title, starting size and a File menu whose Exit closes it.
 */
#include "shell/ui/MainForm.h"

#include <QMenuBar>

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Telvoran"));
    menuBar()->addMenu(tr("&File"))->addAction(tr("E&xit"), this, &QWidget::close);
    resize(640, 420);
}
