/*
 * Tests the simulated registrar as a device across connections: refused and accepted links, one
 * program at a time, the shift and its duration limit, state kept in device/device.sqlite, faults
 * set in SimulatorSettings, and the order in which refusals are checked. Opening a new device
 * object on the same fixture data stands for a new program run. Paper end and printer faults are
 * switched by opening again with changed settings. Two helpers read and write the kv table of
 * device.sqlite directly through SQLite, so tests can check the stored names and feed in values
 * from outside the driver. errorCode2 divided by 100 gives the result code.
 */
#include "DriverDispatcher.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>
#include <functional>
#include <sqlite3.h>

// A device in a given situation and a command that meets two reasons to refuse at once.
using Situation = std::function<int(SimulatorFixture &, std::unique_ptr<TarvikDevice> &)>;
// Registers the std::function type with Qt's meta-type system, which QTest::addColumn and QFETCH
// need to carry a Situation in a data row.
Q_DECLARE_METATYPE(Situation)

// The simulated registrar as a device: connecting to it, the shift, what a refused command leaves,
// what survives the program, injected faults.
class TestSimulatorDevice : public QObject
{
    Q_OBJECT

    // The values the device keeps, as stored in device.sqlite.
    static QHash<QString, QString> storedValues(const SimulatorFixture &f)
    {
        // Returns an empty hash when the database cannot be opened or the kv table cannot be read.
        QHash<QString, QString> values;
        sqlite3 *db = nullptr;
        const QByteArray path = (f.dir.path() + QStringLiteral("/device/device.sqlite")).toUtf8();
        // Opened read-only, so reading the stored values cannot change them.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &st, nullptr) == SQLITE_OK) {
                // Keys and values are read as UTF-8 text, the same encoding storeValue binds them
                // with.
                while (sqlite3_step(st) == SQLITE_ROW)
                    values.insert(
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
            }
            // sqlite3_finalize and sqlite3_close treat a null handle as a no-op, so both run
            // whatever failed; close also frees a handle that a failed open may have allocated.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return values;
    }

    // Stores a value in device.sqlite as an earlier program would have left it.
    static bool storeValue(const SimulatorFixture &f, const QString &key, const QString &value)
    {
        sqlite3 *db = nullptr;
        const QByteArray path = (f.dir.path() + QStringLiteral("/device/device.sqlite")).toUtf8();
        bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        sqlite3_stmt *st = nullptr;
        // Each step runs only if every earlier one succeeded, so ok is false from the first
        // failure on; INSERT OR REPLACE overwrites a key that is already stored.
        ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)", -1, &st,
                                      nullptr) == SQLITE_OK;
        const QByteArray k = key.toUtf8(), v = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, and the byte lengths are
        // passed instead of relying on a terminator.
        ok = ok && sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_bind_text(st, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return ok;
    }

    // Reopens the device on the same data with a printer fault.
    static void reopenWithPrinterFault(SimulatorFixture &f, std::unique_ptr<TarvikDevice> &d)
    {
        // The settings are copied first so that only the printer fault changes; the old object is
        // destroyed before the new one opens, because a second open while one is connected gets
        // DeviceBusy.
        SimulatorSettings s = d->settings();
        s.faultPrinterError = true;
        d.reset();
        d = f.open(s);
    }

