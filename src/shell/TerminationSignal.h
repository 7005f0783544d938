#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGTERM and SIGINT as a Qt signal, and SIGHUP (the service manager's reload) as another: the
// handler only writes a byte to a socket pair, and the event loop reads it, so the ending or
// the reload runs outside the signal handler. One per process.
class TerminationSignal final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignal)
public:
    explicit TerminationSignal(QObject *parent = nullptr);
    ~TerminationSignal() override;

signals:
    void received();
    void reloadRequested();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};
