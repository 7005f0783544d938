#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// Tells whether another instance of the program with the same application title runs on this
// machine for this user and profile, and if so asks it to come to the front, handing it a
// number to dial when the start was given one. The first instance holds a lock file (a crashed
// instance's lock is taken over) and listens on a local socket; a later one finds the lock held
// and connects to say "show" or "dial <number>". Two profiles of one user run side by side.
class SingleInstanceGuard final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstanceGuard)
public:
    // `directory` is private to the user (the runtime directory in the program); the lock file
    // and the socket are named after `applicationTitle` in it, and after `profileDirectory`
    // when one is given (the absolute path, hashed: any path gives a short safe name).
    SingleInstanceGuard(const QString &directory, const QString &applicationTitle,
                        const QString &profileDirectory = {}, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // What a second start of a program that has no window to raise tells before it ends.
    static QString alreadyRunningText() { return QStringLiteral("Mailslot already exists"); }

    // True when this is the only instance (it then holds the guard until destroyed). False when
    // another instance runs; that one has been asked to come to the front and, when
    // `numberToDial` is not empty, handed that number.
    bool acquire(const QString &numberToDial = {});
    // Holds the lock without listening, for a tool that must have the profile to itself while
    // no copy of the program runs (a restore). False when a copy runs; it is not called.
    bool lockOnly();
    // The lock file's path (its socket's is the same with ".sock").
    QString lockFileName() const { return m_lock.fileName(); }
    bool isHeld() const { return m_held; }

    // The program's runtime directory for the guard: private to the user.
    static QString defaultDirectory();

signals:
    // Another start of the program asked this instance to restore itself and come to the top.
    void activationRequested();
    // Another start was given this number to dial (it also asked for the front).
    void numberHanded(const QString &number);

private:
    void askRunningInstance(const QByteArray &request);
    void acceptConnections();
    void handle(const QByteArray &request);

    QString m_serverName;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_held = false;
};
