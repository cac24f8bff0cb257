/*
 * Keeps idempotency records in an SQLite file through a cache of prepared statements, one per SQL
 * text, each used through a scoped Statement that resets and unbinds it when the use ends. open()
 * creates the file with owner-only permissions, takes the connection in exclusive locking mode,
 * tries write-ahead logging and picks the sync level to match, creates the table and opens the log
 * for sync(). Each write method steps one statement and only records a failure in m_failed, so
 * writes belong between begin() and commit(), which commits or rolls back depending on that flag.
 * find(), live() and unfinished() turn rows into Record through readRecord, whose column order
 * matches the SELECT texts.
 */
#include "IdempotencyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A use of one of the store's kept statements: bound, stepped, and reset and unbound when it goes.
class Statement
{
public:
    explicit Statement(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    // Resetting puts the kept statement back at its start for the next use, and unbinding drops
    // the values bound for this use, so no parameter carries over into the next request.
    ~Statement()
    {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }
    void bind(int i, const QString &s)
    {
        // The UTF-8 bytes are a temporary; SQLITE_TRANSIENT makes SQLite copy them before `u` goes
        // away.
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, const QByteArray &b)
    {
        sqlite3_bind_blob(m_stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    // A null statement (its preparation failed) steps as SQLITE_ERROR instead of reaching SQLite.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    QString text(int c) const
    {
        // The byte count is read after the text pointer, so it is the length of the UTF-8 form
        // just fetched.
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

// The column order here and in kUnfinished is the order readRecord reads; kInsert and kClaim take
// parameters in the order bindRecord binds them.
const char *const kFind = "SELECT client, key, fingerprint, kind, state, checkpoint, status, answer, created "
                          "FROM keys WHERE client = ? AND key = ?";
// Only rows in a state that is not final, oldest first by `created`.
const char *const kUnfinished =
    "SELECT client, key, fingerprint, kind, state, checkpoint, status, answer, created "
    "FROM keys WHERE state IN ('started', 'ending', 'cancelling') ORDER BY created";
// A row already there for the same client and key is replaced as a whole.
const char *const kInsert = "INSERT OR REPLACE INTO keys(client, key, fingerprint, kind, state, checkpoint, "
                            "status, answer, created) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)";
// When the client's key is taken the row is left alone and the statement changes nothing; claim()
// tells the two cases apart by the change count.
const char *const kClaim = "INSERT INTO keys(client, key, fingerprint, kind, state, checkpoint, status, "
                           "answer, created) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT(client, key) DO NOTHING";
const char *const kSetState = "UPDATE keys SET state = ?, checkpoint = ? WHERE client = ? AND key = ?";
const char *const kFinish = "UPDATE keys SET state = ?, status = ?, answer = ? WHERE client = ? AND key = ?";
const char *const kRemove = "DELETE FROM keys WHERE client = ? AND key = ?";
// Strictly older than the cutoff: with now = 100000 the cutoff is 100000 - 86400 = 13600, so a row
// created at 13599 goes and one at 13600 stays.
const char *const kPurge = "DELETE FROM keys WHERE created < ?";

IdempotencyStore::Record readRecord(const Statement &s)
{
    IdempotencyStore::Record r;
    r.client = s.text(0);
    r.key = s.text(1);
    r.fingerprint = s.blob(2);
    r.kind = s.text(3);
    r.state = s.text(4);
    // A missing or unparsable checkpoint gives an empty object.
    r.checkpoint = QJsonDocument::fromJson(s.blob(5)).object();
    r.status = int(s.integer(6));
    r.answer = s.blob(7);
    r.created = s.integer(8);
    return r;
}

void bindRecord(Statement &s, const IdempotencyStore::Record &r)
{
    s.bind(1, r.client);
    s.bind(2, r.key);
    s.bind(3, r.fingerprint);
    s.bind(4, r.kind);
    s.bind(5, r.state);
    // The checkpoint is kept as compact JSON text in a blob column; readRecord parses it back.
    s.bind(6, QJsonDocument(r.checkpoint).toJson(QJsonDocument::Compact));
    s.bind(7, qint64(r.status));
    s.bind(8, r.answer);
    s.bind(9, r.created);
}

} // namespace

IdempotencyStore::~IdempotencyStore()
{
    if (m_logFd >= 0)
        ::close(m_logFd);
    // The kept statements are finalized before the connection is closed, since sqlite3_close
    // refuses a connection that still has statements.
    for (sqlite3_stmt *s : std::as_const(m_statements))
        sqlite3_finalize(s);
    if (m_db)
        sqlite3_close(m_db);
}

// The SQL may hold several statements separated by semicolons; the error comes from SQLite's
// message when it gave one, otherwise from the connection.
bool IdempotencyStore::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    m_error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
    sqlite3_free(message);
    return false;
}

sqlite3_stmt *IdempotencyStore::statement(const char *sql)
{
    // Entries are keyed by the pointer to the SQL text, not by its contents. operator[] inserts an
    // empty slot on first use, and a failed preparation leaves that slot empty, so the next call
    // tries to prepare again.
    sqlite3_stmt *&s = m_statements[sql];
    if (!s && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        s = nullptr;
    }
    return s;
}

// A null statement counts as a failure without a new message, because statement() has already set
// m_error. A write is expected to end with SQLITE_DONE, so a statement that returns a row also
// counts as failed.
void IdempotencyStore::run(sqlite3_stmt *stmt)
{
    if (!stmt) {
        m_failed = true;
        return;
    }
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        m_failed = true;
    }
}

std::unique_ptr<IdempotencyStore> IdempotencyStore::open(const QString &path, QString *error)
{
    // A missing folder is created and narrowed to the owner only; a folder that already exists
    // keeps its permissions.
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir(dir).exists()) {
        if (!QDir().mkpath(dir)) {
            *error = u"не удаётся создать папку %1"_s.arg(dir);
            return nullptr;
        }
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    // Created by us, the owner's only: SQLite gives its journal files the same permissions.
    const QByteArray name = QFile::encodeName(path);
    // The mode argument only applies when the file is new; the fchmod after it also narrows a file
    // that already existed.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = u"не удаётся открыть %1: %2"_s.arg(path, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    ::fchmod(fd, 0600);
    ::close(fd);

    // new rather than make_unique, because the constructor is private.
    std::unique_ptr<IdempotencyStore> store(new IdempotencyStore);
    // No SQLITE_OPEN_CREATE: the file was made above, so this only opens it.
    if (sqlite3_open_v2(name.constData(), &store->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = u"не удаётся открыть %1: %2"_s.arg(path, QString::fromUtf8(sqlite3_errmsg(store->m_db)));
        // SQLite usually gives a handle even when opening fails; returning here destroys `store`,
        // and its destructor closes that handle.
        return nullptr;
    }
    // Waits up to 2000 ms for a lock before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(store->m_db, 2000);
    // The file is this server's alone (another server started on the same folder is refused), so the
    // write-ahead log's index stays in memory and a transaction takes no file locks. A commit goes to the
    // log without a sync (synchronous=NORMAL: the file stays consistent, its checkpoints are synced) and
    // sync() syncs the log. Where the log cannot be used, every commit is synced by itself.
    sqlite3_stmt *mode = nullptr;
    if (store->exec("PRAGMA locking_mode=EXCLUSIVE") &&
        sqlite3_prepare_v2(store->m_db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW)
        store->m_wal = qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0)), "wal") == 0;
    // Finalizing a null statement does nothing, so this also covers a failed preparation.
    sqlite3_finalize(mode);
    // A busy error code at this point is reported as another program holding the file; any other
    // failure reports m_error.
    if (!store->exec(store->m_wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL") ||
        !store->createTable()) {
        *error = sqlite3_errcode(store->m_db) == SQLITE_BUSY
                     ? u"%1 занят другой программой (не запущен ли ещё один tarvik-server с той же "
                       "--state-dir?)"_s.arg(path)
                     : u"%1: %2"_s.arg(path, store->m_error);
        return nullptr;
    }
    // Opened read-only: sync() only needs the descriptor to flush the log's data.
    if (store->m_wal) {
        // The log exists from the first transaction on and stays while the file is open.
        store->m_logPath = name + "-wal";
        // The log is found by SQLite's naming, the database path with "-wal" appended.
        store->m_logFd = ::open(store->m_logPath.constData(), O_RDONLY | O_CLOEXEC);
        if (store->m_logFd < 0) {
            *error = u"не удаётся открыть %1-wal: %2"_s.arg(path, QString::fromLocal8Bit(strerror(errno)));
            return nullptr;
        }
        // The folder's entries of the file and its log, on the disk once.
        const int folder = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened is skipped; the store still opens.
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return store;
}

bool IdempotencyStore::createTable()
{
    // One B-tree keyed by client and key, nothing beside it: taking a key writes one page. The hourly
    // purge reads the whole table; `created` comes right after the key so that it reads no answer.
    if (!exec("CREATE TABLE IF NOT EXISTS keys(client TEXT NOT NULL, key TEXT NOT NULL, created INTEGER NOT "
              "NULL, kind TEXT NOT NULL, state TEXT NOT NULL, status INTEGER NOT NULL DEFAULT 0, fingerprint "
              "BLOB NOT NULL, checkpoint BLOB, answer BLOB, PRIMARY KEY(client, key)) WITHOUT ROWID"))
        return false;
    // The records of an earlier version of the server, in a table with indexes beside it.
    sqlite3_stmt *old = nullptr;
    // Looks for a table named requests; if the query cannot be prepared or finds nothing, there is
    // nothing to copy.
    const bool found =
        sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'requests'", -1,
                           &old, nullptr) == SQLITE_OK &&
        sqlite3_step(old) == SQLITE_ROW;
    sqlite3_finalize(old);
    if (!found)
        return true;
    // Copy, drop and commit run as one script. If any part fails, exec stops there and the
    // ROLLBACK undoes the copy; a successful ROLLBACK leaves m_error with the script's message,
    // and the comma expression still yields false. INSERT OR IGNORE keeps any row already in keys
    // for the same client and key.
    return exec("BEGIN IMMEDIATE; "
                "INSERT OR IGNORE INTO keys(client, key, created, kind, state, status, fingerprint, "
                "checkpoint, "
                "answer) SELECT client, key, created, kind, state, status, fingerprint, checkpoint, answer "
                "FROM requests; "
                "DROP TABLE requests; "
                "COMMIT;") ||
           (exec("ROLLBACK"), false);
}

// A missing row and a statement that cannot be prepared both give nothing; m_error tells the
// latter apart.
std::optional<IdempotencyStore::Record> IdempotencyStore::find(const QString &client, const QString &key)
{
    Statement s(statement(kFind));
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
    Statement s(statement(kUnfinished));
    // Stops at the first step that is not a row, so an error partway through returns the rows read
    // so far.
    while (s.ok() && s.step() == SQLITE_ROW)
        out << readRecord(s);
    return out;
}

bool IdempotencyStore::begin()
{
    // Any failure left over from earlier is cleared. std::exchange then reports whether BEGIN
    // failed and clears the flag again, so the transaction's writes start clean.
    m_failed = false;
    {
        Statement s(statement("BEGIN IMMEDIATE"));
        run(s.get());
    }
    return !std::exchange(m_failed, false);
}

bool IdempotencyStore::commit()
{
    // A write that already failed skips COMMIT and goes straight to the rollback.
    if (!m_failed) {
        {
            Statement s(statement("COMMIT"));
            run(s.get());
        }
        if (!m_failed)
            return true;
    }
    // The message is saved because a failing ROLLBACK would overwrite it; the caller should see
    // the error that broke the transaction.
    const QString why = m_error;
    // Autocommit is back on when no transaction is open, for instance after BEGIN itself failed,
    // so ROLLBACK is sent only while one is.
    if (!sqlite3_get_autocommit(m_db))
        exec("ROLLBACK");
    m_error = why;
    m_failed = false;
    return false;
}

std::optional<IdempotencyStore::Record> IdempotencyStore::claim(const Record &record)
{
    {
        Statement s(statement(kClaim));
        if (s.ok())
            bindRecord(s, record);
        run(s.get());
    }
    // One changed row means the record went in and the key is now this request's. A failed
    // statement also returns nothing here, but m_failed then makes the commit fail.
    if (m_failed || sqlite3_changes(m_db) == 1)
        return std::nullopt;
    // The row exists, and live() with the new record's `created` as now returns it unless it has
    // expired. For example, with created = 100000 an existing row from 13599 is older than 100000
    // - 86400 = 13600, so it is treated as gone.
    if (std::optional<Record> there = live(record.client, record.key, record.created))
        return there;
    // kInsert replaces the expired row in place.
    insert(record); // an expired record the hourly purge has not removed yet
    return std::nullopt;
}

std::optional<IdempotencyStore::Record> IdempotencyStore::live(const QString &client, const QString &key,
                                                               qint64 now)
{
    std::optional<Record> there = find(client, key);
    // A record exactly KeepSeconds old still counts as live, the same boundary purge() uses.
    if (there && there->created < now - KeepSeconds)
        return std::nullopt;
    return there;
}

void IdempotencyStore::insert(const Record &r)
{
    Statement s(statement(kInsert));
    if (s.ok())
        bindRecord(s, r);
    run(s.get());
}

void IdempotencyStore::setState(const QString &client, const QString &key, const QString &state,
                                const QJsonObject &checkpoint)
{
    Statement s(statement(kSetState));
    if (s.ok()) {
        s.bind(1, state);
        s.bind(2, QJsonDocument(checkpoint).toJson(QJsonDocument::Compact));
        s.bind(3, client);
        s.bind(4, key);
    }
    run(s.get());
}

void IdempotencyStore::finish(const QString &client, const QString &key, int status, const QByteArray &answer,
                              const QString &state)
{
    Statement s(statement(kFinish));
    if (s.ok()) {
        s.bind(1, state);
        s.bind(2, qint64(status));
        s.bind(3, answer);
        s.bind(4, client);
        s.bind(5, key);
    }
    run(s.get());
}

void IdempotencyStore::remove(const QString &client, const QString &key)
{
    Statement s(statement(kRemove));
    if (s.ok()) {
        s.bind(1, client);
        s.bind(2, key);
    }
    run(s.get());
}

int IdempotencyStore::purge(qint64 now)
{
    Statement s(statement(kPurge));
    if (s.ok())
        s.bind(1, now - KeepSeconds);
    run(s.get());
    // The change count of the DELETE just stepped is the number of rows it removed.
    return sqlite3_changes(m_db);
}

bool IdempotencyStore::sync(QString *error)
{
    // Without WAL, synchronous=FULL was chosen in open().
    if (!m_wal)
        return true; // every commit was synced by itself
    // SQLite keeps its log while the file is open; should it ever have made a new one, that one is synced.
    struct stat st;
    // A link count of zero means the descriptor points at a log whose name has been removed; the
    // path is opened again so the current log is flushed, and std::exchange closes the old
    // descriptor.
    if (::fstat(m_logFd, &st) == 0 && st.st_nlink == 0) {
        const int fd = ::open(m_logPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(std::exchange(m_logFd, fd));
    }
    // fdatasync flushes the log's data (and its size) without other metadata, which is enough for
    // the commits appended to it.
    if (::fdatasync(m_logFd) != 0) {
        *error = u"не удаётся сбросить %1 на диск: %2"_s.arg(QFile::decodeName(m_logPath),
                                                             QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}
