#pragma once

#include "DeviceStore.h"
#include "DocumentRecords.h"
#include "DriverLog.h"
#include "PaperTape.h"
#include "RegistryWatch.h"
#include "ResultCode.h"
#include "SimulatorSettings.h"
#include "StateKey.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Everything the simulated registrar and its driver hold, shared by the parts of the model: the
// settings, the device's memory (store), paper tape and logs, the device's values (typed keys, mirrored
// from the store and written back when a command is accepted), the open document's lines and payments,
// and the driver's own values.
class DeviceState
{
public:
    static constexpr int MaxLines = 5000;                // positions a document holds
    static constexpr qint64 DocumentMemory = 512 * 1024; // bytes of document memory
    static constexpr qint64 MaxAmount = 99999999999LL;   // kopecks
    static constexpr int FiscalMemoryShifts = 2000;      // Z reports the fiscal memory holds
    // Bytes a text takes in the document memory (UTF-8).
    static qsizetype utf8Size(const QString &text);

    explicit DeviceState(const SimulatorSettings &settings);

    SimulatorSettings &settings() { return m_settings; }
    const SimulatorSettings &settings() const { return m_settings; }
    DeviceStore &store() { return m_store; }
    const DeviceStore &store() const { return m_store; }
    PaperTape &tape() { return m_tape; }
    DriverLog &log() { return m_log; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The device's values. A value never stored (or not a number where a number is meant) reads as the
    // key's fallback, or as the fallback given.
    qint64 get(const NumberKey &key) const { return get(key, key.fallback()); }
    qint64 get(const NumberKey &key, qint64 fallback) const;
    QString get(const TextKey &key) const { return get(key, key.fallback()); }
    QString get(const TextKey &key, const QString &fallback) const;
    bool contains(const TextKey &key) const;
    void set(const NumberKey &key, qint64 value);
    void set(const TextKey &key, const QString &value);
    void add(const NumberKey &key, qint64 delta) { set(key, get(key) + delta); }
    // A non-fiscal document printed: counted among all documents and the non-fiscal ones.
    void countNonFiscalDocument()
    {
        add(Key::allDocuments, 1);
        add(Key::nonFiscalDocuments, 1);
    }
    void clearShiftTotals(); // what a Z report sets to zero
    // Marks the open document as interrupted, outside the command that failed: written at once.
    void markDocumentInError();
    // Marks that the paper ran out in the open document (which goes on once paper is in): written at once.
    void markDocumentPaperOut();
    // In a command: once the paper is back in a document it ran out in, prints the document's last line
    // again (the line the paper ended on) and clears the mark. False when there was nothing to do.
    bool reprintAfterPaperOut();

    // Changes made by one command: kept to be written to the store when it is accepted, or undone.
    void beginChanges();
    void beginCommand(); // beginChanges, and remember the document for undoChanges
    bool storeChanges();
    void undoChanges();
    void endChanges();

    // The open document's lines and payments, mirrored from the store.
    const std::vector<DocumentLine> &lines() const { return m_lines; }
    std::vector<DocumentLine> &lines() { return m_lines; }
    std::vector<Payment> &payments() { return m_payments; }
    const std::vector<Payment> &payments() const { return m_payments; }
    // Adds a line to the document's running figures; with persist, also to its values and the store.
    void applyLine(const DocumentLine &line, bool persist);
    // Quantity of a position still registered in the document (after its voids and corrections).
    qint64 remaining(int op, const QString &name, qint64 price, int tax, int section) const;
    void loadState(); // reads the values and the open document from the store
    void forget();    // the values and the document, when the device is let go
    // Lets the device go (DeinitDevice, or the driver's end): with the Full durability the tape is synced
    // first, so a clean end leaves it whole on the disk; then the store is closed (its lock file removed).
    void closeDevice();
    void clearDocument();
    void printDocLine(const QString &line); // printed, and kept as the document's text
    void printDocLines(const QStringList &lines);
    void printDocLines(const TapeLines &lines);

    // The device's clock: the computer's local time (or the clock set for a test), plus the simulator's
    // ClockOffset setting, plus the device's own offset (SetDate/SetTime). Device times are wall-clock
    // times kept in QDateTimes in Qt::UTC, so moving, comparing and printing them needs no time-zone
    // lookup; the computer's offset from UTC is looked up once a minute.
    QDateTime now() const;
    QString nowText() const;
    // A stored device time ("yyyy-MM-ddTHH:mm:ss"); invalid for anything else.
    static QDateTime parseTime(const QString &text);
    // A wall-clock date and time as a device time.
    static QDateTime deviceTime(const QDate &date, const QTime &time);

    // Shared facts about the device.
    bool docOpen() const { return get(Key::docOpen) != 0; }
    int docType() const { return static_cast<int>(get(Key::docType)); }
    bool hasEklz() const;
    bool hasLineDisplay() const;
    int counterCount() const;
    QString modelName() const;
    QString eklzNumber() const; // empty for a model without ЭКЛЗ
    bool businessDayOverdue() const;
    void openBusinessDayIfNeeded();
    void addCounter(int k, qint64 value); // to the shift's and the grand counter k
    static bool isSumCounter(int k);      // counter k counts money (kopecks), not documents
    qint64 drawerCash() const;            // cash in the drawer
    void appendJournal(int docType, qint64 total, const QStringList &text);

    // Driver side.
    ResultCode::Language language = ResultCode::Russian;
    QString password;
    int port = 1;
    int speed = 1;
    bool cachePayments = false;
    QHash<int, int> driverOptions;
    std::vector<Payment> cache; // payments the driver keeps until the document ends
    int extCode = 0;            // extended error of the last command
    QString extText;
    QStringList reportLines; // the last electronic ЭКЛЗ report
    bool drawerOpen = false;
    bool markDocError = false;          // a failing command leaves the document in the error state
    bool markPaperOut = false;          // a failing command ran out of paper in the open document
    bool docFromEarlierSession = false; // the open document was found open at InitDevice
    bool followRegistry = false;
    RegistryWatch registryWatch; // the registry file, while followRegistry

private:
    void markDocument(const NumberKey &key);
    // A position of the open document: what voids and corrections of it are matched by.
    struct PositionKey
    {
        int kind = 0; // 1 goods, 2 tare, 3 tare returned
        qint64 price = 0;
        int tax = 0;
        int section = 0;
        QString name;
        bool operator==(const PositionKey &) const = default;
        friend size_t qHash(const PositionKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.kind, k.price, k.tax, k.section, k.name);
        }
    };
    // A value of the device, in a table by key id: a number as it was set, or a text as it was set or
    // read from the store.
    struct Value
    {
        enum State : quint8 { Absent, Text, Number };
        QString name;
        QString text;
        qint64 number = 0;
        State state = Absent;
        quint64 changedIn = 0; // the command that last changed it
        QString toText() const;
    };
    // A value as a command found it before changing it.
    struct Undo
    {
        int id;
        Value::State state;
        QString text;
        qint64 number;
    };
    const Value *find(int id) const;
    Value &slot(int id, const QString &name);
    void remember(int id, Value &value);
    void forgetValues();
    static PositionKey lineKey(int op, const QString &name, qint64 price, int tax, int section);
    qint64 &remainingFor(const PositionKey &key); // remembers the old value for a refused command

    SimulatorSettings m_settings;
    DeviceStore m_store;
    PaperTape m_tape;
    DriverLog m_log;
    std::function<QDateTime()> m_clock;
    QDateTime computerTime() const;
    mutable qint64 m_utcOffsetUntil = 0; // the computer's offset from UTC holds until then (ms since epoch)
    mutable qint64 m_utcOffset = 0;      // ms
    mutable QString m_dayStartText;      // the stored start of the business day, parsed once
    mutable QDateTime m_dayStart;

    std::vector<Value> m_values; // by key id
    std::vector<Undo> m_undo;
    std::vector<std::pair<QString, QString>> m_changed; // kept for its capacity
    quint64 m_changes = 1; // counts the commands' changes, so a value is remembered once per command
    bool m_inCommand = false;
    std::vector<DocumentLine> m_lines;
    std::vector<Payment> m_payments;
    size_t m_linesBefore = 0;
    size_t m_paymentsBefore = 0;
    QHash<PositionKey, qint64> m_remaining; // quantity still registered, by position
    QHash<PositionKey, std::optional<qint64>> m_remainingUndo;
};
