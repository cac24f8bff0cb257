/*
 * Keeps the simulated device's memory in one SQLite database: a key/value table, the open
 * document's lines, payments and printed lines, the append-only journal, the fiscal memory, the
 * tape's lines and pictures, and stored images. open takes the directory's lock file and refuses
 * planted files. It then opens the database in WAL mode with the chosen synchronous level, creates
 * the schema, and checks recent writes after an unclean end. Writes go through prepare (statements
 * cached by the address of their text), bind or the utf8 slot buffers, and step. A command's
 * writes are grouped by begin/commit/rollback. Reader and checkFile use separate read-only
 * connections.
 */
#include "DeviceStore.h"

#include "DeviceLock.h"
#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

DeviceStore::DeviceStore() = default;

DeviceStore::~DeviceStore()
{
    close();
}

// Appends SQLite's text for the last error when a connection exists, so a message reads as the
// context followed by SQLite's reason.
void DeviceStore::fail(const QString &what)
{
    m_error = what;
    if (m_db)
        m_error += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db));
}

DeviceStore::OpenResult DeviceStore::open(const QString &directory, Durability durability)
{
    // Reopening first drops the previous connection, its cached statements, its transaction, the
    // trace callback and the lock.
    close();
    m_error.clear();
    m_checkedAtOpen = false;
    if (!PrivateFiles::makeFolder(directory)) {
        m_error = QStringLiteral("не удается создать каталог %1").arg(directory);
        return Failed;
    }
    // A program that closes the device removes its lock file; one left behind tells of an unclean end.
    bool uncleanEnd = false;
    // The lock is taken before the database is touched, so a second program gets Busy without
    // opening the file. On Busy or Failed the lock object is dropped before returning.
    m_lock = std::make_unique<DeviceLock>();
    switch (m_lock->lock(directory + QStringLiteral("/device.lock"), &uncleanEnd)) {
    case DeviceLock::Locked:
        break;
    case DeviceLock::Busy:
        m_error = QStringLiteral("устройство занято другой программой");
        m_lock.reset();
        return Busy;
    case DeviceLock::Failed:
        m_error = QStringLiteral("не удается создать файл блокировки %1: %2")
                      .arg(QDir(directory).filePath(QStringLiteral("device.lock")), m_lock->errorString());
        m_lock.reset();
        return Failed;
    }
    // Card numbers and authorisation codes are kept: the database is the owner's only, and SQLite gives
    // its journal files the database's permissions. None of its files is taken through a link or from a
    // special file planted at its place.
    const QString file = QDir(directory).filePath(QStringLiteral("device.sqlite"));
    // The database and each file SQLite may create beside it (WAL, shared memory, rollback
    // journal) are checked before SQLite opens any of them. close() here also releases the lock.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        QString why;
        if (PrivateFiles::isPlanted(file + QLatin1StringView(suffix), &why)) {
            m_error = QStringLiteral("%1: %2").arg(file + QLatin1StringView(suffix), why);
            close();
            return Failed;
        }
    }
    QString why;
    // The database file is created here rather than by SQLite, so its permissions are those
    // PrivateFiles sets. The descriptor serves only that purpose and is closed at once.
    const int created = PrivateFiles::openDescriptor(file, O_RDWR | O_CREAT, &why);
    if (created < 0) {
        m_error = QStringLiteral("не удается открыть базу данных устройства %1: %2").arg(file, why);
        close();
        return Failed;
    }
    ::close(created);
    const QByteArray path = QFile::encodeName(file);
    // SQLITE_OPEN_NOFOLLOW makes the open fail when the path is a symbolic link.
    if (sqlite3_open_v2(path.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        fail(QStringLiteral("не удается открыть базу данных устройства"));
        close();
        return Failed;
    }
    // A write lock held by another connection, such as a Reader or another process, is waited on
    // for up to 2000 ms before SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 2000);
    // Durability::Normal gives NORMAL; every other value gives FULL.
    const char *synchronous =
        durability == Durability::Normal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
    if (!exec("PRAGMA journal_mode=WAL") || !exec(synchronous) || !createSchema()) {
        close();
        return Failed;
    }
    // Automatic checkpoints are off, so the write-ahead log is copied back only by
    // checkpointIfDue. The hook runs after each commit and stores the log's page count in
    // m_walPages for that decision.
    sqlite3_wal_autocheckpoint(m_db, 0); // see checkpointIfDue()
    m_walPages = 0;
    sqlite3_wal_hook(
        m_db,
        [](void *self, sqlite3 *, const char *, int pages) {
            static_cast<DeviceStore *>(self)->m_walPages = pages;
            return SQLITE_OK;
        },
        this);
    // After an unclean end, a damaged database must not be taken for an empty device: what the
    // interrupted command could have written is checked. A clean end needs no check, so opening costs the
    // same whatever the device holds.
    if (uncleanEnd) {
        // Set before the check runs, so it records that a check was made even when the open then
        // fails.
        m_checkedAtOpen = true;
        if (!checkRecentWrites()) {
            m_error = QStringLiteral("база данных устройства повреждена");
            close();
            return Failed;
        }
    }
    // The directory is kept only after a successful open.
    m_directory = directory;
    return Opened;
}

