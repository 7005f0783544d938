// Starts the desk as the program does, on the profile of $HOME, opens each of its windows in
// turn and saves a picture of the whole screen with each: desk_shots <out-directory>. Run by
// scripts/screenshots under a virtual X server with a window manager.
#include "line/LineController.h"
#include "line/SimulatedCaller.h"
#include "line/SimulatedDevice.h"
#include "line/ui/TCtForm.h"
#include "shell/ui/TMainForm.h"
#include "shell/ui/TelvoranStart.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace {

QString outDir;
// Time for the window manager to map and decorate a window and for it to paint.
constexpr int SettleMs = 700;

void shoot(const QString &name) {
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    std::printf("%s\n", qPrintable(file));
    std::fflush(stdout);
}

// The steps, one after another; each runs `open`, and a modal window it opens is pictured and
// closed from inside its own loop.
struct Step {
    QString name;
    std::function<void()> open;
};
std::deque<Step> steps;

void next() {
    if (steps.empty()) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *main = qobject_cast<TMainForm *>(w))
                main->close();
        return;
    }
    const Step step = steps.front();
    steps.pop_front();
    auto pictured = std::make_shared<bool>(false);
    QTimer::singleShot(SettleMs, qApp, [step, pictured] {
        // A modal window: still inside `open` below.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shoot(step.name);
            *pictured = true;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    step.open();
    if (*pictured) {
        QTimer::singleShot(200, qApp, next);
        return;
    }
    // A window of its own: pictured once it has settled, then left open or closed.
    QTimer::singleShot(SettleMs + 100, qApp, [step] {
        shoot(step.name);
        next();
    });
}

QAction *menuCommand(QMenuBar *bar, const QString &text) {
    for (QAction *title : bar->actions()) {
        if (title->text() == text)
            return title;
        if (QMenu *menu = title->menu())
            for (QAction *a : menu->actions())
                if (a->text() == text)
                    return a;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(outDir);
    TelvoranStart::Setup setup;
    setup.shown = [](TMainForm &main, TerminalNetwork &, SingleInstanceGuard &) {
        const auto trigger = [](QAction *a) {
            return [a] {
                if (a)
                    a->trigger();
            };
        };
        steps.push_back({"main", [] {}});
        steps.push_back({"telephone", [&main] {
                             TCtForm *line = main.lineWindow(1);
                             if (!line)
                                 return;
                             line->SimulatedTelephone1->trigger();
                             auto *device =
                                 dynamic_cast<SimulatedDevice *>(&line->controller().device());
                             if (device)
                                 device->caller().ring(QStringLiteral("01614960000"));
                         }});
        steps.push_back({"telephone-answered", [] {}});
        for (QAction *a :
             {main.TelephonyCommsDefaults1, main.AcceptIncommingCallTimes1, main.whatCallerHears,
              main.SipAccounts1, main.MessagePath1, main.IncommingMessages1, main.IncommingCallLog1,
              main.OutgoingMessages1, main.Faxes1, main.MissedCalls1, main.MailSettings1,
              main.MailOutbox1, main.About1})
            steps.push_back({a->objectName(), trigger(a)});
        steps.push_back({"help", trigger(main.Contents1)});
        steps.push_back({"prospects", trigger(main.Database1)});
        for (const char *command : {"&General Defaults", "&Import", "&Report", "&Mailing Labels"})
            steps.push_back(
                {QString::fromLatin1(command).remove(u'&').replace(u' ', u'-'), [command] {
                     for (QWidget *w : QApplication::topLevelWidgets())
                         if (w->inherits("TProspects") && w->isVisible())
                             if (QAction *a = menuCommand(static_cast<QMainWindow *>(w)->menuBar(),
                                                          QString::fromLatin1(command)))
                                 a->trigger();
                 }});
        QTimer::singleShot(SettleMs, qApp, next);
    };
    return TelvoranStart().run(app, setup);
}
