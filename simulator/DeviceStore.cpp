#include "DeviceStore.h"

#include <QDir>
#include <QLockFile>
#include <sqlite3.h>

DeviceStore::DeviceStore() = default;

DeviceStore::~DeviceStore()
{
    close();
}

void DeviceStore::fail(const QString &what)
{
    m_error = what;
    if (m_db)
        m_error += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db));
}

DeviceStore::OpenResult DeviceStore::open(const QString &directory)
{
    close();
    m_error.clear();
    if (!QDir().mkpath(directory)) {
        m_error = QStringLiteral("не удается создать каталог %1").arg(directory);
        return Failed;
    }
    m_lock = std::make_unique<QLockFile>(directory + QStringLiteral("/device.lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const bool busy = m_lock->error() == QLockFile::LockFailedError;
        m_error = busy ? QStringLiteral("устройство занято другой программой")
                       : QStringLiteral("не удается создать файл блокировки в %1").arg(directory);
        m_lock.reset();
        return busy ? Busy : Failed;
    }
    const QByteArray path = QDir(directory).filePath(QStringLiteral("device.sqlite")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        fail(QStringLiteral("не удается открыть базу данных устройства"));
        close();
        return Failed;
    }
    sqlite3_busy_timeout(m_db, 2000);
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !createSchema()) {
        close();
        return Failed;
    }
    // A quick integrity check: a damaged database must not be taken for an empty device.
    const auto rows = query("PRAGMA quick_check");
    if (rows.empty() || rows.front().value(0).toString() != QStringLiteral("ok")) {
        m_error = QStringLiteral("база данных устройства повреждена");
        close();
        return Failed;
    }
    m_directory = directory;
    return Opened;
}

void DeviceStore::close()
{
    for (sqlite3_stmt *st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
    if (m_db) {
        if (m_inTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_inTransaction = false;
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool DeviceStore::createSchema()
{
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
                "height INTEGER NOT NULL, bpp INTEGER NOT NULL, source TEXT NOT NULL, data BLOB NOT NULL)");
}

sqlite3_stmt *DeviceStore::prepare(const char *sql)
{
    const QByteArray key(sql);
    auto it = m_statements.constFind(key);
    if (it != m_statements.constEnd()) {
        sqlite3_reset(*it);
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("ошибка запроса"));
        return nullptr;
    }
    m_statements.insert(key, st);
    return st;
}

bool DeviceStore::bind(sqlite3_stmt *st, std::initializer_list<QVariant> binds)
{
    int i = 1;
    for (const QVariant &v : binds) {
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(st, i, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(st, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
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
    if (!m_db)
        return false;
    sqlite3_stmt *st = prepare(sql);
    if (!st || !bind(st, binds))
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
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
    while (sqlite3_step(st) == SQLITE_ROW) {
        QVariantList row;
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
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

qint64 DeviceStore::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool DeviceStore::begin()
{
    if (!m_db)
        return false;
    if (m_inTransaction)
        return true;
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    m_inTransaction = true;
    return true;
}

bool DeviceStore::commit()
{
    if (!m_inTransaction)
        return true;
    const bool ok = exec("COMMIT");
    if (!ok) {
        exec("ROLLBACK");
    }
    m_inTransaction = false;
    return ok;
}

void DeviceStore::rollback()
{
    if (!m_inTransaction)
        return;
    exec("ROLLBACK");
    m_inTransaction = false;
}

QHash<QString, QString> DeviceStore::loadValues()
{
    QHash<QString, QString> values;
    for (const QVariantList &row : query("SELECT key, value FROM kv"))
        values.insert(row.value(0).toString(), row.value(1).toString());
    return values;
}

bool DeviceStore::putValue(const QString &key, const QString &value)
{
    return exec(
        "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {key, value});
}
