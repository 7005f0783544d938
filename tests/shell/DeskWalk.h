#pragma once

#include "ShellTestBench.h"

#include "prospects/ui/TProspects.h"
#include "shell/ui/DeskOpeners.h"
#include "shell/ui/ProspectsWindows.h"
#include "support/FakeWavePlayer.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QTimer>
#include <functional>
#include <memory>

// The desk of a main terminal with three lines, its desk dialogs and its prospects windows, as
// the program puts them together; and a walk through every command of its menus that opens a
// dialog.
struct Desk {
    ShellTestBench bench;
    FakeWavePlayer player;
    std::unique_ptr<DeskOpeners> desk;
    std::unique_ptr<ProspectsWindows> prospects;

    explicit Desk(bool docked) {
        bench.setTapi("Lines", "3");
        bench.setTapi("DockWindows", docked ? "True" : "False");
        TMainForm &form = bench.form(false);
        desk = std::make_unique<DeskOpeners>(form, bench.store(), bench.prompts, player);
        desk->install();
        QDir().mkpath(bench.base() + "/Data");
        prospects =
            std::make_unique<ProspectsWindows>(form, bench.data(), bench.store(), bench.clock,
                                               bench.prompts, bench.base() + "/Data", bench.base());
        prospects->install();
        form.show();
        bench.run(200);
    }

    // The commands of the main window's and the prospects window's menus, and those of their
    // menu bars but the ones that end or export.
    QList<QAction *> commands() {
        QList<QAction *> out;
        const auto collect = [&](QMenuBar *bar) {
            for (QAction *title : bar->actions()) {
                if (QMenu *menu = title->menu()) {
                    for (QAction *a : menu->actions())
                        if (!a->isSeparator() && a->isVisible() && a->isEnabled())
                            out << a;
                } else if (title->text() != "E&xit" && title->text() != "E&xport") {
                    out << title;
                }
            }
        };
        collect(bench.form().menuBar());
        bench.form().openers().prospects();
        collect(prospects->prospects().menuBar());
        return out;
    }

    // Runs each command; each dialog it opens modally is given to `check`, then closed.
    // Gives the titles of the dialogs seen.
    QStringList walkDialogs(const std::function<void(QAction &, QWidget &)> &check) {
        QStringList titles;
        for (QAction *a : commands()) {
            bench.prompts.clear();
            QTimer watch;
            watch.setInterval(0);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (QWidget *modal = QApplication::activeModalWidget()) {
                    titles << modal->windowTitle();
                    check(*a, *modal);
                    if (auto *dialog = qobject_cast<QDialog *>(modal))
                        dialog->reject();
                    else
                        modal->close();
                }
            });
            watch.start();
            a->trigger();
            watch.stop();
        }
        return titles;
    }
};
