#include "DeviceMemory.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// A read-only connection for the time of one reading.
class ReadOnlyDatabase
{
public:
    explicit ReadOnlyDatabase(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
            m_error = failure(QStringLiteral("не удается открыть %1").arg(path));
        else
            sqlite3_busy_timeout(m_db, 1000);
    }
    ~ReadOnlyDatabase() { sqlite3_close(m_db); }
    ReadOnlyDatabase(const ReadOnlyDatabase &) = delete;
    ReadOnlyDatabase &operator=(const ReadOnlyDatabase &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Runs a query; each row's columns as text or integer. False (with the error kept) on failure.
    template <typename Row> bool rows(const char *sql, Row &&row, qint64 bind = -1)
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
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            m_error = failure(QStringLiteral("ошибка чтения памяти устройства"));
            return false;
        }
        return true;
    }

private:
    QString failure(const QString &what) const
    {
        return m_db ? what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)) : what;
    }

    sqlite3 *m_db = nullptr;
    QString m_error;
};

QString text(sqlite3_stmt *st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                             sqlite3_column_bytes(st, column));
}

qint64 number(sqlite3_stmt *st, int column)
{
    return sqlite3_column_int64(st, column);
}

} // namespace

QString DeviceMemory::databasePath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("device.sqlite"));
}

DeviceMemory DeviceMemory::read(const QString &dataDirectory)
{
    DeviceMemory memory;
    const QString path = databasePath(dataDirectory);
    if (!QFileInfo(path).isFile())
        return memory;
    memory.exists = true;
    ReadOnlyDatabase db(path);
    db.rows("SELECT shift, opened, closed, kpk, sales, returns, annulments, purchases, purchase_returns, "
            "cash_in, cash_out, grand_total, documents FROM fiscal_memory ORDER BY shift",
            [&](sqlite3_stmt *st) {
                ZReportRecord r;
                r.shift = number(st, 0);
                r.opened = text(st, 1);
                r.closed = text(st, 2);
                r.kpk = number(st, 3);
                r.sales = number(st, 4);
                r.returns = number(st, 5);
                r.annulments = number(st, 6);
                r.purchases = number(st, 7);
                r.purchaseReturns = number(st, 8);
                r.cashIn = number(st, 9);
                r.cashOut = number(st, 10);
                r.grandTotal = number(st, 11);
                r.documents = number(st, 12);
                memory.zReports.push_back(r);
            });
    db.rows("SELECT kpk, shift, doc_number, doc_type, date, time, total FROM journal ORDER BY kpk",
            [&](sqlite3_stmt *st) {
                JournalEntry e;
                e.kpk = number(st, 0);
                e.shift = number(st, 1);
                e.documentNumber = number(st, 2);
                e.documentType = static_cast<int>(number(st, 3));
                e.date = text(st, 4);
                e.time = text(st, 5);
                e.total = number(st, 6);
                memory.journal.push_back(e);
            });
    db.rows("SELECT key, value FROM kv",
            [&](sqlite3_stmt *st) { memory.values.insert(text(st, 0), text(st, 1)); });
    memory.error = db.error();
    return memory;
}

QString DeviceMemory::journalText(const QString &dataDirectory, qint64 kpk, QString *error)
{
    ReadOnlyDatabase db(databasePath(dataDirectory));
    QString out;
    db.rows(
        "SELECT text FROM journal WHERE kpk = ?1", [&](sqlite3_stmt *st) { out = text(st, 0); }, kpk);
    if (error)
        *error = db.error();
    return out;
}
