#pragma once

#include "DocumentRecords.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class DeviceLock;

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
// command is one transaction, so a killed process leaves the state of the last accepted command. With
// the Full durability (the default) a commit reaches the disk before it returns, so a power cut loses
// nothing accepted either; Normal leaves the last commits to the next checkpoint (faster, for test runs).
class DeviceStore
{
public:
    enum OpenResult { Opened, Busy, Failed };
    // SQLite's synchronous setting with the write-ahead log: Normal = 1, Full = 2.
    enum class Durability { Normal = 1, Full = 2 };

    DeviceStore();
    ~DeviceStore();
    DeviceStore(const DeviceStore &) = delete;
    DeviceStore &operator=(const DeviceStore &) = delete;

    // Opens the device in the directory. A lock file left by a program that ended without closing
    // the device (killed, power cut) makes the open check what the interrupted command could have
    // written first (see checkRecentWrites); the whole database is checked on request (checkFile).
    OpenResult open(const QString &directory, Durability durability = Durability::Full);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString directory() const { return m_directory; }
    QString errorString() const { return m_error; }
    // The synchronous setting in force on the open database (-1 when closed).
    int synchronousSetting();
    // Whether the last open followed an unclean end and checked the recent writes.
    bool checkedAtOpen() const { return m_checkedAtOpen; }
    // Rows written since the database was opened (inserted, updated or deleted).
    qint64 totalChanges() const;
    // For measurements: `statement` is called with each statement as it starts to run, with its text as
    // prepared and its text with the values bound written in (SQLite's expanded SQL). An empty function
    // stops it. Closing the device stops it too.
    using StatementTrace = std::function<void(const char *sql, const char *expanded)>;
    void traceStatements(StatementTrace statement);

    // Checks a device database without disturbing a program that works with it: opened read-only,
    // SQLite's integrity check (full) or quick check. Returns "ok" or the problems found, one a line;
    // empty, with `error` set, when the file cannot be opened at all.
    static QStringList checkFile(const QString &databasePath, bool full, QString *error = nullptr);

    // The database file of the device in a data directory.
    static QString databasePath(const QString &directory);

    // The device's memory read beside the program that works with it: the database opened read-only,
    // without the device's lock (the write-ahead log lets readers and the writer go on side by side),
    // for as long as the reader lives. Each reading returns plain values; the first failure is kept
    // (error()) and every reading after it returns nothing.
    class Reader
    {
    public:
        explicit Reader(const QString &databasePath);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

        bool ok() const { return m_error.isEmpty(); }
        QString error() const { return m_error; }

        // The fiscal memory, by shift.
        std::vector<ZReportRecord> zReports();
        // The ЭКЛЗ journal by КПК, without the documents' text.
        std::vector<JournalEntry> journalHeadings();
        // The printed text of one journal entry; empty when there is none.
        QString journalText(qint64 kpk);
        // The scalar state: text values by key.
        QHash<QString, QString> values();
        // Whether the tape's lines are kept with their print lines' records (a device from before they
        // were kept has none).
        bool hasTapeRecords();
        // Calls `row` with each stored tape line from offset `from` to `to` (excluded) that has a record:
        // its offset, its text as stored (UTF-8) and its record, in order. False when they could not be
        // read.
        bool
        tapeRecords(qint64 from, qint64 to,
                    const std::function<void(qint64 at, QByteArrayView text, QByteArrayView record)> &row);
        // The record of a picture kept apart (appendTapePicture's key); nothing when there is none.
        std::optional<QByteArray> tapePicture(qint64 id);

    private:
        bool rows(const char *sql, const std::function<void(sqlite3_stmt *)> &row, qint64 bind = -1,
                  qint64 bind2 = -1);
        QString failure(const QString &what) const;

        sqlite3 *m_db = nullptr;
        QString m_error;
    };

    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // The write-ahead log is copied back into the database here, not inside a command's commit: SQLite's
    // own checkpoint (every 1,000 pages) is off, so a long receipt's positions never wait for one. Call
    // it where a pause costs nobody much (no document open): it checkpoints once the log holds
    // `CheckpointPages` pages. A log that grows past `ForcedCheckpointPages` (a receipt of some thousands
    // of positions) is checkpointed at the next call whatever the caller.
    static constexpr int CheckpointPages = 1000;
    static constexpr int ForcedCheckpointPages = 20000;
    void checkpointIfDue(bool idle);
    int walPages() const { return m_walPages; }

    // Scalar state: text values by key.
    QHash<QString, QString> loadValues();
    bool putValue(const QString &key, const QString &value);
    // Several values, by key: one statement for up to `ValuesPerStatement` of them, so a command that
    // changes a dozen values pays for one statement, not a dozen. The keys are different from each other.
    static constexpr int ValuesPerStatement = 32;
    bool putValues(const std::vector<std::pair<QString, QString>> &values);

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

    // The paper tape as printed: one row a printed line, by the offset of its first byte in tape.txt
    // (UTF-8, each line ended by a line break), so the file can be checked and rebuilt from it; beside
    // a line whose text does not say how the printer draws it, its print line's record (`records`, one
    // for one with the lines, empty for the others; an empty list when no line has one). Returns the
    // offset after the lines.
    qint64 appendTapeLines(qint64 offset, const QStringList &lines, const QList<QByteArray> &records = {});
    // The offset of the stored line that holds byte `offset` (the last one starting at or before it);
    // -1 when no stored line does.
    qint64 tapeLineAt(qint64 offset);
    // Calls `line` with each stored line (its UTF-8 bytes, without the line break) from offset `from` on,
    // in order, until it returns false. False when the lines could not be read.
    bool readTapeLines(qint64 from, const std::function<bool(qint64 offset, QByteArrayView text)> &line);

    // A picture as printed (a PrintLine record of it), kept once for all the lines that print it: its
    // key, -1 when it could not be stored.
    qint64 appendTapePicture(const QByteArray &record);

    // Loaded images.
    bool putImage(const StoredImage &image);          // replaces an image of the same number
    std::optional<StoredImage> imageSize(int number); // without the data
    std::optional<QByteArray> imageData(int number);  // the bitmap file as it was loaded
    bool hasImage(int number);
    bool deleteImage(int number);

private:
    bool exec(const char *sql, std::initializer_list<QVariant> binds = {});
    bool step(sqlite3_stmt *st); // runs a bound statement to its end
    std::vector<QVariantList> query(const char *sql, std::initializer_list<QVariant> binds = {});
    sqlite3_stmt *prepare(const char *sql);
    bool bind(sqlite3_stmt *st, std::initializer_list<QVariant> binds);
    void reserveText(size_t count);
    const QByteArray &utf8(int slot, const QString &text);
    bool createSchema();
    bool checkRecentWrites();
    bool hasColumn(const char *table, const char *column);
    void fail(const QString &what);

    sqlite3 *m_db = nullptr;
    std::unique_ptr<DeviceLock> m_lock;
    QHash<const char *, sqlite3_stmt *> m_statements;
    std::vector<QByteArray> m_utf8; // bound text, by parameter
    QString m_directory;
    QString m_error;
    bool m_inTransaction = false;
    int m_walPages = 0; // pages in the write-ahead log since its last checkpoint
    bool m_checkedAtOpen = false;
    StatementTrace m_trace;
};
