/*
 * Reads the simulated registrar's SQLite database through a read-only connection of its own.
 * prepare() opens the connection on first use and caches one prepared statement per SQL text in
 * m_statements. Each reader prepares, binds and steps its statement, and a Reset guard rewinds it
 * on every return path. fail() records errors in m_error, adding SQLite's message when a
 * connection exists. close() finalizes every cached statement before closing the connection, which
 * SQLite needs in order to release it.
 */
#include "DeviceRecords.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace {

QString columnText(sqlite3_stmt *st, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    // The byte count keeps any embedded NUL characters in the text, and a NULL column gives a null
    // QString.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, column)) : QString();
}

// Resets a statement when the read is over, so no read transaction is left open for the device.
struct Reset
{
    sqlite3_stmt *st;
    ~Reset()
    {
        // prepare() may have failed, so the guard accepts a null statement.
        if (st)
            sqlite3_reset(st);
    }
};

} // namespace

DeviceRecords::DeviceRecords(QString databasePath) : m_path(std::move(databasePath)) {}

DeviceRecords::~DeviceRecords()
{
    close();
}

void DeviceRecords::fail(const QString &what)
{
    m_error = what;
    if (m_db)
        m_error += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool DeviceRecords::open()
{
    if (m_db)
        return true;
    // A missing file gets its own message here instead of SQLite's open error.
    if (!QFileInfo(m_path).isFile()) {
        m_error = QStringLiteral("no database at %1").arg(m_path);
        return false;
    }
    const QByteArray path = m_path.toUtf8();
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("cannot open %1 read-only").arg(m_path));
        // sqlite3_open_v2 can hand back a handle even when it fails; close() releases that handle
        // and sets m_db back to null.
        close();
        return false;
    }
    // While the device holds a lock, reads wait up to five seconds instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    return true;
}

void DeviceRecords::close()
{
    for (sqlite3_stmt *st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

sqlite3_stmt *DeviceRecords::prepare(const char *sql)
{
    if (!open())
        return nullptr;
    // The cache is keyed by the address of the SQL text, not by its contents, so each string
    // literal maps to its own statement.
    if (sqlite3_stmt *st = m_statements.value(sql))
        return st;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("cannot read the device"));
        return nullptr;
    }
    m_statements.insert(sql, st);
    return st;
}

QHash<QString, QString> DeviceRecords::values()
{
    QHash<QString, QString> out;
    sqlite3_stmt *st = prepare("SELECT key, value FROM kv");
    Reset reset{st};
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out.insert(columnText(st, 0), columnText(st, 1));
    return out;
}

qint64 DeviceRecords::number(const QString &key)
{
    sqlite3_stmt *st = prepare("SELECT value FROM kv WHERE key = ?1");
    Reset reset{st};
    if (!st)
        return 0;
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    // A missing key and a value that is not a number both come back as 0.
    return sqlite3_step(st) == SQLITE_ROW ? columnText(st, 0).toLongLong() : 0;
}

qint64 DeviceRecords::lastKpk()
{
    // With no rows, max() is NULL; coalesce turns that into 0.
    sqlite3_stmt *st = prepare("SELECT coalesce(max(kpk), 0) FROM journal");
    Reset reset{st};
    return st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
}

std::vector<DeviceRecords::JournalEntry> DeviceRecords::journal(qint64 fromKpk)
{
    std::vector<JournalEntry> out;
    sqlite3_stmt *st = prepare(
        "SELECT kpk, shift, doc_number, doc_type, total, text FROM journal WHERE kpk >= ?1 ORDER BY kpk");
    Reset reset{st};
    if (!st)
        return out;
    // With the default fromKpk of 1, every entry whose kpk is 1 or more is returned, in kpk order.
    sqlite3_bind_int64(st, 1, fromKpk);
    while (sqlite3_step(st) == SQLITE_ROW) {
        JournalEntry e;
        e.kpk = sqlite3_column_int64(st, 0);
        e.shift = sqlite3_column_int64(st, 1);
        e.documentNumber = sqlite3_column_int64(st, 2);
        e.type = sqlite3_column_int(st, 3);
        e.total = sqlite3_column_int64(st, 4);
        e.text = columnText(st, 5);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<DeviceRecords::ZRecord> DeviceRecords::fiscalMemory()
{
    std::vector<ZRecord> out;
    sqlite3_stmt *st = prepare("SELECT shift, kpk, sales, returns, annulments, purchases, purchase_returns, "
                               "grand_total, documents FROM fiscal_memory ORDER BY shift");
    Reset reset{st};
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        ZRecord r;
        r.shift = sqlite3_column_int64(st, 0);
        r.kpk = sqlite3_column_int64(st, 1);
        r.sales = sqlite3_column_int64(st, 2);
        r.returns = sqlite3_column_int64(st, 3);
        r.annulments = sqlite3_column_int64(st, 4);
        r.purchases = sqlite3_column_int64(st, 5);
        r.purchaseReturns = sqlite3_column_int64(st, 6);
        r.grandTotal = sqlite3_column_int64(st, 7);
        r.documents = sqlite3_column_int64(st, 8);
        out.push_back(r);
    }
    return out;
}

DeviceRecords::OpenDocument DeviceRecords::openDocument()
{
    OpenDocument d;
    // Each number() call resets its statement before the next prepare(). An absent "doc.open"
    // reads as 0, so open stays false.
    d.open = number(QStringLiteral("doc.open")) != 0;
    d.type = int(number(QStringLiteral("doc.type")));
    d.total = number(QStringLiteral("doc.total"));
    sqlite3_stmt *st = prepare("SELECT coalesce(sum(amount), 0), count(*) FROM doc_lines");
    Reset reset{st};
    if (st && sqlite3_step(st) == SQLITE_ROW) {
        d.linesSum = sqlite3_column_int64(st, 0);
        d.lines = sqlite3_column_int64(st, 1);
    }
    return d;
}
