#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// Tells whether another instance of the program with the same application title runs on this
// machine for this user, and if so asks it to come to the front. The first instance holds a
// lock file (a crashed instance's lock is taken over) and listens on a local socket; a later
// one finds the lock held and connects to say "come to the front".
class SingleInstanceGuard final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstanceGuard)
public:
    // `directory` is private to the user (the runtime directory in the program); the lock file
    // and the socket are named after `applicationTitle` in it.
    SingleInstanceGuard(const QString &directory, const QString &applicationTitle,
                        QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // What a second instance shows before it ends.
    static QString alreadyRunningText() { return QStringLiteral("Mailslot already exists"); }

    // True when this is the only instance (it then holds the guard until destroyed). False when
    // another instance runs; that one has been asked to come to the front.
    bool acquire();
    bool isHeld() const { return m_held; }

    // The program's runtime directory for the guard: private to the user.
    static QString defaultDirectory();

signals:
    // Another start of the program asked this instance to restore itself and come to the top.
    void activationRequested();

private:
    void askRunningInstanceToShow();
    void acceptConnections();

    QString m_serverName;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_held = false;
};
