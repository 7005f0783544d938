// One terminal run as the program runs it (settings store, single-instance guard, terminal
// network, data module, main window, prospects and desk windows), with its own profile and a
// line-based control channel, so that a test can run several terminals as separate processes.
//
// Usage: terminal_driver --home DIR --data DELIVERED --server True|False --port N
//                        [--office-key KEY] [--database ADDRESS --name TERMINAL]
//                        [--target BROADCAST] [--keyed True]
// DIR is this terminal's own home: the first-run profile is made there (profile, base
// directory, database), then Server, NetworkTarget (127.255.255.255), NetworkPort and, when
// given, OfficeKey are stored (without one the office runs unkeyed, unless --keyed True keeps the
// key the profile has or the main terminal makes). --target replaces 127.255.255.255. With a
// database address the prospects tables are the ones on that server, shared with the other
// terminals, and this terminal is named TERMINAL there.
//
// Commands on stdin, one a line:
//   ring K NUMBER    the simulated telephone rings line K with that caller ID
//   key K D          the caller presses key D
//   hangup K         the caller hangs up
//   phone K          the simulated telephone's view of line K
//   press K NAME     clicks the button NAME of line K's window (BtnHangup, BtnAutoAnswer1, ...)
//   status K         line K's status list
//   linecount        the main window's LineCount
//   input TEXT       the next input box is confirmed with TEXT (otherwise it is cancelled)
//   say TEXT         sends TEXT as a terminal message through this terminal's network
//   add NAME TEL     posts a new company NAME with telephone TEL
//   edit NAME        puts company NAME into edit through CheckTableAccess
//   cancel           cancels the company in edit
//   quit             closes the main window and ends
// Output on stdout, one a line:
//   ready lines=N            the first show is complete
//   prompt KIND TEXT         a message box, input box or chooser shown (questions answer No)
//   heard TEXT               a terminal message this terminal's network accepted
//   shown K TEXT             a text appended to line K's status list
//   cleared K                line K's status list was cleared
//   activated                another start of this terminal asked it to come to the front
//   networkerror open        the "Network Error!" box opened (it stays open; nobody closes it)
//   status K [T1][T2]...     answer to "status"
//   ok CMD / error CMD: why  answer to the other commands

#include "common/UserPrompts.h"
#include "config/AliasFile.h"
#include "config/PinSealer.h"
#include "config/ProfilePaths.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "line/LineController.h"
#include "line/SimulatedDevice.h"
#include "line/ui/StatusListView.h"
#include "line/ui/TCtForm.h"
#include "prospects/TDMData.h"
#include "shell/FirstRunProfile.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/TerminalNetwork.h"
#include "shell/TerminalNetworkConfig.h"
#include "shell/ui/TMainForm.h"
#include "shell/ui/TelvoranStart.h"

#include <QApplication>
#include <QDir>

#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

QString rowText(const QAbstractItemModel &list, int row) {
    return list.data(list.index(row, 0)).toString();
}

void emitLine(const QString &line) {
    QString one = line;
    one.replace(u'\n', QStringLiteral("\\n"));
    const QByteArray bytes = one.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Every message shown is printed; questions take the negative answer, as nobody is there.
class PrintingPrompts final : public UserPrompts {
public:
    void information(const QString &text) override { show("information", text); }
    void error(const QString &text) override { show("error", text); }
    Answer askYesNo(const QString &text) override {
        show("yesno", text);
        return Answer::No;
    }
    Answer askOkCancel(const QString &text) override {
        show("okcancel", text);
        return Answer::Cancel;
    }
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initial) override {
        show("input", caption + u' ' + prompt + QStringLiteral(" [") + initial + u']');
        return std::exchange(m_input, std::nullopt);
    }
    // The answer to the next input box; without one it is cancelled.
    void queueInput(const QString &text) { m_input = text; }
    QString openFileName(const QString &caption, const QString &, const QString &) override {
        show("file", caption);
        return {};
    }
    void setBusy(bool) override {}

private:
    std::optional<QString> m_input;
    static void show(const char *kind, const QString &text) {
        emitLine(QStringLiteral("prompt ") + QLatin1String(kind) + u' ' + text);
    }
};

struct Options {
    QString home;
    QString data;
    QString server;
    QString port;
    QString officeKey;
    QString database;
    QString name;
    QString target;
    bool keyed = false;
    QString dial;
};

std::optional<Options> parseOptions(const QStringList &args) {
    Options options;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args.at(i);
        const QString &value = args.at(i + 1);
        if (name == u"--home")
            options.home = value;
        else if (name == u"--data")
            options.data = value;
        else if (name == u"--server")
            options.server = value;
        else if (name == u"--port")
            options.port = value;
        else if (name == u"--office-key")
            options.officeKey = value;
        else if (name == u"--database")
            options.database = value;
        else if (name == u"--name")
            options.name = value;
        else if (name == u"--target")
            options.target = value;
        else if (name == u"--keyed")
            options.keyed = value == u"True";
        else if (name == u"--dial")
            options.dial = value;
        else
            return std::nullopt;
    }
    if (options.home.isEmpty() || options.data.isEmpty() || options.server.isEmpty() ||
        options.port.isEmpty())
        return std::nullopt;
    return options;
}

