#include "IdempotencyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A prepared statement, finalised when it goes out of scope.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_stmt != nullptr; }
    void bind(int i, const QString &s)
    {
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, const QByteArray &b)
    {
        sqlite3_bind_blob(m_stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    int step() { return sqlite3_step(m_stmt); }
    QString text(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c)),
                                 sqlite3_column_bytes(m_stmt, c));
    }
    QByteArray blob(int c) const
    {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, c)),
                          sqlite3_column_bytes(m_stmt, c));
    }
    qint64 integer(int c) const { return sqlite3_column_int64(m_stmt, c); }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

const char *const kColumns = "client, key, fingerprint, kind, state, checkpoint, status, answer, created";

IdempotencyStore::Record readRecord(const Statement &s)
{
    IdempotencyStore::Record r;
    r.client = s.text(0);
    r.key = s.text(1);
    r.fingerprint = s.blob(2);
    r.kind = s.text(3);
    r.state = s.text(4);
    r.checkpoint = QJsonDocument::fromJson(s.blob(5)).object();
    r.status = int(s.integer(6));
    r.answer = s.blob(7);
    r.created = s.integer(8);
    return r;
}

} // namespace

IdempotencyStore::~IdempotencyStore()
{
    if (m_db)
        sqlite3_close(m_db);
}

bool IdempotencyStore::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    m_error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
    sqlite3_free(message);
    return false;
}

std::unique_ptr<IdempotencyStore> IdempotencyStore::open(const QString &path, QString *error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir(dir).exists()) {
        if (!QDir().mkpath(dir)) {
            *error = u"cannot create the folder %1"_s.arg(dir);
            return nullptr;
        }
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    // Created by us, the owner's only: SQLite gives its journal files the same permissions.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = u"cannot open %1: %2"_s.arg(path, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    ::fchmod(fd, 0600);
    ::close(fd);

    std::unique_ptr<IdempotencyStore> store(new IdempotencyStore);
    if (sqlite3_open_v2(name.constData(), &store->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = u"cannot open %1: %2"_s.arg(path, QString::fromUtf8(sqlite3_errmsg(store->m_db)));
        return nullptr;
    }
    sqlite3_busy_timeout(store->m_db, 10000);
    if (!store->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") ||
        !store->exec("CREATE TABLE IF NOT EXISTS requests(client TEXT NOT NULL, key TEXT NOT NULL, "
                     "fingerprint BLOB NOT NULL, kind TEXT NOT NULL, state TEXT NOT NULL, checkpoint BLOB, "
                     "status INTEGER NOT NULL DEFAULT 0, answer BLOB, created INTEGER NOT NULL, "
                     "PRIMARY KEY(client, key)); "
                     "CREATE INDEX IF NOT EXISTS requests_created ON requests(created);")) {
        *error = u"%1: %2"_s.arg(path, store->m_error);
        return nullptr;
    }
    return store;
}

std::optional<IdempotencyStore::Record> IdempotencyStore::find(const QString &client, const QString &key)
{
    Statement s(m_db, QByteArray("SELECT ")
                          .append(kColumns)
                          .append(" FROM requests WHERE client = ? AND key = ?")
                          .constData());
    if (!s.ok())
        return std::nullopt;
    s.bind(1, client);
    s.bind(2, key);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return readRecord(s);
}

QList<IdempotencyStore::Record> IdempotencyStore::unfinished()
{
    QList<Record> out;
    Statement s(
        m_db,
        QByteArray("SELECT ")
            .append(kColumns)
            .append(" FROM requests WHERE state IN ('started', 'ending', 'cancelling') ORDER BY created")
            .constData());
    while (s.ok() && s.step() == SQLITE_ROW)
        out << readRecord(s);
    return out;
}

bool IdempotencyStore::begin()
{
    return exec("BEGIN IMMEDIATE");
}

bool IdempotencyStore::commit()
{
    if (exec("COMMIT"))
        return true;
    exec("ROLLBACK");
    return false;
}

void IdempotencyStore::insert(const Record &r)
{
    Statement s(m_db,
                "INSERT OR REPLACE INTO requests(client, key, fingerprint, kind, state, checkpoint, status, "
                "answer, created) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, r.client);
    s.bind(2, r.key);
    s.bind(3, r.fingerprint);
    s.bind(4, r.kind);
    s.bind(5, r.state);
    s.bind(6, QJsonDocument(r.checkpoint).toJson(QJsonDocument::Compact));
    s.bind(7, qint64(r.status));
    s.bind(8, r.answer);
    s.bind(9, r.created);
    s.step();
}

void IdempotencyStore::setState(const QString &client, const QString &key, const QString &state,
                                const QJsonObject &checkpoint)
{
    Statement s(m_db, "UPDATE requests SET state = ?, checkpoint = ? WHERE client = ? AND key = ?");
    s.bind(1, state);
    s.bind(2, QJsonDocument(checkpoint).toJson(QJsonDocument::Compact));
    s.bind(3, client);
    s.bind(4, key);
    s.step();
}

void IdempotencyStore::finish(const QString &client, const QString &key, int status, const QByteArray &answer,
                              const QString &state)
{
    Statement s(m_db, "UPDATE requests SET state = ?, status = ?, answer = ? WHERE client = ? AND key = ?");
    s.bind(1, state);
    s.bind(2, qint64(status));
    s.bind(3, answer);
    s.bind(4, client);
    s.bind(5, key);
    s.step();
}

void IdempotencyStore::remove(const QString &client, const QString &key)
{
    Statement s(m_db, "DELETE FROM requests WHERE client = ? AND key = ?");
    s.bind(1, client);
    s.bind(2, key);
    s.step();
}

int IdempotencyStore::purge(qint64 now)
{
    Statement s(m_db, "DELETE FROM requests WHERE created < ?");
    s.bind(1, now - KeepSeconds);
    s.step();
    return sqlite3_changes(m_db);
}
