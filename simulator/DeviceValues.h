#pragma once

#include "DeviceStore.h"
#include "StateKey.h"

#include <QString>
#include <utility>
#include <vector>

// The device's values (typed keys: counters, options, the shift's and the open document's figures), in a
// table by key id, mirrored from the store and written back when a command is accepted. A command's
// changes are logged with what each value held before (once a command), so they are written together
// when it is accepted and undone when it is refused.
class DeviceValues
{
public:
    explicit DeviceValues(DeviceStore &store) : m_store(store) {}

    // A value never stored (or not a number where a number is meant) reads as the key's fallback, or as
    // the fallback given.
    qint64 get(const NumberKey &key) const { return get(key, key.fallback()); }
    qint64 get(const NumberKey &key, qint64 fallback) const;
    QString get(const TextKey &key) const { return get(key, key.fallback()); }
    QString get(const TextKey &key, const QString &fallback) const;
    bool contains(const TextKey &key) const;
    void set(const NumberKey &key, qint64 value);
    void set(const TextKey &key, const QString &value);
    void add(const NumberKey &key, qint64 delta) { set(key, get(key) + delta); }
    // Sets a value outside the command that is refused, and writes it to the store at once.
    void writeAtOnce(const NumberKey &key, qint64 value);

    // A non-fiscal document printed: counted among all documents and the non-fiscal ones.
    void countNonFiscalDocument()
    {
        add(Key::allDocuments, 1);
        add(Key::nonFiscalDocuments, 1);
    }
    void addCounter(int k, qint64 value); // to the shift's and the grand counter k
    void clearShiftTotals();              // what a Z report sets to zero
    qint64 drawerCash() const;            // cash in the drawer

    // Changes made by one command: kept to be written to the store when it is accepted, or undone.
    void beginChanges();
    bool inChanges() const { return m_inChanges; }
    bool storeChanges();
    void undoChanges();
    void endChanges();

    void load();   // reads the values from the store
    void forget(); // when the device is let go

private:
    // A value of the device: a number as it was set, or a text as it was set or read from the store.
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

    DeviceStore &m_store;
    std::vector<Value> m_values; // by key id
    std::vector<Undo> m_undo;
    std::vector<std::pair<QString, QString>> m_changed; // kept for its capacity
    quint64 m_changes = 1; // counts the commands' changes, so a value is remembered once per command
    bool m_inChanges = false;
};