// Answers the control channel's commands on one terminal.
class Controller final : public QObject {
public:
    Controller(TMainForm &form, TerminalNetwork &network, PrintingPrompts &prompts)
        : m_form(form)
        , m_prompts(prompts)
        , m_network(network)
        , m_stdin(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&m_stdin, &QSocketNotifier::activated, this, &Controller::readInput);
        connect(&network, &TerminalNetwork::messageAvailable, this,
                [](const QString &text) { emitLine(QStringLiteral("heard ") + text); });
        // Line windows appear during the first show and later; each is watched once it exists.
        connect(&m_watch, &QTimer::timeout, this, &Controller::watchWindows);
        m_watch.start(10);
    }

    void watchWindows() {
        if (QMessageBox *box = m_form.networkErrorBox(); box && box != m_networkErrorBox) {
            m_networkErrorBox = box;
            emitLine(QStringLiteral("networkerror open"));
        }
        for (TCtForm *window : m_form.lineWindows()) {
            if (m_watched.contains(window))
                continue;
            m_watched.insert(window);
            const int line = window->lineNumber();
            QAbstractItemModel *list = window->ListBox1->model();
            connect(list, &QAbstractItemModel::rowsInserted, this,
                    [list, line](const QModelIndex &, int first, int last) {
                        for (int row = first; row <= last; ++row)
                            emitLine(QStringLiteral("shown %1 ").arg(line) + rowText(*list, row));
                    });
            connect(list, &QAbstractItemModel::modelReset, this,
                    [line] { emitLine(QStringLiteral("cleared %1").arg(line)); });
            // Texts shown before the window was watched.
            for (int row = 0; row < list->rowCount(); ++row)
                emitLine(QStringLiteral("shown %1 ").arg(line) + rowText(*list, row));
        }
    }

private:
    void readInput() {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // Whoever drove this terminal went away: end, even when a line holds the close.
            m_stdin.setEnabled(false);
            quit();
            if (m_form.isVisible())
                QCoreApplication::exit(1);
            return;
        }
        m_pending.append(buffer, got);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty())
                command(line);
        }
    }

    SimulatedDevice *device(int line) const {
        TCtForm *window = m_form.lineWindow(line);
        return window ? dynamic_cast<SimulatedDevice *>(&window->controller().device()) : nullptr;
    }

    void command(const QString &line) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        const QString &verb = words.first();
        const int k = words.size() > 1 ? words.at(1).toInt() : 0;
        auto done = [&](bool ok, const QString &why = QString()) {
            emitLine(ok ? QStringLiteral("ok ") + line
                        : QStringLiteral("error ") + line + QStringLiteral(": ") + why);
        };
        try {
            if (verb == u"linecount") {
                emitLine(QStringLiteral("linecount %1").arg(m_form.state().LineCount()));
            } else if (verb == u"status") {
                TCtForm *window = m_form.lineWindow(k);
                if (!window)
                    return done(false, QStringLiteral("no such line window"));
                QString items;
                const QAbstractItemModel &list = *window->ListBox1->model();
                for (int row = 0; row < list.rowCount(); ++row)
                    items += u'[' + rowText(list, row) + u']';
                emitLine(QStringLiteral("status %1 ").arg(k) + items);
            } else if (verb == u"current") {
                // The prospects window's current record: its company and telephone.
                TDMData *data = m_form.data();
                if (!data || !data->TblData().isOpen() || data->TblData().isEmpty())
                    return done(false, QStringLiteral("no current record"));
                emitLine(QStringLiteral("current ") +
                         data->TblData().field(QStringLiteral("Company")).asString() + u' ' +
                         data->TblData().field(QStringLiteral("Tel")).asString());
            } else if (verb == u"input") {
                m_prompts.queueInput(line.mid(6));
                done(true);
            } else if (verb == u"say") {
                done(m_network.send(line.mid(4)), QStringLiteral("not sent"));
            } else if (verb == u"quit") {
                quit();
            } else if (verb == u"add" || verb == u"edit" || verb == u"cancel") {
                TDMData *data = m_form.data();
                if (!data)
                    return done(false, QStringLiteral("no data module"));
                Table &company = data->TblData();
                if (verb == u"cancel") {
                    company.cancel();
                    return done(true);
                }
                if (words.size() < 2)
                    return done(false, QStringLiteral("no company"));
                if (verb == u"add") {
                    company.insert();
                    company.field("Company").setAsString(words.at(1));
                    company.field("PostalCode").setAsString(QStringLiteral("T1"));
                    company.field("Tel").setAsString(words.value(2));
                    company.post();
                    return done(true);
                }
                if (!company.locate({QStringLiteral("Company")}, {words.at(1)}))
                    return done(false, QStringLiteral("no such company"));
                done(data->CheckTableAccess(1), QStringLiteral("not in edit"));
            } else if (verb == u"press") {
                TCtForm *window = m_form.lineWindow(k);
                auto *button = window && words.size() > 2
                                   ? window->findChild<QToolButton *>(words.at(2))
                                   : nullptr;
                if (!button)
                    return done(false, QStringLiteral("no such button"));
                done(true);
                button->click();
            } else {
                SimulatedDevice *simulated = device(k);
                if (!simulated)
                    return done(false, QStringLiteral("no simulated device on that line"));
                SimulatedCaller &caller = simulated->caller();
                if (verb == u"ring" && words.size() > 2)
                    done(caller.ring(words.at(2)), QStringLiteral("the line cannot ring"));
                else if (verb == u"key" && words.size() > 2)
                    done(caller.pressKey(words.at(2).at(0)), QStringLiteral("not in a call"));
                else if (verb == u"hangup") {
                    caller.hangUp();
                    done(true);
                } else if (verb == u"phone")
                    emitLine(QStringLiteral("phone %1 ").arg(k) + caller.lineText());
                else
                    done(false, QStringLiteral("unknown command"));
            }
        } catch (const std::exception &e) {
            done(false, QString::fromUtf8(e.what()));
        }
    }

    void quit() {
        if (m_form.close()) {
            m_stdin.setEnabled(false);
            emitLine(QStringLiteral("closed"));
            QCoreApplication::quit();
        } else {
            emitLine(QStringLiteral("close refused"));
        }
    }

    TMainForm &m_form;
    PrintingPrompts &m_prompts;
    TerminalNetwork &m_network;
    QSocketNotifier m_stdin;
    QByteArray m_pending;
    QTimer m_watch;
    QSet<TCtForm *> m_watched;
    QPointer<QMessageBox> m_networkErrorBox;
};