private slots:
    // Runs once before all tests, so every device opened here works under the Russian default
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // A fresh device opens initialised as version 6.1, with no shift or document and a grand total
    // of 0.00 as text 23; its database exists on disk and the activation is on the tape.
    void initialisesWithDefaults()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QVERIFY(d->isInitialised());
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::MajorVersion), 6);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::MinorVersion), 1);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::SessionOpen), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(d->information().getTextDeviceInfo(23), QStringLiteral("0.00"));
        QVERIFY(QFile::exists(f.dir.path() + QStringLiteral("/device/device.sqlite")));
        QVERIFY(tape(f).contains(QStringLiteral("АКТИВИЗАЦИЯ ЭКЛЗ")));
    }

    // Port 1, speed 1 and the default password give a link; each other row changes one of them and
    // names the refusal it causes.
    void connectionErrors_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("expected");
        QTest::newRow("all right") << 1 << 1 << QStringLiteral(TARVIK_DEFAULT_PASSWORD) << 0;
        QTest::newRow("wrong port") << 2 << 1 << QStringLiteral(TARVIK_DEFAULT_PASSWORD)
                                    << int(ResultCode::PortUnavailable);
        QTest::newRow("wrong speed") << 1 << 3 << QStringLiteral(TARVIK_DEFAULT_PASSWORD)
                                     << int(ResultCode::NoLinkAtSpeed);
        QTest::newRow("wrong password")
            << 1 << 1 << QStringLiteral("000000") << int(ResultCode::WrongPassword);
    }
    void connectionErrors()
    {
        QFETCH(int, port);
        QFETCH(int, speed);
        QFETCH(QString, password);
        QFETCH(int, expected);
        SimulatorFixture f;
        TarvikDevice d(f.settings());
        QCOMPARE(d.driver().setPassword(password), 0);
        // Startup option 1 sets the port and option 101 the speed, before initDevice uses them.
        QCOMPARE(d.driver().setStartupOpt(1, port), 0);
        QCOMPARE(d.driver().setStartupOpt(101, speed), 0);
        QCOMPARE(d.driver().initDevice(), expected);
        QCOMPARE(d.isInitialised(), expected == 0);
        // A refused link leaves the device uninitialised: the extended code divided by 100 gives
        // the result, its comment is not empty, and a shift command is refused with
        // NotInitialised.
        if (expected != 0) {
            QCOMPARE(d.driver().errorCode2() / 100, expected);
            QVERIFY(!d.driver().errorComment2(d.driver().errorCode2()).isEmpty());
            QCOMPARE(d.shift().startSession(QStringLiteral("К"), 1), int(ResultCode::NotInitialised));
        }
    }

    // Device option 101 moves the device's own speed; the running link keeps working, but a later
    // program that uses the default startup speed gets NoLinkAtSpeed until it sets startup option
    // 101 to 4.
    void speedChangedByOption()
    {
        SimulatorFixture f;
        {
            auto d = f.open();
            QCOMPARE(d->configuration().setDeviceOpt(101, 4), 0);
            QCOMPARE(d->configuration().getDeviceOpt(101), 4);
            QCOMPARE(d->information().getDeviceInfo(DeviceInfo::SessionOpen),
                     0); // the driver followed the device: the link still works
        }
        // The object from the block above is gone, so this opens as a new program while the device
        // keeps speed 4.
        auto again = f.open();
        QCOMPARE(f.lastInit, int(ResultCode::NoLinkAtSpeed));
        again->driver().setStartupOpt(101, 4);
        QCOMPARE(again->driver().initDevice(), 0);
    }

    // Only one device object holds the device at a time: the second open is refused with
    // DeviceBusy, and it succeeds once the first calls deinitDevice.
    void secondProgramGetsDeviceBusy()
    {
        SimulatorFixture f;
        auto first = f.open();
        QCOMPARE(f.lastInit, 0);
        auto second = f.open();
        QCOMPARE(f.lastInit, int(ResultCode::DeviceBusy));
        QVERIFY(second->driver().errorComment(f.lastInit).contains(QStringLiteral("занято")));
        QCOMPARE(first->driver().deinitDevice(), 0);
        QCOMPARE(second->driver().initDevice(), 0);
    }

    void shiftLifeCycle()
    {
        SimulatorFixture f;
        auto d = f.open();
        // With no shift open, both ending a shift and starting a document are refused.
        QCOMPARE(d->shift().endSession(), int(ResultCode::SessionClosed));
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")),
                 int(ResultCode::SessionClosed));
        // Opening the shift also sets info 5 and opens the business day; opening it again is
        // refused.
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::SessionOpen), 1);
        QCOMPARE(d->information().getDeviceInfo(5), 1);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::BusinessDayOpen), 1);
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), int(ResultCode::SessionOpen));
        QCOMPARE(d->shift().endSession(), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::SessionOpen), 0);
        QVERIFY(tape(*&f).contains(QStringLiteral("ЗАКРЫТИЕ СМЕНЫ")));
    }

    // A clerk is named by 1..24 characters, outside a document; the reports print the name.
    void clerk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("a name") << QStringLiteral("Кассир2") << 0;
        QTest::newRow("24 characters") << QString(24, u'К') << 0;
        QTest::newRow("25 characters") << QString(25, u'К') << int(ResultCode::NoClerk);
        QTest::newRow("empty") << QString() << int(ResultCode::NoClerk);
        QTest::newRow("blanks") << QStringLiteral("   ") << int(ResultCode::NoClerk);
    }
    void clerk()
    {
        QFETCH(QString, name);
        QFETCH(int, result);
        SimulatorFixture f;
        auto d = f.open(); // version 6.1, initialised
        QCOMPARE(d->shift().setClerk(name), result);
        if (result == 0) {
            QCOMPARE(d->reports().printReport(1), 0); // the X report
            // The X report prints КАССИР and then the name, right-aligned in 42 characters:
            // "Кассир2" has 7 characters, so 35 blanks come between them.
            QVERIFY(tape(f).contains(QStringLiteral("КАССИР") + QString(42 - name.size(), u' ') + name));
        } else {
            // A refused name leaves no clerk set, so the X report is refused as well.
            QCOMPARE(d->reports().printReport(1), int(ResultCode::NoClerk));
        }
        openDocument(*d, 1);
        // Once a document is open the clerk cannot change, whatever the name.
        QCOMPARE(d->shift().setClerk(QStringLiteral("Кассир3")), int(ResultCode::DocumentOpen));
    }

    void shiftDurationRule()
    {
        SimulatorFixture f;
        auto d = f.open();
        // Option 37 limits the shift: with 10, moving the device clock 10 hours and 1 minute ahead
        // makes the business day overdue.
        QCOMPARE(d->configuration().setDeviceOpt(37, 10), 0);
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 5000, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->payments().tender2(5000, 8, QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        f.clock = f.clock.addSecs(10 * 3600 + 60);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::BusinessDayOverdue), 1);
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")),
                 int(ResultCode::SessionTooLong));
        QCOMPARE(d->driver().deinitDevice(), 0);
        // Reconnecting reports the overdue shift as SessionTooLong but still leaves the device
        // initialised, so the shift can be closed.
        QCOMPARE(d->driver().initDevice(), int(ResultCode::SessionTooLong));
        QVERIFY(d->isInitialised());
        QCOMPARE(d->shift().endSession(), 0); // closes the shift with a Z report
        // Closing the overdue shift counts one shift and clears the overdue flag; after that,
        // reconnecting succeeds.
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::Sessions), 1);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::BusinessDayOverdue), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        QCOMPARE(d->driver().initDevice(), 0);
    }

    void persistsAcrossReopening()
    {
        SimulatorFixture f;
        {
            auto d = f.open();
            openDocument(*d, 1);
            // The first item argument acts as a quantity in thousandths: 1.000 × 700 and 3.000 ×
            // 100 give 700 + 300 = 1000.
            QCOMPARE(d->positions().item(1000, 700, QStringLiteral("Чай"), 0), 0);
            QCOMPARE(d->positions().item(3000, 100, QStringLiteral("Сахар"), 0), 0);
            // A header line cannot be programmed while a document is open.
            QCOMPARE(d->configuration().setOrderHeader(2, QStringLiteral("МАГАЗИН"), 1),
                     int(ResultCode::DocumentOpen));
        } // the program ends with the receipt open
        // The new object finds the open shift and the open receipt, with its 1000 total and two
        // items, in the stored data.
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 1);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::SessionOpen), 1);
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 1000);
        QCOMPARE(d->information().getDocInfo(DocInfo::UniqueItems), 2);
        // Opening a document of another kind is refused; the same kind continues the open one.
        QCOMPARE(d->documents().startDocument(3, 1, QString(), QStringLiteral("К")),
                 int(ResultCode::DocumentOpen));
        // The refusal's comment points to the document left open by the earlier session.
        QVERIFY(
            d->driver().errorComment2(d->driver().errorCode2()).contains(QStringLiteral("прежним сеансом")));
        // Starting the same kind resumes the stored receipt with its total, but only once; a
        // further start is refused.
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 1000);
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")),
                 int(ResultCode::DocumentOpen));
        // Voiding 1.000 of Сахар at 100 brings the total to 900, which the cash payment covers
        // exactly.
        QCOMPARE(d->positions().voidItem(QStringLiteral("1000"), 100, QStringLiteral("Сахар"), 0), 0);
        QCOMPARE(d->payments().tender2(900, 8, QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        // With the receipt closed the header line is accepted; after reconnecting it reads as text
        // 32, with its bold flag as info 92.
        QCOMPARE(d->configuration().setOrderHeader(2, QStringLiteral("МАГАЗИН"), 1), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->information().getTextDeviceInfo(32), QStringLiteral("МАГАЗИН"));
        QCOMPARE(d->information().getDeviceInfo(92), 1);
        // The grand total of 900 hundredths reads as 9.00.
        QCOMPARE(d->information().getTextDeviceInfo(23), QStringLiteral("9.00"));
    }

    void refusedCommandChangesNothing()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 500, QStringLiteral("Товар"), 0), 0);
        // Tax group 9 is refused, and the receipt keeps its one record and its 500 total; the
        // error comment names the tax group as the reason.
        QCOMPARE(d->positions().item(1000, 500, QStringLiteral("Товар"), 9), int(ResultCode::BadParameter));
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 500);
        QCOMPARE(d->information().getDocInfo(DocInfo::Records), 1);
        QVERIFY(
            d->driver().errorComment2(d->driver().errorCode2()).contains(QStringLiteral("налоговая группа")));
    }

    void faultsFromSettings()
    {
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        // failCommands lists commands by name: printReport fails with InjectedFault, while
        // taxChainsReport, which is not listed, runs normally.
        s.failCommands = {QStringLiteral("PrintReport")};
        auto d = f.open(s);
        QCOMPARE(d->reports().printReport(11), int(ResultCode::InjectedFault));
        QCOMPARE(d->reports().taxChainsReport(), 0);
    }

    // A receipt printer keeps its document across a paper change: the command the paper ran out on
    // fails, the document stays open and not in error, and once paper is in the line the paper ended on
    // is printed again and the document goes on without a reset. A printer fault still interrupts it.
    void paperChangeKeepsTheDocument_data()
    {
        QTest::addColumn<int>("kind"); // the document
        QTest::newRow("sale") << 1;
        QTest::newRow("annulment") << 2;
        QTest::newRow("purchase") << 8;
    }
    void paperChangeKeepsTheDocument()
    {
        QFETCH(int, kind);
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        auto d = f.open(s);
        // The paper switch, as a new device object on the same data sees it (the panel's switch reaches a
        // running one the same way, through the registry).
        const auto paper = [&](bool out) {
            QCOMPARE(d->driver().deinitDevice(), 0);
            d.reset();
            // s is captured by reference, so the flag stays in s for every later open with s,
            // including the reopening at the end.
            s.faultPaperEnd = out;
            d = f.open(s);
            QCOMPARE(f.lastInit, 0);
        };
        QCOMPARE(d->configuration().setDeviceOpt(46, 1), 0); // purchases on
        openDocument(*d, kind);
        // Purchase documents take positions through itemPurchase and the other kinds through item,
        // so every kind meets the paper end on a position.
        const auto position = [&](TarvikDevice &dev, const QString &name, qint64 price) {
            return kind == 8 ? dev.positions().itemPurchase(1000, price, name, 1)
                             : dev.positions().item(1000, price, name, 0);
        };
        QCOMPARE(position(*d, QStringLiteral("Хлеб"), 500), 0);
        // Lines are compared with blank lines dropped, so the reprinted line can be found by its
        // index.
        const QStringList before = tape(f).split(u'\n', Qt::SkipEmptyParts);
        const QString interrupted = before.last(); // the line the paper ends on

        paper(true);
        // The position that meets the paper end is refused and not added: the total later comes to
        // 800, which is 500 + 300, with Сыр counted once.
        QCOMPARE(position(*d, QStringLiteral("Сыр"), 300), int(ResultCode::PaperEnd));
        QCOMPARE(d->driver().errorComment2(d->driver().errorCode2()),
                 QStringLiteral("Закончилась бумага: вставьте бумагу: документ продолжится"));
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 1);  // the document is open
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentError), 0); // and not in error
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::PaperEnd), 1);      // out of paper
        QCOMPARE(tape(f).split(u'\n', Qt::SkipEmptyParts), before);             // nothing printed meanwhile
        paper(false);

        // The paper is back: the next command works, after the interrupted line is printed again.
        QCOMPARE(position(*d, QStringLiteral("Сыр"), 300), 0);
        const QStringList after = tape(f).split(u'\n', Qt::SkipEmptyParts);
        // The earlier lines are unchanged, the line at index before.size() is the reprint, and Сыр
        // comes after it.
        QCOMPARE(after.mid(0, before.size()), before);
        QCOMPARE(after.value(before.size()), interrupted);
        QVERIFY(after.mid(before.size() + 1).join(u'\n').contains(QStringLiteral("Сыр")));
        // 500 for Хлеб plus 300 for Сыр.
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 800);
        // Only once.
        QCOMPARE(position(*d, QStringLiteral("Мёд"), 200), 0);
        const QStringList later = tape(f).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(later.mid(0, after.size()), after);
        // The next accepted command does not print the reprint again.
        QVERIFY(!later.mid(after.size()).contains(interrupted));
        QVERIFY(later.mid(after.size()).join(u'\n').contains(QStringLiteral("Мёд")));
        // The document ends as any other, with no emergency cancellation.
        if (kind == 1) {
            // A payment of 1000 covers 500 + 300 + 200 exactly; endDocument is called only if the
            // payment left the document open.
            QCOMPARE(d->payments().tender2(1000, 8, QString(), QString()), 0);
            if (d->information().getDeviceInfo(DeviceInfo::DocumentOpen) == 1)
                QCOMPARE(d->documents().endDocument(), 0);
        } else {
            // Annulment and purchase documents are closed by cancelling them.
            QCOMPARE(d->documents().cancelDocument(), 0);
        }
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
        // This counter rises to 1 with an emergency cancellation in printerErrorInterruptsReceipt;
        // here it stays at 0.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 29), 0.0);
        QVERIFY(!tape(f).contains(QStringLiteral("АВАРИЙНАЯ ОТМЕНА ЧЕКА")));
        // The tape is what the device stored: written back whole from its stored lines, it is the same.
        const QString printed = tape(f);
        QCOMPARE(d->driver().deinitDevice(), 0);
        QVERIFY(QFile::remove(f.dir.path() + QStringLiteral("/device/tape.txt")));
        d = f.open(s);
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(tape(f), printed);
    }

    // A command that fails for another reason after the paper is back prints nothing, the line again
    // included; the next accepted command prints it.
    void reprintGoesWithAnAcceptedCommand()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 500, QStringLiteral("Хлеб"), 0), 0);
        const QString before = tape(f);
        SimulatorSettings s = f.settings();
        s.faultPaperEnd = true;
        QCOMPARE(d->driver().deinitDevice(), 0);
        // The new object can open while the old one still exists because deinitDevice released the
        // device first; the assignment destroys the old object afterwards.
        d = f.open(s);
        QCOMPARE(d->positions().item(1000, 500, QStringLiteral("Сыр"), 0), int(ResultCode::PaperEnd));
        QCOMPARE(d->driver().deinitDevice(), 0);
        d = f.open(f.settings());
        // The void is refused for an item that is not on the receipt, and the unchanged tape shows
        // that no reprint was made.
        QCOMPARE(d->positions().voidItem(QStringLiteral("1000"), 500, QStringLiteral("Нет такого"), 0),
                 int(ResultCode::NotFound));
        QCOMPARE(tape(f), before);
        QCOMPARE(d->positions().item(1000, 300, QStringLiteral("Сыр"), 0), 0);
        const QStringList lines = before.split(u'\n', Qt::SkipEmptyParts);
        // The first line after the earlier tape is its last line printed again.
        QCOMPARE(tape(f).split(u'\n', Qt::SkipEmptyParts).value(lines.size()), lines.last());
    }

    void printerErrorInterruptsReceipt()
    {
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        auto d = f.open(s);
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 500, QStringLiteral("Товар"), 0), 0);
        // The printer fails: a new device object on the same data sees the fault.
        QCOMPARE(d->driver().deinitDevice(), 0);
        s.faultPrinterError = true;
        auto faulty = f.open(s);
        QCOMPARE(f.lastInit, 0);
        // Under the fault the position is refused and the document is marked in error; resetError
        // cannot clear it while the printer still fails.
        QCOMPARE(faulty->positions().item(1000, 500, QStringLiteral("Товар"), 0),
                 int(ResultCode::PrinterError));
        QCOMPARE(faulty->information().getDeviceInfo(DeviceInfo::DocumentError), 1);
        QCOMPARE(faulty->documents().resetError(), int(ResultCode::PrinterError));
        QCOMPARE(faulty->driver().deinitDevice(), 0);
        s.faultPrinterError = false;
        auto fixed = f.open(s);
        // With the printer working again, positions stay refused with DocumentInError until
        // resetError closes the receipt by emergency cancellation.
        QCOMPARE(fixed->positions().item(1000, 500, QStringLiteral("Товар"), 0),
                 int(ResultCode::DocumentInError));
        QCOMPARE(fixed->documents().resetError(), 0);
        QCOMPARE(fixed->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
        // One emergency cancellation is counted, together with 5.0, the 500 of the cancelled item
        // in hundredths.
        QCOMPARE(fixed->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 29), 1.0);
        QCOMPARE(fixed->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 30), 5.0);
        QVERIFY(tape(f).contains(QStringLiteral("АВАРИЙНАЯ ОТМЕНА ЧЕКА")));
    }

    // When a command meets two reasons to refuse, the one it checks first wins; these pin that order.
    void refusalOrder_data()
    {
        // Each row gives the model's major version, a lambda that sets up two refusal reasons and
        // returns the last command's result, and the code expected to win; the results of the
        // setup calls are not checked.
        QTest::addColumn<int>("major");
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<int>("expected");
        QTest::newRow("header: parameters before an open document")
            << 6 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   d->documents().startDocument(3, 1, QString(), QStringLiteral("К"));
                   return d->configuration().setOrderHeader(9, QStringLiteral("x"), 0);
               })
            << int(ResultCode::BadParameter);
        QTest::newRow("header: an open document once the parameters are right")
            << 6 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   d->documents().startDocument(3, 1, QString(), QStringLiteral("К"));
                   return d->configuration().setOrderHeader(3, QStringLiteral("x"), 0);
               })
            << int(ResultCode::DocumentOpen);
        QTest::newRow("extra data: the model before an open document")
            << 2 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   d->documents().startDocument(3, 1, QString(), QStringLiteral("К"));
                   // Model 2 does not support extra document data, and that refusal wins over the
                   // open document.
                   return d->documents().setExtraDocData(0, 0, 0, QString());
               })
            << int(ResultCode::NotSupported);
        QTest::newRow("end of shift: no shift before an open document")
            << 6 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   d->documents().startDocument(3, 1, QString(), QStringLiteral("К"));
                   return d->shift().endSession();
               })
            << int(ResultCode::SessionClosed);
        QTest::newRow("shift: the clerk's name before the printer")
            << 6 << Situation([](SimulatorFixture &f, std::unique_ptr<TarvikDevice> &d) {
                   reopenWithPrinterFault(f, d);
                   // An empty clerk name is refused with BadParameter before the printer fault is
                   // reached.
                   return d->shift().startSession(QString(), 1);
               })
            << int(ResultCode::BadParameter);
        QTest::newRow("end of document: the printer before the shift's duration")
            << 6 << Situation([](SimulatorFixture &f, std::unique_ptr<TarvikDevice> &d) {
                   // Option 37 at 1, with the clock moved 2 hours, puts the shift past its limit,
                   // so both the printer fault and the duration apply.
                   d->configuration().setDeviceOpt(37, 1);
                   openDocument(*d, 1);
                   d->positions().item(1000, 100, QStringLiteral("Товар"), 0);
                   reopenWithPrinterFault(f, d);
                   f.clock = f.clock.addSecs(2 * 3600);
                   return d->documents().endDocument();
               })
            << int(ResultCode::PrinterError);
        QTest::newRow("position: payments before the shift's duration")
            << 6 << Situation([](SimulatorFixture &f, std::unique_ptr<TarvikDevice> &d) {
                   d->configuration().setDeviceOpt(37, 1);
                   openDocument(*d, 1);
                   d->positions().item(1000, 10000, QStringLiteral("Товар"), 0);
                   // A tender of 1000 against 10000 starts the payment but leaves the receipt
                   // open.
                   d->payments().tender2(1000, 8, QString(), QString());
                   f.clock = f.clock.addSecs(2 * 3600);
                   return d->positions().item(1000, 100, QStringLiteral("Товар"), 0);
               })
            << int(ResultCode::PaymentStarted);
        QTest::newRow("position: the document's kind before its payments")
            << 6 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   openDocument(*d, 4);
                   d->payments().tender2(1000, 8, QString(), QString());
                   return d->positions().item(1000, 100, QStringLiteral("Товар"), 0);
               })
            << int(ResultCode::NotInThisDocument);
        QTest::newRow("purchase: no shift before purchases switched off")
            << 6 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   // Option 46 at 0 switches purchases off.
                   d->configuration().setDeviceOpt(46, 0);
                   return d->documents().startDocument(8, 1, QString(), QStringLiteral("К"));
               })
            << int(ResultCode::SessionClosed);
        QTest::newRow("purchase: switched off once the shift is open")
            << 6 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   d->configuration().setDeviceOpt(46, 0);
                   d->shift().startSession(QStringLiteral("Кассир1"), 1);
                   return d->documents().startDocument(8, 1, QString(), QStringLiteral("К"));
               })
            << int(ResultCode::PurchaseModeOff);
        QTest::newRow("tax rate: between shifts before tax chains")
            << 6 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   d->configuration().setDeviceOpt(7, 1);
                   d->shift().startSession(QStringLiteral("Кассир1"), 1);
                   return d->configuration().setTaxRate(1, 1800);
               })
            << int(ResultCode::OnlyBetweenSessions);
        QTest::newRow("report: the clerk before the printer")
            << 6 << Situation([](SimulatorFixture &f, std::unique_ptr<TarvikDevice> &d) {
                   reopenWithPrinterFault(f, d);
                   return d->reports().printReport(1);
               })
            << int(ResultCode::NoClerk);
        QTest::newRow("duplicate: a receipt to copy before the printer")
            << 6 << Situation([](SimulatorFixture &f, std::unique_ptr<TarvikDevice> &d) {
                   reopenWithPrinterFault(f, d);
                   // A fresh device has no receipt to copy, so printDuplicate is refused with
                   // NotFound before the printer fault matters.
                   return d->documents().printDuplicate();
               })
            << int(ResultCode::NotFound);
        QTest::newRow("text in a receipt: the model before the line's length")
            << 4 << Situation([](SimulatorFixture &, std::unique_ptr<TarvikDevice> &d) {
                   openDocument(*d, 1);
                   // A 49-character line would also be too long, but model 4 refuses the command
                   // first.
                   return d->textLines().textLine(QString(49, u'x'));
               })
            << int(ResultCode::NotSupported);
    }
    void refusalOrder()
    {
        QFETCH(int, major);
        QFETCH(Situation, situation);
        QFETCH(int, expected);
        SimulatorFixture f;
        // f.open takes the major and minor version; every row uses minor 1.
        auto d = f.open(major, 1);
        QCOMPARE(f.lastInit, 0);
        // The lambda may replace d through its reference, so the next check reads the device the
        // lambda leaves.
        QCOMPARE(situation(f, d), expected);
        // The extended code is the winning result times 100, plus 1.
        QCOMPARE(d->driver().errorCode2(), expected * 100 + 1);
    }

    // device.sqlite keeps each value under the name it has always had, so a database written by an
    // earlier program keeps its meaning.
    void storedValueNames_data()
    {
        // Each row names a key of the kv table and the value the programming in storedValueNames
        // leaves under it.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("header line") << QStringLiteral("hdr.2") << QStringLiteral("МАГАЗИН");
        QTest::newRow("header line bold") << QStringLiteral("hdrb.2") << QStringLiteral("1");
        QTest::newRow("tax rate") << QStringLiteral("tax.1") << QStringLiteral("2000");
        QTest::newRow("tax chain") << QStringLiteral("chain.3") << QStringLiteral("A0000000000000000000");
        QTest::newRow("payment mean name") << QStringLiteral("pm.1.name") << QStringLiteral("VISA");
        QTest::newRow("payment mean change") << QStringLiteral("pm.1.change") << QStringLiteral("1");
        QTest::newRow("descriptor") << QStringLiteral("desc.42") << QStringLiteral("НОМЕР ЗАКАЗА");
        QTest::newRow("extra document data") << QStringLiteral("xd.80") << QStringLiteral("Покупатель");
        QTest::newRow("option") << QStringLiteral("opt.37") << QStringLiteral("10");
        QTest::newRow("bar code") << QStringLiteral("bc.code") << QStringLiteral("12345678901");
        QTest::newRow("bar code height") << QStringLiteral("bc.height") << QStringLiteral("50");
        QTest::newRow("slip mode") << QStringLiteral("slip.mode") << QStringLiteral("2");
        QTest::newRow("extra lines") << QStringLiteral("extra.start") << QStringLiteral("ДОБРО ПОЖАЛОВАТЬ");
        QTest::newRow("extra line count") << QStringLiteral("extra.start.n") << QStringLiteral("1");
        QTest::newRow("shift open") << QStringLiteral("shift.open") << QStringLiteral("1");
        QTest::newRow("clerk") << QStringLiteral("clerk") << QStringLiteral("Кассир1");
        QTest::newRow("business day") << QStringLiteral("bday.number") << QStringLiteral("1");
        QTest::newRow("document open") << QStringLiteral("doc.open") << QStringLiteral("1");
        QTest::newRow("document department") << QStringLiteral("doc.section") << QStringLiteral("2");
        QTest::newRow("document total") << QStringLiteral("doc.total") << QStringLiteral("1000");
        QTest::newRow("document number") << QStringLiteral("doc.number") << QStringLiteral("2");
        QTest::newRow("document clerk") << QStringLiteral("doc.clerk") << QStringLiteral("Кассир1");
        QTest::newRow("shift counter") << QStringLiteral("sc.10") << QStringLiteral("12345");
        QTest::newRow("grand counter") << QStringLiteral("tc.10") << QStringLiteral("12345");
        QTest::newRow("cash counter") << QStringLiteral("sc.8") << QStringLiteral("12345");
        QTest::newRow("department sales") << QStringLiteral("ss.1") << QStringLiteral("12345");
        QTest::newRow("documents") << QStringLiteral("cnt.all") << QStringLiteral("1");
        QTest::newRow("КПК") << QStringLiteral("eklz.kpk") << QStringLiteral("1");
        QTest::newRow("last receipt") << QStringLiteral("last.receipt") << QStringLiteral("1");
        QTest::newRow("created") << QStringLiteral("dev.created") << QStringLiteral("2026-03-02T09:00:00");
    }
    void storedValueNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        SimulatorFixture f;
        auto d = f.open();
        // One run programs every value the rows name, so each row checks only its own key.
        QCOMPARE(d->configuration().setOrderHeader(2, QStringLiteral("МАГАЗИН"), 1), 0);
        QCOMPARE(d->configuration().setTaxRate(1, 2000), 0);
        QCOMPARE(d->configuration().setTaxChain(3, QStringLiteral("A0000000000000000000")), 0);
        QCOMPARE(d->configuration().setPaymentMean(1, QStringLiteral("VISA"), 1, 0, 0, 1), 0);
        QCOMPARE(d->configuration().setDescriptorText(42, QStringLiteral("НОМЕР ЗАКАЗА")), 0);
        QCOMPARE(
            d->documents().setExtraDocData2(QString(), QString(), QString(), QStringLiteral("Покупатель")),
            0);
        QCOMPARE(d->configuration().setDeviceOpt(37, 10), 0);
        QCOMPARE(d->graphics().programBarCode(1, 1, 0, 0, 0, 0, 0, 50, QStringLiteral("12345678901")), 0);
        QCOMPARE(d->configuration().setPrintDocumentMode(2, 1, 1, 1, 0, 0), 0);
        QCOMPARE(d->textLines().addExtraString(QStringLiteral("ДОБРО ПОЖАЛОВАТЬ")), 0);
        openDocument(*d, 1);
        // 1.000 × 12345 in department 1, paid in cash with mean 8, puts 12345 into sc.10, tc.10,
        // sc.8 and ss.1.
        QCOMPARE(d->positions().item(1000, 12345, QStringLiteral("Товар"), 1), 0);
        QCOMPARE(d->payments().tender2(12345, 8, QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        // A second receipt, in department 2, stays open: 2.000 × 500 gives doc.total 1000 and
        // doc.number 2.
        QCOMPARE(d->documents().startDocument(1, 2, QString(), QString()), 0);
        QCOMPARE(d->positions().item(2000, 500, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        // The kv table is read only after the device has disconnected.
        const QHash<QString, QString> values = storedValues(f);
        QVERIFY2(values.contains(key), qPrintable(key));
        QCOMPARE(values.value(key), value);
    }

    // Each row stores a value under key, reads it back through the query named in read with
    // argument n, and gives the expected text; money is kept in hundredths, so tc.10 of 12345
    // reads as 123.45 and sc.10 of 500 as the counter 5.
    void readsValuesStoredEarlier_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("option") << QStringLiteral("opt.37") << QStringLiteral("10")
                                << QStringLiteral("option") << 37 << QStringLiteral("10");
        QTest::newRow("header line") << QStringLiteral("hdr.2") << QStringLiteral("МАГАЗИН")
                                     << QStringLiteral("text") << 32 << QStringLiteral("МАГАЗИН");
        QTest::newRow("header line bold") << QStringLiteral("hdrb.2") << QStringLiteral("1")
                                          << QStringLiteral("info") << 92 << QStringLiteral("1");
        QTest::newRow("tax rate") << QStringLiteral("tax.1") << QStringLiteral("2000")
                                  << QStringLiteral("rate") << 1 << QStringLiteral("2000");
        QTest::newRow("tax chain") << QStringLiteral("chain.3") << QStringLiteral("A0000000000000000000")
                                   << QStringLiteral("chain") << 3 << QStringLiteral("A0000000000000000000");
        QTest::newRow("payment mean name") << QStringLiteral("pm.1.name") << QStringLiteral("VISA")
                                           << QStringLiteral("text") << 1 << QStringLiteral("VISA");
        QTest::newRow("payment mean change") << QStringLiteral("pm.8.change") << QStringLiteral("0")
                                             << QStringLiteral("info") << 88 << QStringLiteral("0");
        QTest::newRow("descriptor") << QStringLiteral("desc.42") << QStringLiteral("НОМЕР")
                                    << QStringLiteral("text") << 1042 << QStringLiteral("НОМЕР");
        QTest::newRow("Z reports") << QStringLiteral("dev.zcount") << QStringLiteral("5")
                                   << QStringLiteral("info") << 27 << QStringLiteral("5");
        QTest::newRow("grand total") << QStringLiteral("tc.10") << QStringLiteral("12345")
                                     << QStringLiteral("text") << 23 << QStringLiteral("123.45");
        QTest::newRow("shift counter") << QStringLiteral("sc.10") << QStringLiteral("500")
                                       << QStringLiteral("counter") << 310 << QStringLiteral("5");
        QTest::newRow("documents") << QStringLiteral("cnt.all") << QStringLiteral("7")
                                   << QStringLiteral("info") << 26 << QStringLiteral("7");
        QTest::newRow("shift open") << QStringLiteral("shift.open") << QStringLiteral("1")
                                    << QStringLiteral("info") << 4 << QStringLiteral("1");
        QTest::newRow("paper type") << QStringLiteral("paper.type") << QStringLiteral("4")
                                    << QStringLiteral("info") << 45 << QStringLiteral("4");
        // A stored option that is not a number reads as 24.
        QTest::newRow("not a number") << QStringLiteral("opt.37") << QStringLiteral("x")
                                      << QStringLiteral("option") << 37 << QStringLiteral("24");
    }
    void readsValuesStoredEarlier()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, read);
        QFETCH(int, n);
        QFETCH(QString, expected);
        SimulatorFixture f;
        auto d = f.open();
        // The value is written while the device is disconnected; it shows up after initDevice, so
        // the device picks up values stored in the database when it initialises.
        QCOMPARE(d->driver().deinitDevice(), 0);
        QVERIFY(storeValue(f, key, value));
        QCOMPARE(d->driver().initDevice(), 0);
        QString got;
        if (read == QStringLiteral("option"))
            got = QString::number(d->configuration().getDeviceOpt(n));
        else if (read == QStringLiteral("text"))
            got = d->information().getTextDeviceInfo(n);
        else if (read == QStringLiteral("info"))
            got = QString::number(d->information().getDeviceInfo(n));
        else if (read == QStringLiteral("rate"))
            got = QString::number(d->configuration().getTaxRate(n));
        else if (read == QStringLiteral("chain"))
            got = d->configuration().getTaxChain(n);
        else if (read == QStringLiteral("counter"))
            got = QString::number(d->information().getDoubleDeviceInfo(n));
        // A read kind that no branch handles leaves got empty, so the comparison fails.
        QCOMPARE(got, expected);
    }
};

// Generates a main() that runs these tests without a GUI application; the .moc include supplies
// the meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestSimulatorDevice)
#include "tst_simulatordevice.moc"
