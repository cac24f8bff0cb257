#pragma once

#include "DeviceValues.h"
#include "DocumentRecords.h"
#include "PaperTape.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class DeviceStore;

// The document open on the device: its lines and payments (mirrored from the store), the quantity of
// each position still registered in it, and its printed text. Its figures (open, kind, totals) are among
// the device's values. A refused command's lines, payments and quantities are undone with its values.
class OpenDocument
{
public:
    OpenDocument(DeviceValues &values, DeviceStore &store, PaperTape &tape)
        : m_values(values), m_store(store), m_tape(tape)
    {
    }

    bool isOpen() const { return m_values.get(Key::docOpen) != 0; }
    int type() const { return static_cast<int>(m_values.get(Key::docType)); }

    const std::vector<DocumentLine> &lines() const { return m_lines; }
    std::vector<DocumentLine> &lines() { return m_lines; }
    std::vector<Payment> &payments() { return m_payments; }
    const std::vector<Payment> &payments() const { return m_payments; }
    // Adds a line to the document's running figures; with persist, also to its values and the store.
    void applyLine(const DocumentLine &line, bool persist);
    // Quantity of a position still registered in the document (after its voids and corrections).
    qint64 remaining(int op, const QString &name, qint64 price, int tax, int section) const;

    void printLine(const QString &line); // printed, and kept as the document's text
    void printLines(const QStringList &lines);
    void printLines(const TapeLines &lines);

    // The document is over (ended or cancelled): its lines, payments and text are gone, its figures
    // cleared.
    void clear();
    // Marks the open document as interrupted, outside the command that failed: written at once.
    void markInError();
    // Marks that the paper ran out in the open document (which goes on once paper is in): written at once.
    void markPaperOut();

    void beginCommand(); // remembers the document for undoChanges
    void undoChanges();
    void load();   // reads the lines and payments from the store
    void forget(); // when the device is let go

private:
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
    static PositionKey lineKey(int op, const QString &name, qint64 price, int tax, int section);
    qint64 &remainingFor(const PositionKey &key); // remembers the old value for a refused command
    void markAtOnce(const NumberKey &key);

    DeviceValues &m_values;
    DeviceStore &m_store;
    PaperTape &m_tape;
    std::vector<DocumentLine> m_lines;
    std::vector<Payment> m_payments;
    size_t m_linesBefore = 0;
    size_t m_paymentsBefore = 0;
    QHash<PositionKey, qint64> m_remaining; // quantity still registered, by position
    QHash<PositionKey, std::optional<qint64>> m_remainingUndo;
};
