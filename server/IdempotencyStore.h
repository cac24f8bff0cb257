#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;

// The server's record of requests sent with an Idempotency-Key, in its own SQLite file (the owner's only,
// write-ahead log, every transaction synced to the disk): the key, which request it was (a fingerprint of
// method, path and body), how far the request got and, once it ended, its answer. Kept 24 hours.
//
// A connection is used by one thread at a time: the server reads on its HTTP thread through one and
// writes through another on the StoreWriter's thread.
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

    // Opens (creating it, 0600, in a 0700 folder) the store file; nothing with `error` when it cannot.
    static std::unique_ptr<IdempotencyStore> open(const QString &path, QString *error);

    std::optional<Record> find(const QString &client, const QString &key);
    // Requests that did not end (the server stopped in the middle of them).
    QList<Record> unfinished();

    // Writes; each call is one statement, the caller groups them in transactions.
    bool begin();
    bool commit();
    void insert(const Record &record);
    void setState(const QString &client, const QString &key, const QString &state,
                  const QJsonObject &checkpoint = {});
    void finish(const QString &client, const QString &key, int status, const QByteArray &answer,
                const QString &state = QStringLiteral("done"));
    void remove(const QString &client, const QString &key);
    // Removes the records older than KeepSeconds; returns how many.
    int purge(qint64 now);

    QString errorString() const { return m_error; }

private:
    IdempotencyStore() = default;
    bool exec(const char *sql);

    sqlite3 *m_db = nullptr;
    QString m_error;
};
