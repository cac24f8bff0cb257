#pragma once

#include <QHash>
#include <QString>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What the simulated registrar keeps in its database (device.sqlite), read through a connection of its
// own opened read-only: the device's values, the ЭКЛЗ journal, the fiscal memory and the open document.
// The device may hold the database at the same time (it is in WAL mode); every read sees the state of
// the last command the device accepted.
class DeviceRecords
{
public:
    struct JournalEntry
    {
        qint64 kpk = 0;
        qint64 shift = 0;
        qint64 documentNumber = 0;
        int type = 0; // document kind 1..9, 100 for a Z report
        qint64 total = 0;
        QString text;
    };
    struct ZRecord
    {
        qint64 shift = 0;
        qint64 kpk = 0;
        qint64 sales = 0;
        qint64 returns = 0;
        qint64 annulments = 0;
        qint64 purchases = 0;
        qint64 purchaseReturns = 0;
        qint64 grandTotal = 0;
        qint64 documents = 0;
    };
    struct OpenDocument
    {
        bool open = false;
        int type = 0;
        qint64 total = 0;    // the device's running total
        qint64 linesSum = 0; // the sum of the amounts of its lines
        qint64 lines = 0;
    };

    explicit DeviceRecords(QString databasePath);
    ~DeviceRecords();
    DeviceRecords(const DeviceRecords &) = delete;
    DeviceRecords &operator=(const DeviceRecords &) = delete;

    // Opens the database if it exists and is not open yet; false (with error()) otherwise.
    bool open();
    bool isOpen() const { return m_db != nullptr; }
    void close();
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    QHash<QString, QString> values();
    qint64 number(const QString &key); // 0 when the value is not stored
    qint64 lastKpk();                  // 0 when the journal is empty
    std::vector<JournalEntry> journal(qint64 fromKpk = 1);
    std::vector<ZRecord> fiscalMemory();
    OpenDocument openDocument();

private:
    sqlite3_stmt *prepare(const char *sql);
    void fail(const QString &what);

    QString m_path;
    QString m_error;
    sqlite3 *m_db = nullptr;
    QHash<const char *, sqlite3_stmt *> m_statements;
};