// This terminal's own profile, as the first run makes it, with its role and network.
void provision(const Options &options, const ProfilePaths &profile) {
    FirstRunProfile first(profile, options.home, options.data);
    if (!options.database.isEmpty()) {
        // The aliases first: the first run then leaves them as they are.
        QDir().mkpath(profile.directory);
        AliasFile(profile.aliasFile)
            .provision({{QString::fromLatin1(AliasFile::Parlumen), first.baseDirectory()},
                        {QString::fromLatin1(AliasFile::ParlumenData), options.database}});
    }
    first.provision();
    const PinSealer sealer(profile.sealKeyFile, PinSealer::systemMachineId());
    const SettingsStore store(profile.settingsFile, &sealer);
    const auto top = TopKey::SoftwareQuillmere;
    const QString tapi = SettingsNames::TapiKey;
    store.writeText(top, tapi, SettingsNames::Server, options.server);
    store.writeText(top, tapi, TerminalNetworkConfig::NetworkTarget,
                    options.target.isEmpty() ? QString(TerminalNetworkConfig::DefaultTarget)
                                             : options.target);
    store.writeText(top, tapi, TerminalNetworkConfig::NetworkPort, options.port);
    if (!options.officeKey.isEmpty())
        store.writePin(top, tapi, TerminalNetworkConfig::OfficeKey, options.officeKey);
    else if (!options.keyed)
        store.writeText(top, tapi, TerminalNetworkConfig::OfficeUnkeyed, QStringLiteral("True"));
    if (!options.name.isEmpty())
        store.writeText(TopKey::Quillmere, SettingsNames::DatabaseKey, SettingsNames::TerminalName,
                        options.name);
}

// The program's start with this terminal's profile and printed prompts.
int run(QApplication &app, const Options &options) {
    PrintingPrompts prompts;
    TelvoranStart::Setup setup;
    setup.profile = ProfilePaths::inDirectory(options.home + QStringLiteral("/config"));
    provision(options, setup.profile);
    // Each terminal is its own user here: the guard lives in its profile.
    setup.guardDirectory = setup.profile.directory;
    setup.prompts = &prompts;
    setup.numberToDial = options.dial;
    std::unique_ptr<Controller> controller;
    setup.shown = [&](TMainForm &mainForm, TerminalNetwork &network, SingleInstanceGuard &guard) {
        QObject::connect(&guard, &SingleInstanceGuard::activationRequested,
                         [] { emitLine(QStringLiteral("activated")); });
        QObject::connect(&guard, &SingleInstanceGuard::numberHanded, [](const QString &number) {
            emitLine(QStringLiteral("handed ") + number);
        });
        controller = std::make_unique<Controller>(mainForm, network, prompts);
        controller->watchWindows();
        emitLine(QStringLiteral("ready lines=%1").arg(mainForm.state().LineCount()));
    };
    return TelvoranStart().run(app, setup);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const auto options = parseOptions(app.arguments());
    if (!options) {
        std::fputs("usage: terminal_driver --home DIR --data DELIVERED --server True|False "
                   "--port N [--office-key KEY] [--dial NUMBER]\n",
                   stderr);
        return 2;
    }
    try {
        return run(app, *options);
    } catch (const std::exception &e) {
        emitLine(QStringLiteral("error start: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
