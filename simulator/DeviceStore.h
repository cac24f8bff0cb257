#pragma once

#include "DocumentRecords.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class QLockFile;

// A document of the ЭКЛЗ journal, by its КПК number.
struct JournalEntry
{
    qint64 kpk = 0;
    qint64 shift = 0;
    qint64 documentNumber = 0;
    int documentType = 0;
    QString date; // yyyy-MM-dd
    QString time; // HH:mm
    qint64 total = 0;
    QString text;
};

// A closed shift in the fiscal memory: one row per Z report.
struct ZReportRecord
{
    qint64 shift = 0;
    QString opened; // yyyy-MM-ddTHH:mm:ss
    QString closed;
    qint64 kpk = 0;
    qint64 sales = 0;
    qint64 returns = 0;
    qint64 annulments = 0;
    qint64 purchases = 0;
    qint64 purchaseReturns = 0;
    qint64 cashIn = 0;
    qint64 cashOut = 0;
    qint64 grandTotal = 0;
    qint64 documents = 0;
};

// An image loaded into the device.
struct StoredImage
{
    int number = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    QString source; // file name it was loaded from
    QByteArray data;
};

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

    // The open document: its lines, payments and what it has printed so far.
    std::vector<DocumentLine> documentLines();
    bool appendDocumentLine(const DocumentLine &line);
    std::vector<Payment> documentPayments();
    bool appendDocumentPayment(const Payment &payment);
    bool clearDocumentPayments();
    QStringList documentPrint();
    bool appendDocumentPrint(const QString &line);
    bool clearDocument(); // lines, payments and printed text

    // The ЭКЛЗ journal.
    bool appendJournal(const JournalEntry &entry);
    std::optional<JournalEntry> journalEntry(qint64 kpk);
    std::vector<JournalEntry> journalOfShift(qint64 shift); // by КПК

    // The fiscal memory.
    bool appendZReport(const ZReportRecord &record);
    std::optional<ZReportRecord> zReport(qint64 shift);
    std::vector<ZReportRecord> zReports(qint64 firstShift, qint64 lastShift);
    std::vector<ZReportRecord> zReportsClosedBetween(const QDate &from, const QDate &to);

    // Loaded images.
    bool putImage(const StoredImage &image);          // replaces an image of the same number
    std::optional<StoredImage> imageSize(int number); // without the data
    bool hasImage(int number);
    bool deleteImage(int number);

private:
    bool exec(const char *sql, std::initializer_list<QVariant> binds = {});
    std::vector<QVariantList> query(const char *sql, std::initializer_list<QVariant> binds = {});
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