// SQLite has recovered the write-ahead log by now, the interrupted command's writes left out. A command
// rewrites the device's values and the open document's tables, which hold one document at the most: those
// are checked whole. The tables that only grow (the ЭКЛЗ journal, the fiscal memory, the tape and its
// pictures) take a command's rows at their end: their newest rows are read back, down through the pages
// that lead to them. So the check costs the same whatever the device holds; the whole database is checked
// on request (checkFile, the panel's integrity check).
bool DeviceStore::checkRecentWrites()
{
    // quick_check with a table name checks only that table and its indexes. Only a single row
    // reading exactly "ok" counts as sound; any extra row listing a problem fails the open.
    for (const char *check :
         {"PRAGMA quick_check(kv)", "PRAGMA quick_check(doc_lines)", "PRAGMA quick_check(doc_payments)",
          "PRAGMA quick_check(doc_print)", "PRAGMA quick_check(images)"}) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, check, -1, &st, nullptr) != SQLITE_OK)
            return false;
        const bool sound = sqlite3_step(st) == SQLITE_ROW &&
                           qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "ok") == 0 &&
                           sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        if (!sound)
            return false;
    }
    // Summing the lengths makes SQLite read every text and blob of the newest rows, so a damaged
    // page surfaces as a step error. The results are never looked at, only that one row came back
    // and then the end. The limits are 64 journal entries, 16 fiscal records, 512 tape lines and
    // 16 pictures.
    for (const char *newest :
         {"SELECT count(*), sum(length(text)) FROM (SELECT text FROM journal ORDER BY kpk DESC LIMIT 64)",
          "SELECT count(*), sum(length(opened) + length(closed)) FROM "
          "(SELECT opened, closed FROM fiscal_memory ORDER BY shift DESC LIMIT 16)",
          "SELECT count(*), sum(length(text) + coalesce(length(record), 0)) FROM "
          "(SELECT text, record FROM tape_lines ORDER BY at DESC LIMIT 512)",
          "SELECT count(*), sum(length(record)) FROM (SELECT record FROM tape_pictures ORDER BY id DESC "
          "LIMIT 16)"}) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, newest, -1, &st, nullptr) != SQLITE_OK)
            return false;
        const bool read = sqlite3_step(st) == SQLITE_ROW && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        if (!read)
            return false;
    }
    return true;
}

int DeviceStore::synchronousSetting()
{
    // SQLite reports 1 for NORMAL and 2 for FULL. With no connection, query returns no rows and
    // the result is -1.
    const auto rows = query("PRAGMA synchronous");
    return rows.empty() ? -1 : rows.front().value(0).toInt();
}

qint64 DeviceStore::totalChanges() const
{
    // Counts the rows changed by inserts, updates and deletes since the connection opened, so two
    // readings taken around a command show whether it wrote. Without a connection the count is 0.
    return m_db ? static_cast<qint64>(sqlite3_total_changes64(m_db)) : 0;
}

void DeviceStore::traceStatements(StatementTrace statement)
{
    // open() begins with close(), which clears m_trace, so a trace must be installed after open
    // succeeds.
    m_trace = std::move(statement);
    if (!m_db)
        return;
    if (!m_trace) {
        // An empty function detaches the callback from the connection.
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_trace_v2(
        m_db, SQLITE_TRACE_STMT,
        [](unsigned, void *self, void *p, void *) {
            auto *st = static_cast<sqlite3_stmt *>(p);
            // The callback receives the statement's text and its text with parameters filled in
            // (empty when expansion fails). The expanded copy is freed right after the call, so
            // the callback must copy it to keep it.
            char *expanded = sqlite3_expanded_sql(st);
            static_cast<DeviceStore *>(self)->m_trace(sqlite3_sql(st), expanded ? expanded : "");
            sqlite3_free(expanded);
            return 0;
        },
        this);
}

// Uses its own read-only connection, so it can check any device file, open or not. The result is
// the check's report, which is the single line "ok" for a sound file. An empty list means the file
// could not be examined, with the reason in *error.
QStringList DeviceStore::checkFile(const QString &databasePath, bool full, QString *error)
{
    QStringList result;
    sqlite3 *db = nullptr;
    const QByteArray path = databasePath.toUtf8();
    // The database handle may still be null here, and sqlite3_close accepts null.
    const auto failWith = [&](const QString &what) {
        if (error)
            *error = what + (db ? QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)) : QString());
        sqlite3_close(db);
        return QStringList();
    };
    QString planted;
    if (PrivateFiles::isPlanted(databasePath, &planted))
        return failWith(QStringLiteral("%1: %2").arg(databasePath, planted));
    if (!QFileInfo(databasePath).isFile())
        return failWith(QStringLiteral("нет файла %1").arg(databasePath));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK)
        return failWith(QStringLiteral("не удается открыть %1").arg(databasePath));
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, full ? "PRAGMA integrity_check" : "PRAGMA quick_check", -1, &st, nullptr) !=
        SQLITE_OK) {
        // A file that opens but whose check cannot be prepared is reported as one result line, not
        // as an error, so the caller sees it as damage.
        result << QString::fromUtf8(sqlite3_errmsg(db)); // not even the schema can be read
        sqlite3_close(db);
        return result;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        result << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) // the check itself stopped at the damage
        result << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return result;
}

QString DeviceStore::databasePath(const QString &directory)
{
    return QDir(directory).filePath(QStringLiteral("device.sqlite"));
}

DeviceStore::Reader::Reader(const QString &databasePath)
{
    // A separate read-only connection with a 1 s busy timeout. When opening fails, m_error is set
    // and every later rows() call returns false without querying.
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &m_db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
        m_error = failure(QStringLiteral("не удается открыть %1").arg(databasePath));
    else
        sqlite3_busy_timeout(m_db, 1000);
}

