/*
 * Keeps the open document's lines, payments and the quantity still registered for each position,
 * in memory beside the store. applyLine always updates those quantities. With persist, it also
 * updates the document's figures among the device values and appends the line to the store; load
 * replays the stored lines without persist, so only the in-memory state is rebuilt. beginCommand
 * notes the sizes and clears the undo map, remainingFor notes each position's prior quantity, and
 * undoChanges uses both to roll a refused command back. clear and forget drop the in-memory state;
 * clear also empties the store's document and resets its figures.
 */
#include "OpenDocument.h"

#include "DeviceModel.h"
#include "DeviceStore.h"

OpenDocument::PositionKey OpenDocument::lineKey(int op, const QString &name, qint64 price, int tax,
                                                int section)
{
    // Tare and its void share kind 2, and returned tare and its void share kind 3. Every other op,
    // including goods, purchases and their voids, is kind 1, so a void finds the same key as the
    // line it voids.
    const int kind =
        (op == OpTare || op == OpVoidTare) ? 2 : ((op == OpReturnTare || op == OpVoidReturnTare) ? 3 : 1);
    return {kind, price, tax, section, name};
}

qint64 &OpenDocument::remainingFor(const PositionKey &key)
{
    // Comparing sizes around operator[] tells whether the lookup inserted a new zero entry. If it
    // did, undo must remove the key (nullopt) rather than restore a value.
    const qsizetype before = m_remaining.size();
    qint64 &left = m_remaining[key];
    if (m_values.inChanges()) {
        auto undo = m_remainingUndo.find(key);
        // Only the first touch in a command is noted, so undo restores the value from before the
        // command, not an intermediate one.
        if (undo == m_remainingUndo.end())
            m_remainingUndo.insert(key,
                                   m_remaining.size() != before ? std::nullopt : std::optional<qint64>(left));
    }
    return left;
}

qint64 OpenDocument::remaining(int op, const QString &name, qint64 price, int tax, int section) const
{
    return m_remaining.value(lineKey(op, name, price, tax, section));
}

void OpenDocument::applyLine(const DocumentLine &in, bool persist)
{
    DocumentLine line = in;
    const qint64 index = static_cast<qint64>(m_lines.size());
    // Rounds a quantity up to whole thousands: 1500 gives 2, 1000 gives 1, 0 or less gives 0.
    auto units = [](qint64 q) { return q <= 0 ? 0 : (q + 999) / 1000; };
    switch (line.op) {
    case OpItem:
    case OpTare:
    case OpReturnTare:
    case OpPurchase: {
        qint64 &left = remainingFor(lineKey(line.op, line.name, line.price, line.tax, line.section));
        if (persist) {
            // A position starts counting as unique when its remaining quantity leaves zero.
            if (left == 0)
                m_values.add(Key::docUniquePositions, 1);
            // Units change by the difference in rounded units. For example, with 1500 left and 600
            // added, 2 becomes 3, so docUnits grows by 1.
            m_values.set(Key::docUnits,
                         m_values.get(Key::docUnits) - units(left) + units(left + line.quantity));
        }
        left += line.quantity;
        break;
    }
    case OpVoidItem:
    case OpVoidTare:
    case OpVoidReturnTare: {
        qint64 &left = remainingFor(lineKey(line.op, line.name, line.price, line.tax, line.section));
        if (persist) {
            // The void's quantity is added as it stands; the position stops counting as unique
            // only when the sum lands exactly on zero.
            if (left + line.quantity == 0)
                m_values.add(Key::docUniquePositions, -1);
            m_values.set(Key::docUnits,
                         m_values.get(Key::docUnits) - units(left) + units(left + line.quantity));
        }
        left += line.quantity;
        break;
    }
    case OpCancelLast: {
        // A cancel whose target is not an earlier line is still recorded, but changes no quantity.
        if (line.target >= 0 && line.target < index) {
            DocumentLine &t = m_lines[static_cast<size_t>(line.target)];
            t.cancelled = true;
            // Corrections have no position to take back.
            if (t.op != OpCorrection) {
                qint64 &left = remainingFor(lineKey(t.op, t.name, t.price, t.tax, t.section));
                if (persist) {
                    // Taking the target back can cross zero either way. Cancelling an item of 1000
                    // with 1000 left drops a unique position; cancelling a void of -1000 with 0
                    // left restores one.
                    if (left > 0 && left - t.quantity <= 0)
                        m_values.add(Key::docUniquePositions, -1);
                    else if (left <= 0 && left - t.quantity > 0)
                        m_values.add(Key::docUniquePositions, 1);
                    m_values.set(Key::docUnits,
                                 m_values.get(Key::docUnits) - units(left) + units(left - t.quantity));
                }
                left -= t.quantity;
            }
        }
        break;
    }
    default:
        break;
    }
    // The line is kept in memory even without persist, which is how load rebuilds the list.
    m_lines.push_back(line);
    if (!persist)
        return;
    m_values.add(Key::docTotal, line.amount);
    m_values.add(Key::docRecords, 1);
    // Memory is counted as 24 bytes per line plus the UTF-8 size of its name.
    m_values.add(Key::docMemory, 24 + DeviceModel::utf8Size(line.name));
    // Any new line resets the subtotal.
    m_values.set(Key::docSubtotal, 0);
    // Cancel lines leave docLastLine on the last line that was not a cancel.
    if (line.op != OpCancelLast)
        m_values.set(Key::docLastLine, index);
    m_store.appendDocumentLine(line);
}

