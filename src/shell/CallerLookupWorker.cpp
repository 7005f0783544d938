#include "shell/CallerLookupWorker.h"

#include "common/Clock.h"
#include "prospects/EngineError.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/Table.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>
#include <atomic>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lookupLog, "telvoran.lookup")

} // namespace

struct CallerLookupWorker::Job {
    std::function<Answer(Table &)> work;
    std::mutex mutex;
    Answer answer;
    std::atomic<bool> done{false};
};

// The worker's side: its clock, connection and lookup table, made in the worker's thread at
// the first lookup (a connection belongs to the thread that made it).
class CallerLookupWorker::Connection final : public QObject {
public:
    Connection(QString location, Database::Options options)
        : m_location(std::move(location))
        , m_options(std::move(options)) {}
    ~Connection() override {
        m_table.reset();
        m_db.reset();
    }

    void perform(const std::shared_ptr<Job> &job) {
        Answer answer;
        try {
            if (!m_db) {
                m_clock = std::make_unique<SystemClock>();
                m_db = std::make_unique<Database>(m_location, m_options, *m_clock);
            }
            if (!m_table) {
                m_table = std::make_unique<Table>(*m_db, ProspectsSchema::company());
                m_table->open();
            }
            answer = job->work(*m_table);
            answer.answered = true;
        } catch (const std::exception &e) {
            // The server is away or the tables are not there: the line treats the caller as
            // unknown. A connection that could not be made is tried again next time.
            qCWarning(lookupLog).noquote() << "caller lookup failed:" << e.what();
            if (!m_db || !m_db->isConnected()) {
                m_table.reset();
            }
        }
        {
            std::lock_guard lock(job->mutex);
            job->answer = answer;
        }
        job->done = true;
    }

private:
    QString m_location;
    Database::Options m_options;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Table> m_table;
};

CallerLookupWorker::CallerLookupWorker(QString location, Database::Options options,
                                       qint64 deadlineMs)
    : m_thread(std::make_unique<QThread>())
    , m_connection(new Connection(std::move(location), std::move(options)))
    , m_deadlineMs(deadlineMs) {
    m_thread->setObjectName(QStringLiteral("caller lookup"));
    m_connection->moveToThread(m_thread.get());
    m_thread->start();
}

CallerLookupWorker::~CallerLookupWorker() {
    // The connection goes in its own thread; a lookup still waiting for the server ends first
    // (at the statement time-out at the latest).
    QMetaObject::invokeMethod(m_connection, [connection = m_connection] { delete connection; });
    m_thread->quit();
    m_thread->wait();
}

CallerLookupWorker::Answer CallerLookupWorker::run(std::function<Answer(Table &)> work) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    QMetaObject::invokeMethod(m_connection,
                              [connection = m_connection, job] { connection->perform(job); });
    // The line's thread goes on with its events meanwhile, in real time: the deadline is the
    // server's, not the lines' clock.
    const QDeadlineTimer deadline(m_deadlineMs);
    while (!job->done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!job->done)
            QThread::msleep(1);
    }
    if (!job->done) {
        qCWarning(lookupLog) << "caller lookup gave no answer within" << m_deadlineMs << "ms";
        return {};
    }
    std::lock_guard lock(job->mutex);
    return job->answer;
}

CallerLookupWorker::Answer CallerLookupWorker::find(const QString &index, const QString &key) {
    return run([index, key](Table &table) {
        Answer answer;
        if (table.indexName().compare(index, Qt::CaseInsensitive) != 0)
            table.setIndexName(index);
        if (table.findKey({key}))
            answer.caller = Caller{table.rowId(), table.field("Company").asString(),
                                   table.field("QueCaller").asBoolean()};
        return answer;
    });
}

CallerLookupWorker::Answer CallerLookupWorker::nearest(const QString &digits) {
    return run([digits](Table &table) {
        Answer answer;
        if (table.indexName().compare(QLatin1String("TelNx"), Qt::CaseInsensitive) != 0)
            table.setIndexName(QStringLiteral("TelNx"));
        table.findNearest({digits});
        if (table.isEmpty())
            return answer;
        auto current = [&] {
            return Caller{table.rowId(), table.field("Company").asString(),
                          table.field("QueCaller").asBoolean()};
        };
        Nearest nearest;
        nearest.atOrAfter = current();
        table.prior();
        nearest.before = current();
        answer.nearest = nearest;
        return answer;
    });
}