DeviceStore::Reader::~Reader()
{
    // The handle is closed even after a failed open, since sqlite3_open_v2 may still have
    // allocated one.
    sqlite3_close(m_db);
}

QString DeviceStore::Reader::failure(const QString &what) const
{
    return m_db ? what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)) : what;
}

// A negative bind or bind2 leaves that parameter unbound, so only ids of 0 and above can be
// passed. The row callback is called once per row. Column pointers are valid only during that
// call.
bool DeviceStore::Reader::rows(const char *sql, const std::function<void(sqlite3_stmt *)> &row, qint64 bind,
                               qint64 bind2)
{
    if (!ok())
        return false;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
        m_error = failure(QStringLiteral("ошибка чтения памяти устройства"));
        return false;
    }
    if (bind >= 0)
        sqlite3_bind_int64(st, 1, bind);
    if (bind2 >= 0)
        sqlite3_bind_int64(st, 2, bind2);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    // A step error stops the rows and sets m_error; the rows already delivered stay with the
    // caller.
    if (rc != SQLITE_DONE) {
        m_error = failure(QStringLiteral("ошибка чтения памяти устройства"));
        return false;
    }
    return true;
}

namespace {

QString columnText(sqlite3_stmt *st, int column)
{
    // The length comes from sqlite3_column_bytes, so embedded NUL characters survive and a NULL
    // column gives an empty string.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                             sqlite3_column_bytes(st, column));
}

} // namespace

std::vector<ZReportRecord> DeviceStore::Reader::zReports()
{
    std::vector<ZReportRecord> out;
    // The whole fiscal memory, in shift order. On a read error the caller gets the records read so
    // far, with the reason in the Reader's error.
    rows("SELECT shift, opened, closed, kpk, sales, returns, annulments, purchases, purchase_returns, "
         "cash_in, cash_out, grand_total, documents FROM fiscal_memory ORDER BY shift",
         [&](sqlite3_stmt *st) {
             ZReportRecord r;
             r.shift = sqlite3_column_int64(st, 0);
             r.opened = columnText(st, 1);
             r.closed = columnText(st, 2);
             r.kpk = sqlite3_column_int64(st, 3);
             r.sales = sqlite3_column_int64(st, 4);
             r.returns = sqlite3_column_int64(st, 5);
             r.annulments = sqlite3_column_int64(st, 6);
             r.purchases = sqlite3_column_int64(st, 7);
             r.purchaseReturns = sqlite3_column_int64(st, 8);
             r.cashIn = sqlite3_column_int64(st, 9);
             r.cashOut = sqlite3_column_int64(st, 10);
             r.grandTotal = sqlite3_column_int64(st, 11);
             r.documents = sqlite3_column_int64(st, 12);
             out.push_back(r);
         });
    return out;
}

std::vector<JournalEntry> DeviceStore::Reader::journalHeadings()
{
    std::vector<JournalEntry> out;
    rows("SELECT kpk, shift, doc_number, doc_type, date, time, total FROM journal ORDER BY kpk",
         [&](sqlite3_stmt *st) {
             JournalEntry e;
             e.kpk = sqlite3_column_int64(st, 0);
             e.shift = sqlite3_column_int64(st, 1);
             e.documentNumber = sqlite3_column_int64(st, 2);
             e.documentType = static_cast<int>(sqlite3_column_int64(st, 3));
             e.date = columnText(st, 4);
             e.time = columnText(st, 5);
             e.total = sqlite3_column_int64(st, 6);
             out.push_back(e);
         });
    return out;
}

QString DeviceStore::Reader::journalText(qint64 kpk)
{
    QString out;
    // An empty string is returned when no entry has this kpk or the read fails, which cannot be
    // told apart from an entry with empty text.
    rows(
        "SELECT text FROM journal WHERE kpk = ?1", [&](sqlite3_stmt *st) { out = columnText(st, 0); }, kpk);
    return out;
}

QHash<QString, QString> DeviceStore::Reader::values()
{
    QHash<QString, QString> out;
    rows("SELECT key, value FROM kv",
         [&](sqlite3_stmt *st) { out.insert(columnText(st, 0), columnText(st, 1)); });
    return out;
}

bool DeviceStore::Reader::hasTapeRecords()
{
    bool found = false;
    // True when tape_lines has the record column. A database made before that column existed has
    // none until DeviceStore::open adds it.
    rows("SELECT 1 FROM pragma_table_info('tape_lines') WHERE name = 'record'",
         [&](sqlite3_stmt *) { found = true; });
    return found;
}

bool DeviceStore::Reader::tapeRecords(qint64 from, qint64 to,
                                      const std::function<void(qint64, QByteArrayView, QByteArrayView)> &row)
{
    // The range is half-open: at >= from and at < to. Lines without a record (drawn from their
    // text) are skipped. Both views point into SQLite's row and are valid only during the
    // callback.
    return rows(
        "SELECT at, text, record FROM tape_lines WHERE at >= ?1 AND at < ?2 AND record IS NOT NULL ORDER BY "
        "at",
        [&](sqlite3_stmt *st) {
            row(sqlite3_column_int64(st, 0),
                QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                               sqlite3_column_bytes(st, 1)),
                QByteArrayView(static_cast<const char *>(sqlite3_column_blob(st, 2)),
                               sqlite3_column_bytes(st, 2)));
        },
        from, to);
}

