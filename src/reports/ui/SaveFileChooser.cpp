/*
 * Asks for the file name through Qt's static save dialog, which returns an empty string when
 * cancelled.
 */
#include "reports/ui/SaveFileChooser.h"

#include <QFileDialog>

QString DialogSaveFileChooser::saveFileName(const QString &caption, const QString &directory,
                                            const QString &filter) {
    return QFileDialog::getSaveFileName(m_parent, caption, directory, filter);
}
