/*
 * Tests the parts of DeviceState one at a time, each over a real store in its own numbered folder
 * under a temporary directory: the values and their per-command undo, the open document's undo,
 * numbers and times read back as text, and the clock with its offsets. Most tests open a fresh
 * state with openState. An accepted command goes through accept, which runs beginCommand, store
 * begin, the changes, storeChanges and commit, then endChanges. A refused command is copied by
 * rolling back the store and undoing the changes before endChanges.
 */
#include "DeviceState.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

// The pieces of the device's state on their own, over a real store: the values and their undo log, the
// open document's undo, and the clock.
class TestSimulatorState : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the states opened so far, so each openState call gets its own folder and no two
    // states share a store.
    int m_devices = 0;

    // A device state on a new store of its own, loaded (empty).
    std::unique_ptr<DeviceState> openState(const SimulatorSettings &settings = SimulatorSettings())
    {
        auto state = std::make_unique<DeviceState>(settings);
        // The pre-increment makes the first folder device1, the second device2, and so on.
        const QString dir = m_dir.path() + QStringLiteral("/device%1").arg(++m_devices);
        // Returns nullptr when the folder can't be made or the store doesn't open, so every caller
        // checks the pointer with QVERIFY first.
        if (!QDir().mkpath(dir) ||
            state->store().open(dir, DeviceStore::Durability::Normal) != DeviceStore::Opened)
            return nullptr;
        // Loading right after opening gives the state the new store's contents, which are empty.
        state->loadState();
        return state;
    }

    // Runs a command's changes as an accepted command: written to the store together.
    template <typename Changes> static bool accept(DeviceState &state, Changes changes)
    {
        state.beginCommand();
        if (!state.store().begin())
            return false;
        changes();
        // The && means commit is not tried when storeChanges fails, and the result is false either
        // way.
        const bool stored = state.values().storeChanges() && state.store().commit();
        // endChanges runs whether or not the writes succeeded, so the next command starts with a
        // fresh change log.
        state.values().endChanges();
        return stored;
    }

    static DocumentLine item(const QString &name, qint64 quantity, qint64 price)
    {
        DocumentLine line;
        line.op = OpItem;
        line.name = name;
        line.quantity = quantity;
        line.price = price;
        // Quantity is in thousandths. For example, 2000 × 3000 / 1000 gives 6000, the docTotal
        // checked after the bread sale.
        line.amount = quantity * price / 1000;
        line.section = 1;
        return line;
    }