std::optional<QByteArray> DeviceStore::Reader::tapePicture(qint64 id)
{
    std::optional<QByteArray> out;
    // std::nullopt when no picture has this id or the read fails.
    rows(
        "SELECT record FROM tape_pictures WHERE id = ?1",
        [&](sqlite3_stmt *st) {
            out = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 0)),
                             sqlite3_column_bytes(st, 0));
        },
        id);
    return out;
}

void DeviceStore::close()
{
    // Every cached statement is finalized before sqlite3_close, which refuses to close a
    // connection with statements still open.
    for (sqlite3_stmt *st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
    if (m_db) {
        // A transaction still open is rolled back, so a half-done command is never committed by
        // closing.
        if (m_inTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_trace = {};
    m_inTransaction = false;
    // The lock goes last, after the database is closed, so the lock file's removal marks a clean
    // end only once nothing more can be written.
    m_lock.reset(); // removes the lock file
}

bool DeviceStore::createSchema()
{
    // IF NOT EXISTS lets an existing device's database pass unchanged. The && chain stops at the
    // first statement that fails, and that statement's error stays in m_error.
    return exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)") &&
           exec("CREATE TABLE IF NOT EXISTS doc_lines (seq INTEGER PRIMARY KEY, op INTEGER NOT NULL, "
                "qty INTEGER NOT NULL, price INTEGER NOT NULL, amount INTEGER NOT NULL, name TEXT NOT NULL, "
                "tax INTEGER NOT NULL, section INTEGER NOT NULL, target INTEGER NOT NULL)") &&
           exec("CREATE TABLE IF NOT EXISTS doc_payments (seq INTEGER PRIMARY KEY, type INTEGER NOT NULL, "
                "amount INTEGER NOT NULL, card TEXT NOT NULL, auth TEXT NOT NULL)") &&
           exec("CREATE TABLE IF NOT EXISTS doc_print (seq INTEGER PRIMARY KEY, line TEXT NOT NULL)") &&
           exec("CREATE TABLE IF NOT EXISTS journal (kpk INTEGER PRIMARY KEY, shift INTEGER NOT NULL, "
                "doc_number INTEGER NOT NULL, doc_type INTEGER NOT NULL, date TEXT NOT NULL, "
                "time TEXT NOT NULL, total INTEGER NOT NULL, text TEXT NOT NULL)") &&
           exec("CREATE TABLE IF NOT EXISTS fiscal_memory (shift INTEGER PRIMARY KEY, opened TEXT NOT NULL, "
                "closed TEXT NOT NULL, kpk INTEGER NOT NULL, sales INTEGER NOT NULL, returns INTEGER NOT "
                "NULL, "
                "annulments INTEGER NOT NULL, purchases INTEGER NOT NULL, purchase_returns INTEGER NOT NULL, "
                "cash_in INTEGER NOT NULL, cash_out INTEGER NOT NULL, grand_total INTEGER NOT NULL, "
                "documents INTEGER NOT NULL)") &&
           exec("CREATE TABLE IF NOT EXISTS images (num INTEGER PRIMARY KEY, width INTEGER NOT NULL, "
                "height INTEGER NOT NULL, bpp INTEGER NOT NULL, source TEXT NOT NULL, data BLOB NOT NULL)") &&
           exec("CREATE TABLE IF NOT EXISTS tape_lines (at INTEGER PRIMARY KEY, text TEXT NOT NULL, "
                "record BLOB)") &&
           // A device from before the lines kept their print lines: its lines are drawn as their text says.
           (hasColumn("tape_lines", "record") || exec("ALTER TABLE tape_lines ADD COLUMN record BLOB")) &&
           exec("CREATE TABLE IF NOT EXISTS tape_pictures (id INTEGER PRIMARY KEY, record BLOB NOT NULL)");
}

bool DeviceStore::hasColumn(const char *table, const char *column)
{
    sqlite3_stmt *st = nullptr;
    // Prepared fresh and finalized each time rather than cached, since it runs only while the
    // schema is created. A failed prepare counts as "no column".
    if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", -1, &st, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, column, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// Statements are kept prepared by the address of their text: every statement is a literal.
sqlite3_stmt *DeviceStore::prepare(const char *sql)
{
    // The key is the pointer, not the text, so two equal texts at different addresses get two
    // statements. Text built at run time must outlive the store, as putValuesSql's do.
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd()) {
        // sqlite3_reset keeps the old bindings, so each caller must bind every parameter again.
        sqlite3_reset(*it); // every use binds all its parameters again
        return *it;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("ошибка запроса"));
        return nullptr;
    }
    m_statements.insert(sql, st);
    return st;
}

// Text in UTF-8 for parameter `slot`, in a buffer that lives until the next statement binds that slot.
// The buffers are made before a statement binds its first parameter (reserveText), so a reference to one
// stays valid while the others are filled.
void DeviceStore::reserveText(size_t count)
{
    // Only grows. Growing may move the buffers, which would invalidate references handed out
    // earlier, which is why it runs before a statement's first utf8 call.
    if (m_utf8.size() < count)
        m_utf8.resize(count);
}

const QByteArray &DeviceStore::utf8(int slot, const QString &text)
{
    // Encodes by hand into the slot's reused buffer, avoiding an allocation per bind. For example,
    // U+0416 becomes the bytes 0xD0 0x96: 0xC0 | (0x416 >> 6) and 0x80 | (0x416 & 0x3F).
    QByteArray &out = m_utf8[static_cast<size_t>(slot)];
    const qsizetype n = text.size();
    const QChar *c = text.constData();
    // Three bytes per UTF-16 unit is the most a character outside the surrogates takes. A
    // 5-character ASCII text is sized to 15 and then cut to 5.
    out.resize(n * 3); // keeps the buffer's capacity
    char *d = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u < 0x80) {
            *d++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *d++ = static_cast<char>(0xc0 | (u >> 6));
            *d++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            // A surrogate, paired or not, hands the whole text to Qt's conversion, which replaces
            // the buffer.
            out = text.toUtf8(); // pairs and strays: Qt's own conversion
            return out;
        } else {
            *d++ = static_cast<char>(0xe0 | (u >> 12));
            *d++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            *d++ = static_cast<char>(0x80 | (u & 0x3f));
        }
    }
    // Cuts the buffer to the bytes written.
    out.resize(d - out.constData());
    return out;
}

