/*
 * Keeps the device's values in a vector indexed by key id, each held as a number or as text, and
 * mirrors them to the store. Reads fall back when a slot is absent or its text is not a whole
 * number. Writes log each value's prior state once per command through remember, so storeChanges
 * writes the changed values in one putValues call and undoChanges puts them back. writeAtOnce
 * skips that log and writes one value to the store by itself.
 */
#include "DeviceValues.h"

#include <QHash>

namespace {
// A stored number: plain decimal digits with an optional minus, as QString::number writes it, read
// without the locale machinery; anything else goes the general way.
bool readNumber(const QString &text, qint64 *value)
{
    const qsizetype n = text.size();
    const QChar *c = text.constData();
    const bool negative = n > 0 && c[0] == u'-';
    const qsizetype first = negative ? 1 : 0;
    // Up to 18 digits cannot overflow qint64, so the fast loop needs no overflow check; longer
    // text, a sign with no digits, or any other character falls to toLongLong, e.g. "12a" stops
    // the loop early and "" fails there.
    if (n > first && n - first <= 18) {
        qint64 v = 0;
        qsizetype i = first;
        for (; i < n && c[i] >= u'0' && c[i] <= u'9'; ++i)
            v = v * 10 + (c[i].unicode() - u'0');
        if (i == n) {
            *value = negative ? -v : v;
            return true;
        }
    }
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}
} // namespace

const DeviceValues::Value *DeviceValues::find(int id) const
{
    // Out-of-range ids and slots never set, or forgotten, both read as missing.
    if (id < 0 || static_cast<size_t>(id) >= m_values.size())
        return nullptr;
    const Value &v = m_values[static_cast<size_t>(id)];
    return v.state == Value::Absent ? nullptr : &v;
}

DeviceValues::Value &DeviceValues::slot(int id, const QString &name)
{
    // Grows the table up to the id; the name is kept from the first key that used the slot, and
    // storeChanges uses it as the store key.
    if (static_cast<size_t>(id) >= m_values.size())
        m_values.resize(static_cast<size_t>(id) + 1);
    Value &v = m_values[static_cast<size_t>(id)];
    if (v.name.isEmpty())
        v.name = name;
    return v;
}

QString DeviceValues::Value::toText() const
{
    return state == Number ? QString::number(number) : text;
}

qint64 DeviceValues::get(const NumberKey &key, qint64 fallback) const
{
    const Value *v = find(key.id());
    if (!v)
        return fallback;
    if (v->state == Value::Number)
        return v->number;
    // Text comes from the store or a TextKey; text that is not a whole number yields the fallback.
    qint64 n = 0;
    return readNumber(v->text, &n) ? n : fallback;
}

QString DeviceValues::get(const TextKey &key, const QString &fallback) const
{
    const Value *v = find(key.id());
    return v ? v->toText() : fallback;
}

bool DeviceValues::contains(const TextKey &key) const
{
    return find(key.id()) != nullptr;
}

// The values a command changed are those in m_undo, with what they held before: written when the command
// is accepted, restored when it is not.
void DeviceValues::remember(int id, Value &v)
{
    // m_changes moves on at each beginChanges and endChanges, so only the first change of a value
    // within one command records its prior state.
    if (v.changedIn == m_changes)
        return;
    v.changedIn = m_changes;
    m_undo.push_back({id, v.state, v.text, v.number});
}

void DeviceValues::set(const NumberKey &key, qint64 value)
{
    Value &v = slot(key.id(), key.name());
    remember(key.id(), v);
    v.state = Value::Number;
    v.number = value;
}

void DeviceValues::set(const TextKey &key, const QString &value)
{
    Value &v = slot(key.id(), key.name());
    remember(key.id(), v);
    v.state = Value::Text;
    v.text = value;
}

void DeviceValues::writeAtOnce(const NumberKey &key, qint64 value)
{
    if (!m_store.begin())
        return;
    Value &v = slot(key.id(), key.name());
    v.state = Value::Number;
    v.number = value;
    // The value is not logged for undo; if the store refuses it the store is rolled back but the
    // table keeps the new value, while a failed begin leaves both unchanged.
    if (!m_store.putValue(key.name(), QString::number(value)) || !m_store.commit())
        m_store.rollback();
}

// ---------------------------------------------------------------------------------------------------
// Counters

void DeviceValues::addCounter(int k, qint64 value)
{
    // Zero adds are skipped for every counter but 9.
    if (value == 0 && k != 9)
        return;
    add(Key::shiftCounter(k), value);
    add(Key::totalCounter(k), value);
}

void DeviceValues::clearShiftTotals()
{
    for (size_t id = 0; id < m_values.size(); ++id) {
        Value &v = m_values[id];
        if (v.state == Value::Absent || !Key::clearedByZReport(v.name))
            continue;
        // Remembered, so an undone Z report restores the totals.
        remember(static_cast<int>(id), v);
        v.state = Value::Number;
        v.number = 0;
    }
}

qint64 DeviceValues::drawerCash() const
{
    qint64 cash = get(Key::shiftCounter(48));
    // Example: counter 48 at 1000, cash mean 1 at 500 and non-cash mean 2 at 300 give 1500.
    for (int m = 1; m <= 8; ++m)
        if (get(Key::meanCash(m)))
            cash += get(Key::shiftCounter(m));
    return cash;
}

// ---------------------------------------------------------------------------------------------------
// Changes of one command

void DeviceValues::beginChanges()
{
    m_inChanges = true;
    m_undo.clear();
    ++m_changes;
}

bool DeviceValues::storeChanges()
{
    // The values a command changed, written together (each value is remembered once per command).
    m_changed.clear();
    m_changed.reserve(m_undo.size());
    for (const Undo &u : m_undo) {
        const Value &v = m_values[static_cast<size_t>(u.id)];
        // Each id appears once in m_undo, so each changed value is written once, in its text form.
        m_changed.emplace_back(v.name, v.toText());
    }
    return m_store.putValues(m_changed);
}

void DeviceValues::undoChanges()
{
    for (const Undo &u : m_undo) {
        Value &v = m_values[static_cast<size_t>(u.id)];
        v.state = u.state;
        v.text = u.text;
        v.number = u.number;
    }
}

void DeviceValues::endChanges()
{
    m_undo.clear();
    ++m_changes;
    m_inChanges = false;
}

// ---------------------------------------------------------------------------------------------------
// Loading and letting go

void DeviceValues::load()
{
    // Forgetting first drops values the store no longer holds; every loaded value starts as text
    // and is read as a number later through readNumber.
    forget();
    const QHash<QString, QString> stored = m_store.loadValues();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        Value &v = slot(stateKeyId(it.key()), it.key());
        v.state = Value::Text;
        v.text = it.value();
    }
}

void DeviceValues::forget()
{
    for (Value &v : m_values) {
        v.state = Value::Absent;
        v.text.clear();
    }
}