void OpenDocument::printLine(const QString &line)
{
    const QString printed = PaperTape::printable(line);
    m_tape.print(printed);
    m_store.appendDocumentPrint(printed);
}

void OpenDocument::printLines(const QStringList &lines)
{
    for (const QString &l : lines)
        printLine(l);
}

void OpenDocument::printLines(const TapeLines &lines)
{
    m_tape.print(lines);
    for (const QString &l : lines.text())
        m_store.appendDocumentPrint(PaperTape::printable(l));
}

void OpenDocument::clear()
{
    m_store.clearDocument();
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
    m_values.set(Key::docOpen, 0);
    m_values.set(Key::docError, 0);
    m_values.set(Key::docPaperOut, 0);
    m_values.set(Key::docCashDelta, 0); // the drawer holds the document's money in its counters now
    m_values.set(Key::extraEnd, QString());
}

void OpenDocument::markAtOnce(const NumberKey &key)
{
    // Nothing is marked when no document is open.
    if (isOpen())
        m_values.writeAtOnce(key, 1);
}

void OpenDocument::markInError()
{
    markAtOnce(Key::docError);
}

void OpenDocument::markPaperOut()
{
    markAtOnce(Key::docPaperOut);
}

void OpenDocument::beginCommand()
{
    m_linesBefore = m_lines.size();
    m_paymentsBefore = m_payments.size();
    m_remainingUndo.clear();
}

void OpenDocument::undoChanges()
{
    // Lines and payments added since beginCommand are cut off.
    if (m_lines.size() > m_linesBefore)
        m_lines.resize(m_linesBefore);
    if (m_payments.size() > m_paymentsBefore)
        m_payments.resize(m_paymentsBefore);
    for (auto it = m_remainingUndo.cbegin(); it != m_remainingUndo.cend(); ++it) {
        // An entry noted as nullopt was created by the command, so it is removed rather than set
        // back.
        if (it.value())
            m_remaining.insert(it.key(), *it.value());
        else
            m_remaining.remove(it.key());
    }
}

void OpenDocument::load()
{
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
    // Replayed without persist, so the values and the store are not counted a second time.
    for (const DocumentLine &l : m_store.documentLines())
        applyLine(l, false);
    m_payments = m_store.documentPayments();
}

void OpenDocument::forget()
{
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
}
