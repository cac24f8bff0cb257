#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class QLockFile;

// The device's non-volatile memory: one SQLite database (device.sqlite) in the data directory, held
// exclusively through a lock file (device.lock) while a program works with the device. Every accepted
// command is one transaction, so a killed process leaves the state of the last accepted command.
class DeviceStore
{
public:
    enum OpenResult { Opened, Busy, Failed };

    DeviceStore();
    ~DeviceStore();
    DeviceStore(const DeviceStore &) = delete;
    DeviceStore &operator=(const DeviceStore &) = delete;

    OpenResult open(const QString &directory);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString directory() const { return m_directory; }
    QString errorString() const { return m_error; }

    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Scalar state: text values by key.
    QHash<QString, QString> loadValues();
    bool putValue(const QString &key, const QString &value);

    bool exec(const char *sql, std::initializer_list<QVariant> binds = {});
    std::vector<QVariantList> query(const char *sql, std::initializer_list<QVariant> binds = {});
    qint64 lastInsertId() const;

private:
    sqlite3_stmt *prepare(const char *sql);
    bool bind(sqlite3_stmt *st, std::initializer_list<QVariant> binds);
    bool createSchema();
    void fail(const QString &what);

    sqlite3 *m_db = nullptr;
    std::unique_ptr<QLockFile> m_lock;
    QHash<QByteArray, sqlite3_stmt *> m_statements;
    QString m_directory;
    QString m_error;
    bool m_inTransaction = false;
};
