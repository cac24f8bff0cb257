#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The server's record of requests sent with an Idempotency-Key, in its own SQLite file (the owner's only,
// write-ahead log, held by this server alone): the key, which request it was (a fingerprint of method,
// path and body), how far the request got and, once it ended, its answer. Kept 24 hours.
//
// A commit hands the transaction to the operating system (a kill of the server no longer loses it);
// sync() puts everything committed so far on the disk (a power failure no longer loses it). The two are
// apart so that a sync can run on another thread (StoreSync) while the device works, and cover many
// commits at once.
//
// The connection is used by one thread at a time (the driver's jobs); sync() runs on StoreSync's thread.
class IdempotencyStore
{
public:
    struct Record
    {
        QString client;
        QString key;
        QByteArray fingerprint;
        QString kind;  // calls, receipt, report-x, report-z, reset
        QString state; // started, ending, cancelling, done, unknown
        QJsonObject checkpoint;
        int status = 0;
        QByteArray answer;
        qint64 created = 0; // seconds since the epoch
    };

    static constexpr qint64 KeepSeconds = 24 * 3600;

    ~IdempotencyStore();
    IdempotencyStore(const IdempotencyStore &) = delete;
    IdempotencyStore &operator=(const IdempotencyStore &) = delete;

    // Opens (creating it, 0600, in a 0700 folder) the store file; nothing with `error` when it cannot.
    static std::unique_ptr<IdempotencyStore> open(const QString &path, QString *error);

    std::optional<Record> find(const QString &client, const QString &key);
    // The client's key's record when it is younger than KeepSeconds at `now` (seconds since the epoch).
    std::optional<Record> live(const QString &client, const QString &key, qint64 now);
    // Requests that did not end (the server stopped in the middle of them).
    QList<Record> unfinished();

    // Writes; each call is one statement, the caller groups them in transactions. A statement that fails
    // makes the transaction's commit fail (it is rolled back).
    bool begin();
    bool commit();
    // begin(), `writes`, commit().
    template <typename F> bool transaction(F writes)
    {
        if (!begin())
            return false;
        writes();
        return commit();
    }
    // Takes the key for `record`'s request: inserts it unless the client's key is recorded already; the
    // record that was there when it is (one older than KeepSeconds is replaced, as if it had been purged).
    std::optional<Record> claim(const Record &record);
    void insert(const Record &record);
    void setState(const QString &client, const QString &key, const QString &state,
                  const QJsonObject &checkpoint = {});
    void finish(const QString &client, const QString &key, int status, const QByteArray &answer,
                const QString &state = QStringLiteral("done"));
    void remove(const QString &client, const QString &key);
    // Removes the records older than KeepSeconds; returns how many.
    int purge(qint64 now);

    // Puts every transaction committed before the call on the disk; false with `error` when the disk
    // refused. Only StoreSync calls it, on its own thread, while the connection is in use on another.
    bool sync(QString *error);

    QString errorString() const { return m_error; }

private:
    IdempotencyStore() = default;
    bool exec(const char *sql);
    bool createTable();
    // The statement for `sql`, prepared once and kept; reset and unbound.
    sqlite3_stmt *statement(const char *sql);
    // Steps a write statement; a failure is remembered for the commit.
    void run(sqlite3_stmt *statement);

    sqlite3 *m_db = nullptr;
    QHash<const char *, sqlite3_stmt *> m_statements;
    bool m_failed = false; // a statement of the open transaction failed
    QString m_error;
    bool m_wal = false;   // commits go to the write-ahead log, synced by sync(); otherwise each is synced
    QByteArray m_logPath; // the write-ahead log
    int m_logFd = -1;     // the write-ahead log, for sync()
};