// The values stay alive while the statement runs (exec and query step it before they return), so text
// and blobs are bound where they are, without copies.
bool DeviceStore::bind(sqlite3_stmt *st, std::initializer_list<QVariant> binds)
{
    // Text slots are reserved for every bind before the first is filled. Text for parameter i uses
    // slot i - 1.
    reserveText(binds.size());
    int i = 1;
    for (const QVariant &v : binds) {
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        // Bool binds as 1 or 0, and the other integer types as 64-bit integers.
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(st, i, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(st, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const auto *b = static_cast<const QByteArray *>(v.constData());
            // SQLITE_STATIC points SQLite at the QByteArray inside the QVariant. The
            // initializer_list keeps it alive until exec or query has stepped the statement.
            rc = sqlite3_bind_blob(st, i, b->constData(), static_cast<int>(b->size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::QString: {
            const QByteArray &t = utf8(i - 1, *static_cast<const QString *>(v.constData()));
            rc = sqlite3_bind_text(st, i, t.constData(), static_cast<int>(t.size()), SQLITE_STATIC);
            break;
        }
        default: {
            // Any other type, such as a QDate or an unsigned 64-bit value, is bound as its string
            // form. SQLITE_TRANSIENT makes SQLite copy it, since t dies at the end of this case.
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, i, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            fail(QStringLiteral("ошибка параметра запроса"));
            return false;
        }
        ++i;
    }
    return true;
}

bool DeviceStore::exec(const char *sql, std::initializer_list<QVariant> binds)
{
    // Without a connection this fails without setting m_error.
    if (!m_db)
        return false;
    sqlite3_stmt *st = prepare(sql);
    if (!st || !bind(st, binds))
        return false;
    return step(st);
}

bool DeviceStore::step(sqlite3_stmt *st)
{
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    // The reset releases the statement's locks and readies it for the next use from the cache.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        fail(QStringLiteral("ошибка записи"));
        return false;
    }
    return true;
}

std::vector<QVariantList> DeviceStore::query(const char *sql, std::initializer_list<QVariant> binds)
{
    std::vector<QVariantList> rows;
    if (!m_db)
        return rows;
    sqlite3_stmt *st = prepare(sql);
    if (!st || !bind(st, binds))
        return rows;
    // A step that ends in an error stops the loop like the end of the rows. The rows read so far
    // are returned and m_error is not set.
    while (sqlite3_step(st) == SQLITE_ROW) {
        QVariantList row;
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                // Each value is converted by the storage class SQLite holds for it; NULL becomes
                // an invalid QVariant.
                row.append(static_cast<qint64>(sqlite3_column_int64(st, c)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(st, c));
                break;
            case SQLITE_BLOB:
                row.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)),
                                      sqlite3_column_bytes(st, c)));
                break;
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                             sqlite3_column_bytes(st, c)));
            }
        }
        rows.push_back(row);
    }
    sqlite3_reset(st);
    return rows;
}

bool DeviceStore::begin()
{
    if (!m_db)
        return false;
    // A begin inside an open transaction returns true without a second BEGIN, so nested callers
    // share the outer transaction.
    if (m_inTransaction)
        return true;
    // IMMEDIATE takes the write lock at once, so the busy timeout applies here rather than at some
    // write in the middle of a command.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    m_inTransaction = true;
    return true;
}

bool DeviceStore::commit()
{
    // Without a transaction there is nothing to commit, and the call succeeds.
    if (!m_inTransaction)
        return true;
    const bool ok = exec("COMMIT");
    // rollback() still sees m_inTransaction set at this point, so it runs; the flag is cleared
    // after it in either case.
    if (!ok)
        rollback(); // the commit's error stays the one reported
    m_inTransaction = false;
    return ok;
}

void DeviceStore::checkpointIfDue(bool idle)
{
    // Never during a transaction. The page threshold is CheckpointPages when idle and
    // ForcedCheckpointPages otherwise.
    if (!m_db || m_inTransaction || m_walPages < (idle ? CheckpointPages : ForcedCheckpointPages))
        return;
    // Passive: it copies what no reader still needs and never waits; a checkpoint that could not finish
    // is tried again after the next command.
    int logged = 0, copied = 0;
    // The counter is cleared only when every logged page was copied back. Otherwise it stays above
    // the threshold, so the next call tries again.
    if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) == SQLITE_OK &&
        copied >= logged)
        m_walPages = 0;
}

void DeviceStore::rollback()
{
    if (!m_inTransaction)
        return;
    // SQLite may have rolled the transaction back itself after a failed write (a full disk, an I/O
    // error); rolling back never replaces the error that made the command fail.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
}