private slots:
    void refusedCommandLeavesTheValuesAsTheyWere()
    {
        auto state = openState();
        QVERIFY(state);
        DeviceValues &v = state->values();
        // The accepted command sets the baseline that the refused changes below must return to.
        QVERIFY(accept(*state, [&] {
            v.set(Key::docTotal, 500);
            v.set(Key::clerk, QStringLiteral("Иванов"));
        }));

        v.beginChanges();
        v.set(Key::docTotal, 700);
        // 700 plus 1 gives 701, and undo must go back past both steps to 500.
        v.add(Key::docTotal, 1); // a value changed twice in a command is restored to what it held before
        v.set(Key::clerk, QStringLiteral("Петров"));
        v.set(Key::docClerk, u"Сидоров"_s); // never set before: absent again
        QCOMPARE(v.get(Key::docTotal), 701);
        // Undo comes before endChanges, while the command's change log still exists.
        v.undoChanges();
        v.endChanges();
        QCOMPARE(v.get(Key::docTotal), 500);
        QCOMPARE(v.get(Key::clerk), QStringLiteral("Иванов"));
        QVERIFY(!v.contains(Key::docClerk));
        // An absent key gives the default passed to get.
        QCOMPARE(v.get(Key::docClerk, u"никто"_s), u"никто"_s);
    }

    void acceptedCommandStoresWhatItChanged()
    {
        auto state = openState();
        QVERIFY(state);
        DeviceValues &v = state->values();
        QVERIFY(accept(*state, [&] {
            v.set(Key::docTotal, 1);
            v.set(Key::docTotal, 2);
            v.set(Key::clerk, QStringLiteral("Кассир"));
        }));
        // Only what changed is written, as it was last set.
        const QHash<QString, QString> stored = state->store().loadValues();
        // Values are written as text, and docTotal keeps only the last of its two settings.
        QCOMPARE(stored.value(Key::docTotal.name()), QStringLiteral("2"));
        QCOMPARE(stored.value(Key::clerk.name()), QStringLiteral("Кассир"));
        // docUnits was never set in the command, so nothing is written for it.
        QVERIFY(!stored.contains(Key::docUnits.name()));

        // The next command's changes are remembered anew: undone, they go back to the stored ones.
        v.beginChanges();
        v.set(Key::docTotal, 9);
        v.undoChanges();
        v.endChanges();
        QCOMPARE(v.get(Key::docTotal), 2);

        // Read back from the store, the values are as they were written.
        state->forget();
        // After forget the value is gone from memory, so get returns the default -1 until
        // loadState reads the store again.
        QCOMPARE(v.get(Key::docTotal, -1), -1);
        state->loadState();
        QCOMPARE(v.get(Key::docTotal), 2);
        QCOMPARE(v.get(Key::clerk), QStringLiteral("Кассир"));
    }

    void numbersReadFromTheStore_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("read");
        QTest::newRow("digits") << u"42"_s << qint64(42);
        QTest::newRow("negative") << u"-42"_s << qint64(-42);
        QTest::newRow("leading zeros") << u"007"_s << qint64(7);
        QTest::newRow("largest") << u"9223372036854775807"_s << qint64(9223372036854775807LL);
        // -1 is the default passed to get, so each unreadable text below reads as -1.
        QTest::newRow("not a number") << u"abc"_s << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("a minus alone") << u"-"_s << qint64(-1);
        QTest::newRow("a fraction") << u"1.5"_s << qint64(-1);
        // This is one more than the largest qint64, so the value overflows and reads as the
        // default.
        QTest::newRow("too large") << u"9223372036854775808"_s << qint64(-1);
    }

    void numbersReadFromTheStore()
    {
        QFETCH(QString, stored);
        QFETCH(qint64, read);
        auto state = openState();
        QVERIFY(state);
        QVERIFY(state->store().begin());
        QVERIFY(state->store().putValue(Key::docTotal.name(), stored));
        QVERIFY(state->store().commit());
        state->loadState();
        QCOMPARE(state->values().get(Key::docTotal, -1), read);
    }

    void refusedCommandLeavesTheDocumentAsItWas()
    {
        auto state = openState();
        QVERIFY(state);
        OpenDocument &doc = state->document();
        DeviceStore &store = state->store();
        const DocumentLine bread = item(QStringLiteral("Хлеб"), 2000, 3000);

        // An accepted command sells two loaves.
        QVERIFY(accept(*state, [&] { doc.applyLine(bread, true); }));
        // Only the accepted 2000 thousandths of bread remain.
        QCOMPARE(doc.remaining(OpItem, bread.name, bread.price, 0, 1), 2000);

        // A refused one sells two loaves more and a new position, and voids all the loaves.
        state->beginCommand();
        QVERIFY(store.begin());
        doc.applyLine(bread, true);
        doc.applyLine(item(QStringLiteral("Молоко"), 1000, 8000), true);
        DocumentLine voided = bread;
        voided.op = OpVoidItem;
        // The void covers all four loaves, and its amount is 4000 × 3000 / 1000 = 12000, negated.
        voided.quantity = -4000;
        voided.amount = -12000;
        doc.applyLine(voided, true);
        // The four lines are two bread sales, the milk and the void.
        QCOMPARE(doc.lines().size(), size_t(4));
        QCOMPARE(doc.remaining(OpItem, bread.name, bread.price, 0, 1), 0);
        // The store is rolled back first, then the state's in-memory changes are undone, and
        // endChanges comes last.
        store.rollback();
        state->undoChanges();
        state->values().endChanges();

        QCOMPARE(doc.lines().size(), size_t(1));
        QCOMPARE(doc.remaining(OpItem, bread.name, bread.price, 0, 1), 2000);
        QCOMPARE(doc.remaining(OpItem, QStringLiteral("Молоко"), 8000, 0, 1), 0);
        // These totals come only from the accepted line: 6000, one position and 2 units.
        QCOMPARE(state->values().get(Key::docTotal), 6000);
        QCOMPARE(state->values().get(Key::docUniquePositions), 1);
        QCOMPARE(state->values().get(Key::docUnits), 2);

        // Read back from the store, the document holds what was accepted.
        state->loadState();
        QCOMPARE(doc.lines().size(), size_t(1));
        QCOMPARE(doc.remaining(OpItem, bread.name, bread.price, 0, 1), 2000);
    }

    void clockAddsTheOffsets()
    {
        SimulatorSettings settings;
        settings.clockOffset = 60;
        auto state = openState(settings);
        QVERIFY(state);
        const QDateTime computer(QDate(2026, 3, 2), QTime(23, 0), Qt::LocalTime);
        state->clock().setSource([computer] { return computer; });
        // The 60-second offset from the settings moves 23:00 to 23:01.
        QCOMPARE(state->clock().now(), QDateTime(QDate(2026, 3, 2), QTime(23, 1), Qt::UTC));
        // The stored offset adds to the settings offset: 23:00 + 60 s + 3600 s gives 00:01 on the
        // next day.
        state->values().set(Key::clockOffset, 3600);
        QCOMPARE(state->clock().now(), QDateTime(QDate(2026, 3, 3), QTime(0, 1), Qt::UTC));
        // The text form has a T between date and time and no zone.
        QCOMPARE(state->clock().nowText(), u"2026-03-03T00:01:00"_s);
    }

    void storedTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("a device time")
            << u"2026-03-02T09:05:07"_s << QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7), Qt::UTC);
        // parseTime accepts only the exact form with a T and seconds, so each row below parses as
        // invalid.
        QTest::newRow("a space for the T") << u"2026-03-02 09:05:07"_s << QDateTime();
        QTest::newRow("no such day") << u"2026-02-30T09:05:07"_s << QDateTime();
        QTest::newRow("no seconds") << u"2026-03-02T09:05"_s << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }

    void storedTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, time);
        const QDateTime parsed = DeviceClock::parseTime(text);
        // For the invalid rows only validity is compared.
        QCOMPARE(parsed.isValid(), time.isValid());
        if (time.isValid()) {
            QCOMPARE(parsed, time);
            QCOMPARE(parsed.timeSpec(), Qt::UTC);
        }
    }

    void businessDayOverdue()
    {
        auto state = openState();
        QVERIFY(state);
        QDateTime computer(QDate(2026, 3, 2), QTime(9, 0));
        state->clock().setSource([&computer] { return computer; });
        DeviceValues &v = state->values();
        v.set(Key::option(37), 2);                     // hours a business day may last
        QVERIFY(!state->clock().businessDayOverdue()); // no business day open
        state->openBusinessDayIfNeeded();
        // Opening the day stores its start as text in the device's time format.
        QCOMPARE(v.get(Key::dayStart), u"2026-03-02T09:00:00"_s);
        computer = computer.addSecs(2 * 3600);
        // Exactly two hours in is not yet overdue; one second more is.
        QVERIFY(!state->clock().businessDayOverdue());
        computer = computer.addSecs(1);
        QVERIFY(state->clock().businessDayOverdue());
        // A business day started later (as stored) is the one measured.
        v.set(Key::dayStart, u"2026-03-02T10:00:00"_s);
        QVERIFY(!state->clock().businessDayOverdue());
        v.set(Key::dayStart, u"not a time"_s);
        // A start time that can't be parsed never counts as overdue.
        QVERIFY(!state->clock().businessDayOverdue());
    }
};

QTEST_GUILESS_MAIN(TestSimulatorState)
#include "tst_simulatorstate.moc"