QHash<QString, QString> DeviceStore::loadValues()
{
    QHash<QString, QString> values;
    // Reads every stored value as text. A failed read gives an empty hash, like a device with no
    // values.
    for (const QVariantList &row : query("SELECT key, value FROM kv"))
        values.insert(row.value(0).toString(), row.value(1).toString());
    return values;
}

// The most frequent write, bound directly.
static const char *const putValueSql =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

bool DeviceStore::putValue(const QString &key, const QString &value)
{
    sqlite3_stmt *st = m_db ? prepare(putValueSql) : nullptr;
    if (!st)
        return false;
    // Key and value use slots 0 and 1, reserved before either is encoded.
    reserveText(2);
    const QByteArray &k = utf8(0, key);
    const QByteArray &v = utf8(1, value);
    if (sqlite3_bind_text(st, 1, k.constData(), static_cast<int>(k.size()), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_text(st, 2, v.constData(), static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK) {
        fail(QStringLiteral("ошибка параметра запроса"));
        return false;
    }
    return step(st);
}

// The statements writing 1 to ValuesPerStatement values at once, made once and kept for the process: a
// statement is kept prepared by the address of its text.
static const char *putValuesSql(int count)
{
    // Built once and kept for the process, so each count always yields the same text pointer,
    // which prepare uses as its cache key. Count 2 gives "INSERT INTO kv(key, value) VALUES(?1,
    // ?2), (?3, ?4) ON CONFLICT(key) DO UPDATE SET value = excluded.value". Index 0 stays empty,
    // so count must be 1 to ValuesPerStatement.
    static const std::vector<QByteArray> texts = [] {
        std::vector<QByteArray> out(DeviceStore::ValuesPerStatement + 1);
        for (int n = 1; n <= DeviceStore::ValuesPerStatement; ++n) {
            QByteArray sql = "INSERT INTO kv(key, value) VALUES";
            for (int i = 0; i < n; ++i)
                sql += (i ? ", (?" : "(?") + QByteArray::number(2 * i + 1) + ", ?" +
                       QByteArray::number(2 * i + 2) + ")";
            sql += " ON CONFLICT(key) DO UPDATE SET value = excluded.value";
            out[size_t(n)] = sql;
        }
        return out;
    }();
    return texts[size_t(count)].constData();
}

bool DeviceStore::putValues(const std::vector<std::pair<QString, QString>> &values)
{
    // Values go in chunks of at most ValuesPerStatement. If that limit were 50, 120 values would
    // be written as 50, 50 and 20. An empty list writes nothing and succeeds. A failure in a later
    // chunk leaves earlier chunks written unless the caller's transaction is rolled back.
    for (size_t from = 0; from < values.size(); from += ValuesPerStatement) {
        const int n = static_cast<int>(std::min<size_t>(ValuesPerStatement, values.size() - from));
        sqlite3_stmt *st = m_db ? prepare(putValuesSql(n)) : nullptr;
        if (!st)
            return false;
        reserveText(size_t(2 * n));
        for (int i = 0; i < n; ++i) {
            const auto &[key, value] = values[from + size_t(i)];
            // The key of pair i binds parameter 2i + 1 from slot 2i, and its value binds parameter
            // 2i + 2 from slot 2i + 1.
            const QByteArray &k = utf8(2 * i, key);
            const QByteArray &v = utf8(2 * i + 1, value);
            if (sqlite3_bind_text(st, 2 * i + 1, k.constData(), static_cast<int>(k.size()), SQLITE_STATIC) !=
                    SQLITE_OK ||
                sqlite3_bind_text(st, 2 * i + 2, v.constData(), static_cast<int>(v.size()), SQLITE_STATIC) !=
                    SQLITE_OK) {
                fail(QStringLiteral("ошибка параметра запроса"));
                return false;
            }
        }
        if (!step(st))
            return false;
    }
    return true;
}

std::vector<DocumentLine> DeviceStore::documentLines()
{
    std::vector<DocumentLine> lines;
    // seq is the integer primary key given in insert order, so lines come back in the order they
    // were appended.
    for (const QVariantList &row :
         query("SELECT op, qty, price, amount, name, tax, section, target FROM doc_lines ORDER BY seq")) {
        DocumentLine l;
        l.op = row.value(0).toInt();
        l.quantity = row.value(1).toLongLong();
        l.price = row.value(2).toLongLong();
        l.amount = row.value(3).toLongLong();
        l.name = row.value(4).toString();
        l.tax = row.value(5).toInt();
        l.section = row.value(6).toInt();
        l.target = row.value(7).toLongLong();
        lines.push_back(l);
    }
    return lines;
}

bool DeviceStore::appendDocumentLine(const DocumentLine &l)
{
    return exec("INSERT INTO doc_lines(op, qty, price, amount, name, tax, section, target) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                {l.op, l.quantity, l.price, l.amount, l.name, l.tax, l.section, l.target});
}

std::vector<Payment> DeviceStore::documentPayments()
{
    std::vector<Payment> payments;
    for (const QVariantList &row : query("SELECT type, amount, card, auth FROM doc_payments ORDER BY seq"))
        payments.push_back({row.value(0).toInt(), row.value(1).toLongLong(), row.value(2).toString(),
                            row.value(3).toString()});
    return payments;
}

bool DeviceStore::appendDocumentPayment(const Payment &p)
{
    return exec("INSERT INTO doc_payments(type, amount, card, auth) VALUES(?1, ?2, ?3, ?4)",
                {p.type, p.amount, p.card, p.authorisation});
}

bool DeviceStore::clearDocumentPayments()
{
    return exec("DELETE FROM doc_payments");
}

QStringList DeviceStore::documentPrint()
{
    QStringList lines;
    for (const QVariantList &row : query("SELECT line FROM doc_print ORDER BY seq"))
        lines << row.value(0).toString();
    return lines;
}

bool DeviceStore::appendDocumentPrint(const QString &line)
{
    return exec("INSERT INTO doc_print(line) VALUES(?1)", {line});
}

bool DeviceStore::clearDocument()
{
    // All three deletes run even when one fails, and the result is false if any of them failed.
    const bool lines = exec("DELETE FROM doc_lines");
    const bool payments = exec("DELETE FROM doc_payments");
    const bool print = exec("DELETE FROM doc_print");
    return lines && payments && print;
}

bool DeviceStore::appendJournal(const JournalEntry &e)
{
    // kpk is the primary key, so inserting an existing kpk fails rather than replacing the entry.
    // DeviceState::appendJournal raises eklzKpk before each entry.
    return exec("INSERT INTO journal(kpk, shift, doc_number, doc_type, date, time, total, text) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                {e.kpk, e.shift, e.documentNumber, e.documentType, e.date, e.time, e.total, e.text});
}

namespace {
// Reads the columns by position, so every SELECT passed here must list them in this order.
JournalEntry journalFrom(const QVariantList &row)
{
    JournalEntry e;
    e.kpk = row.value(0).toLongLong();
    e.shift = row.value(1).toLongLong();
    e.documentNumber = row.value(2).toLongLong();
    e.documentType = row.value(3).toInt();
    e.date = row.value(4).toString();
    e.time = row.value(5).toString();
    e.total = row.value(6).toLongLong();
    e.text = row.value(7).toString();
    return e;
}

ZReportRecord zReportFrom(const QVariantList &row)
{
    ZReportRecord r;
    r.shift = row.value(0).toLongLong();
    r.opened = row.value(1).toString();
    r.closed = row.value(2).toString();
    r.kpk = row.value(3).toLongLong();
    r.sales = row.value(4).toLongLong();
    r.returns = row.value(5).toLongLong();
    r.annulments = row.value(6).toLongLong();
    r.purchases = row.value(7).toLongLong();
    r.purchaseReturns = row.value(8).toLongLong();
    r.cashIn = row.value(9).toLongLong();
    r.cashOut = row.value(10).toLongLong();
    r.grandTotal = row.value(11).toLongLong();
    r.documents = row.value(12).toLongLong();
    return r;
}

std::vector<ZReportRecord> zReportsFrom(const std::vector<QVariantList> &rows)
{
    std::vector<ZReportRecord> records;
    for (const QVariantList &row : rows)
        records.push_back(zReportFrom(row));
    return records;
}
} // namespace

std::optional<JournalEntry> DeviceStore::journalEntry(qint64 kpk)
{
    const auto rows = query("SELECT kpk, shift, doc_number, doc_type, date, time, total, text FROM journal "
                            "WHERE kpk = ?1",
                            {kpk});
    if (rows.empty())
        return std::nullopt;
    return journalFrom(rows.front());
}

std::vector<JournalEntry> DeviceStore::journalOfShift(qint64 shift)
{
    std::vector<JournalEntry> entries;
    for (const QVariantList &row : query("SELECT kpk, shift, doc_number, doc_type, date, time, total, text "
                                         "FROM journal WHERE shift = ?1 ORDER BY kpk",
                                         {shift}))
        entries.push_back(journalFrom(row));
    return entries;
}

bool DeviceStore::appendZReport(const ZReportRecord &r)
{
    // shift is the primary key, so a second record for the same shift fails.
    return exec(
        "INSERT INTO fiscal_memory(shift, opened, closed, kpk, sales, returns, annulments, purchases, "
        "purchase_returns, cash_in, cash_out, grand_total, documents) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        {r.shift, r.opened, r.closed, r.kpk, r.sales, r.returns, r.annulments, r.purchases, r.purchaseReturns,
         r.cashIn, r.cashOut, r.grandTotal, r.documents});
}

std::optional<ZReportRecord> DeviceStore::zReport(qint64 shift)
{
    // std::nullopt when no record has this shift. A failed read gives std::nullopt as well.
    const auto rows = query("SELECT shift, opened, closed, kpk, sales, returns, annulments, purchases, "
                            "purchase_returns, cash_in, cash_out, grand_total, documents FROM fiscal_memory "
                            "WHERE shift = ?1",
                            {shift});
    if (rows.empty())
        return std::nullopt;
    return zReportFrom(rows.front());
}

std::vector<ZReportRecord> DeviceStore::zReports(qint64 firstShift, qint64 lastShift)
{
    // Both ends are inclusive. Shifts 3 to 5 give records 3, 4 and 5, if present.
    return zReportsFrom(
        query("SELECT shift, opened, closed, kpk, sales, returns, annulments, purchases, "
              "purchase_returns, cash_in, cash_out, grand_total, documents FROM fiscal_memory "
              "WHERE shift BETWEEN ?1 AND ?2 ORDER BY shift",
              {firstShift, lastShift}));
}

std::vector<ZReportRecord> DeviceStore::zReportsClosedBetween(const QDate &from, const QDate &to)
{
    // Compares the first 10 characters of closed as text with the yyyy-MM-dd dates. This holds
    // because such dates sort as strings in date order, and both days are included.
    return zReportsFrom(
        query("SELECT shift, opened, closed, kpk, sales, returns, annulments, purchases, "
              "purchase_returns, cash_in, cash_out, grand_total, documents FROM fiscal_memory "
              "WHERE substr(closed, 1, 10) BETWEEN ?1 AND ?2 ORDER BY shift",
              {from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd"))}));
}

// One row a line, inserted by a statement bound directly: a receipt's lines are the most rows a
// command writes. A line drawn as its text says has no record (NULL): it costs nothing more.
static const char *const appendTapeLineSql = "INSERT INTO tape_lines(at, text, record) VALUES(?1, ?2, ?3)";

qint64 DeviceStore::appendTapeLines(qint64 offset, const QStringList &lines, const QList<QByteArray> &records)
{
    // at is a byte offset: each line takes its UTF-8 length plus one. From offset 100, the lines
    // "Ж1" (3 bytes) and "OK" are stored at 100 and 104, and 107 is returned. An empty list
    // returns the offset unchanged.
    qint64 at = offset;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        sqlite3_stmt *st = m_db ? prepare(appendTapeLineSql) : nullptr;
        if (!st)
            return -1;
        reserveText(2);
        const QByteArray &text = utf8(1, lines.at(i));
        // A missing or empty record binds NULL. The copy lives until the statement has been
        // stepped, as SQLITE_STATIC needs.
        const QByteArray record = i < records.size() ? records.at(i) : QByteArray();
        if (sqlite3_bind_int64(st, 1, at) != SQLITE_OK ||
            sqlite3_bind_text(st, 2, text.constData(), static_cast<int>(text.size()), SQLITE_STATIC) !=
                SQLITE_OK ||
            (record.isEmpty() ? sqlite3_bind_null(st, 3)
                              : sqlite3_bind_blob(st, 3, record.constData(), static_cast<int>(record.size()),
                                                  SQLITE_STATIC)) != SQLITE_OK) {
            fail(QStringLiteral("ошибка параметра запроса"));
            // Lines inserted before a failure stay, unless the caller's transaction is rolled
            // back.
            return -1;
        }
        const qint64 next = at + text.size() + 1;
        if (!step(st))
            return -1;
        at = next;
    }
    return at;
}

qint64 DeviceStore::tapeLineAt(qint64 offset)
{
    // Finds the start of the line holding a byte offset. With lines at 100 and 104, offset 106
    // gives 104. An offset before the first line gives -1.
    const auto rows = query("SELECT at FROM tape_lines WHERE at <= ?1 ORDER BY at DESC LIMIT 1", {offset});
    return rows.empty() ? -1 : rows.front().value(0).toLongLong();
}

bool DeviceStore::readTapeLines(qint64 from, const std::function<bool(qint64, QByteArrayView)> &line)
{
    sqlite3_stmt *st = m_db ? prepare("SELECT at, text FROM tape_lines WHERE at >= ?1 ORDER BY at") : nullptr;
    if (!st || sqlite3_bind_int64(st, 1, from) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QByteArrayView text(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                  sqlite3_column_bytes(st, 1));
        // The callback returns false to stop early, which counts as success. Its view points into
        // SQLite's row and is valid only during the call.
        if (!line(sqlite3_column_int64(st, 0), text)) {
            rc = SQLITE_DONE;
            break;
        }
    }
    // The cached statement is reset so it is ready for the next call.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        fail(QStringLiteral("ошибка чтения ленты устройства"));
        return false;
    }
    return true;
}

qint64 DeviceStore::appendTapePicture(const QByteArray &record)
{
    // An empty record is refused with -1 and nothing is inserted.
    if (record.isEmpty() || !exec("INSERT INTO tape_pictures(record) VALUES(?1)", {record}))
        return -1;
    // id is the integer primary key, so the new row's rowid is the picture's id.
    return static_cast<qint64>(sqlite3_last_insert_rowid(m_db));
}

bool DeviceStore::putImage(const StoredImage &i)
{
    // INSERT OR REPLACE: storing under a number already used overwrites that image.
    return exec("INSERT OR REPLACE INTO images(num, width, height, bpp, source, data) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                {i.number, i.width, i.height, i.bitsPerPixel, i.source, i.data});
}

std::optional<StoredImage> DeviceStore::imageSize(int number)
{
    const auto rows = query("SELECT width, height, bpp FROM images WHERE num = ?1", {number});
    if (rows.empty())
        return std::nullopt;
    // Only number, width, height and bitsPerPixel are filled; source and data stay at their
    // defaults.
    StoredImage i;
    i.number = number;
    i.width = rows.front().value(0).toInt();
    i.height = rows.front().value(1).toInt();
    i.bitsPerPixel = rows.front().value(2).toInt();
    return i;
}

std::optional<QByteArray> DeviceStore::imageData(int number)
{
    const auto rows = query("SELECT data FROM images WHERE num = ?1", {number});
    if (rows.empty())
        return std::nullopt;
    return rows.front().value(0).toByteArray();
}

bool DeviceStore::hasImage(int number)
{
    return !query("SELECT 1 FROM images WHERE num = ?1", {number}).empty();
}

bool DeviceStore::deleteImage(int number)
{
    // Deleting a number with no image still succeeds.
    return exec("DELETE FROM images WHERE num = ?1", {number});
}
