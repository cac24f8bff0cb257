#include "DeviceInvariants.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "Monkey.h"
#include "Registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// The models a run can be given: the seed chooses one unless TARVIK_MONKEY_MODEL names it ("4.3").
const std::pair<int, int> kModels[] = {{6, 1}, {5, 1}, {4, 1}, {4, 3}, {7, 1}, {3, 1}};

qint64 environmentNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? v : fallback;
}

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs SQL on a device's database as someone tampering with it would.
bool tamper(const QString &database, const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok =
        sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

// The monkey: a seeded random-input run of the real windows of drvtest on the simulated registrar, and
// the device's invariants afterwards. TARVIK_MONKEY_SEED and TARVIK_MONKEY_STEPS set the run (a long run:
// TARVIK_MONKEY_STEPS=100000); TARVIK_MONKEY_TRACE writes every action to a file, TARVIK_MONKEY_MODEL
// ("4.3") chooses the model, TARVIK_MONKEY_FAULTS=0 leaves the printer alone.
class tst_Monkey : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

public:
    tst_Monkey()
    {
        // A long run lasts longer than Qt Test's five minutes for a test function; the monkey's own
        // watchdog catches a hang.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
            const qint64 steps = environmentNumber("TARVIK_MONKEY_STEPS", 1500);
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qMax<qint64>(300000, steps * 500)));
        }
    }

    // A program of its own under `folder`: settings, data, logs; a device of the model; the files the
    // file dialogs answer with.
    MonkeyOptions prepare(const QString &folder, quint64 seed, qint64 steps, std::pair<int, int> model)
    {
        MonkeyOptions o;
        o.seed = seed;
        o.steps = steps;
        o.modulePath = QStringLiteral(TARVIK_SIMULATOR_MODULE);
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = folder + u'/' + QString::fromLatin1(name).toLower();
            QDir().mkpath(dir);
            qputenv(name, dir.toUtf8());
        }
        o.dataDirectory = folder + u"/xdg_data_home/tarvik/simulator"_s;
        o.filesFolder = folder + u"/files"_s;
        QDir().mkpath(o.filesFolder);
        QImage image(16, 8, QImage::Format_Mono);
        image.fill(0);
        image.save(o.filesFolder + u"/image.bmp"_s, "BMP");
        QFile garbage(o.filesFolder + u"/garbage.bin"_s);
        if (garbage.open(QIODevice::WriteOnly))
            garbage.write(QByteArray(4096, '\xa5'));
        QFile log(o.filesFolder + u"/monkey.log"_s);
        if (log.open(QIODevice::WriteOnly))
            log.write("2024-01-01 00:00:00.000 an older log\n");

        Registry reg(Registry::CurrentUser);
        const QString key = u"Software\\QRM\\Tarvik Simulator"_s;
        reg.setValue(key, u"MajorVersion"_s, RegistryValue::dwordValue(quint32(model.first)));
        reg.setValue(key, u"MinorVersion"_s, RegistryValue::dwordValue(quint32(model.second)));
        if (!reg.sync())
            qWarning("cannot write the simulator's settings: %s", qPrintable(reg.errorString()));

        o.tracePath = qEnvironmentVariable("TARVIK_MONKEY_TRACE");
        o.faults = environmentNumber("TARVIK_MONKEY_FAULTS", 1) != 0;
        o.hangSeconds = int(environmentNumber("TARVIK_MONKEY_HANG", 120));
        return o;
    }

    static std::pair<int, int> modelFor(quint64 seed)
    {
        const QStringList named = qEnvironmentVariable("TARVIK_MONKEY_MODEL").split(u'.');
        if (named.size() == 2)
            return {named[0].toInt(), named[1].toInt()};
        return kModels[(seed - 1) % std::size(kModels)];
    }

    // A device of model 6.1 under `folder`, initialised as the start window does it and with the shift
    // open, through the driver module with a watch on it that collects what it finds in `violations`.
    std::shared_ptr<Driver> openDevice(const QString &folder, std::unique_ptr<DeviceWatch> &watch,
                                       QStringList &violations)
    {
        const MonkeyOptions o = prepare(folder, 1, 0, {6, 1});
        auto driver = std::make_shared<ModuleDriver>(o.modulePath, u"QRM.Tarvik402TK.1"_s);
        watch = std::make_unique<DeviceWatch>(o.dataDirectory + u"/device.sqlite"_s);
        watch->onViolation = [&violations](const QString &v) { violations << v; };
        driver->addObserver([w = watch.get()](const DriverCall &c) { w->afterCall(c); });
        const bool opened = driver->call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD)) == 0 &&
                            driver->call(u"SetStartupOpt"_s, qint32(1), qint32(1)) == 0 &&
                            driver->call(u"SetStartupOpt"_s, qint32(101), qint32(1)) == 0 &&
                            driver->call(u"InitDevice"_s) == 0 &&
                            driver->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)) == 0;
        return opened ? driver : nullptr;
    }

    // A device with two sale receipts and a Z report between them, made through the driver module with a
    // watch on it; the driver is released at the end.
    void buildDevice(const QString &folder, std::unique_ptr<DeviceWatch> &watch)
    {
        QStringList violations;
        const std::shared_ptr<Driver> driver = openDevice(folder, watch, violations);
        QVERIFY(driver);
        auto sell = [&](const QString &name, qint32 price) {
            QCOMPARE(driver->call(u"StartDocument"_s, qint32(1), qint32(1), u"1"_s, u"Кассир2"_s), 0);
            QCOMPARE(driver->call(u"Item"_s, qint32(1000), price, name, qint32(1)), 0);
            QCOMPARE(driver->call(u"Item"_s, qint32(2500), qint32(1010), u"Молоко"_s, qint32(0)), 0);
            QCOMPARE(driver->call(u"AbsoluteCorrection"_s, qint32(-300)), 0);
            QCOMPARE(driver->call(u"Tender2"_s, 100000.0, qint32(8), QString(), QString()), 0);
            QCOMPARE(driver->call(u"EndDocument"_s), 0);
        };
        sell(u"Хлеб"_s, 4500);
        QCOMPARE(driver->call(u"PrintReport"_s, qint32(3)), 0);
        sell(u"Сыр"_s, 61050);
        DeviceRecords records(folder + u"/xdg_data_home/tarvik/simulator/device.sqlite"_s);
        QCOMPARE(DeviceInvariants::checkDriver(*driver, records), QStringList());
        QCOMPARE(driver->call(u"DeinitDevice"_s), 0);
        watch->onViolation = nullptr;
        QCOMPARE(violations, QStringList());
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(m_root.isValid());
        // Closing the main window is one of the monkey's actions: the program starts again, the test
        // goes on.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    // The seeded run: nothing crashes or hangs, no fault is seen on the way, and afterwards the device
    // is coherent.
    void seededRun()
    {
        const quint64 seed = quint64(environmentNumber("TARVIK_MONKEY_SEED", 1));
        const qint64 steps = environmentNumber("TARVIK_MONKEY_STEPS", 1500);
        const auto model = modelFor(seed);
        const MonkeyOptions o = prepare(m_root.filePath(u"run-%1"_s.arg(seed)), seed, steps, model);

        Monkey monkey(o);
        QElapsedTimer timer;
        timer.start();
        monkey.run();
        const double seconds = double(timer.elapsed()) / 1000.0;

        QStringList broken;
        {
            DeviceRecords records(o.dataDirectory + u"/device.sqlite"_s);
            if (const std::shared_ptr<Driver> driver = monkey.driver())
                broken << DeviceInvariants::checkDriver(*driver, records);
            else
                broken << u"no main window at the end of the run"_s;
        }
        monkey.endProgram();
        DeviceRecords records(o.dataDirectory + u"/device.sqlite"_s);
        broken << DeviceInvariants::checkRecords(records, monkey.watch().observedTotals());
        broken << DeviceInvariants::checkTape(records, readFile(o.dataDirectory + u"/tape.txt"_s));
        const qint64 documents = qint64(records.journal().size());
        // The watch saw every receipt of the journal close (the checks of their totals ran).
        for (const DeviceRecords::JournalEntry &e : records.journal())
            if (DeviceInvariants::hasPositions(e.type) && !monkey.watch().observedTotals().contains(e.kpk))
                broken << u"КПК %1: the watch did not see this receipt close"_s.arg(e.kpk);

        const QString report =
            monkey.summary() + u"\nmodel %1.%2; %3 actions in %4 s: %5 actions a second; %6 documents in the "
                               u"ЭКЛЗ journal; %7 device checks on the way"_s.arg(model.first)
                                   .arg(model.second)
                                   .arg(monkey.steps())
                                   .arg(seconds, 0, 'f', 1)
                                   .arg(double(monkey.steps()) / qMax(seconds, 0.001), 0, 'f', 1)
                                   .arg(documents)
                                   .arg(monkey.watch().callsChecked());
        qInfo().noquote() << report;
        QCOMPARE(monkey.steps(), steps);
        QVERIFY2(monkey.faults().isEmpty(), qPrintable(report));
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
        // The run reached the device: it made documents and the watch read the device on the way.
        QVERIFY(monkey.watch().callsChecked() > 0);
        QVERIFY(monkey.driverCalls() > steps);
    }

    // The same seed repeats the same actions; another seed does others.
    void sameSeedSameActions()
    {
        QStringList traces[3];
        const quint64 seeds[3] = {11, 11, 12};
        for (int i = 0; i < 3; ++i) {
            MonkeyOptions o = prepare(m_root.filePath(u"repeat-%1"_s.arg(i)), seeds[i], 150, {6, 1});
            o.keepTrace = true;
            Monkey monkey(o);
            monkey.run();
            monkey.endProgram();
            traces[i] = monkey.trace();
            QVERIFY(traces[i].size() >= 150);
        }
        for (qsizetype i = 0; i < qMin(traces[0].size(), traces[1].size()); ++i)
            QCOMPARE(traces[1].at(i), traces[0].at(i));
        QCOMPARE(traces[1].size(), traces[0].size());
        QVERIFY(traces[2] != traces[0]);
    }

    // What the monkey types: every kind of text it promises, and never a '/', so no field naming a file
    // reaches a path outside the run's folders.
    void hostileText()
    {
        MonkeyRng rng(5);
        HostileText text(rng);
        bool original = false, empty = false, long300 = false, control = false, cyrillic = false,
             negative = false, huge = false, notANumber = false;
        for (int i = 0; i < 20000; ++i) {
            const QString t = text.next(u"1000"_s);
            QVERIFY2(!t.contains(u'/'), qPrintable(t));
            original |= t == u"1000"_s;
            empty |= t.isEmpty();
            long300 |= t.size() >= 300;
            control |= std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x20; });
            cyrillic |=
                std::any_of(t.begin(), t.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
            negative |= t.startsWith(u'-') && t.size() > 1 && t.at(1).isDigit();
            huge |= t == u"99999999999"_s;
            notANumber |= t.compare(u"nan"_s, Qt::CaseInsensitive) == 0 || t == u"inf"_s;
        }
        QVERIFY(original && empty && long300 && control && cyrillic && negative && huge && notANumber);
    }

    // The checks see a device that is not coherent: each row breaks one thing of a coherent device.
    void invariantsSeeABrokenDevice_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("cutTape");
        QTest::addColumn<QString>("expected"); // part of a statement found false; empty: none

        QTest::newRow("coherent") << QString() << false << QString();
        QTest::newRow("receipt total")
            << u"UPDATE journal SET total = total + 1 WHERE kpk = 1"_s << false << u"КПК 1 (kind 1): total"_s;
        QTest::newRow("journal gap") << u"DELETE FROM journal WHERE kpk = 2"_s << false
                                     << u"entry 2 has КПК 3"_s;
        QTest::newRow("fiscal counter") << u"UPDATE kv SET value = '7' WHERE key = 'cnt.fiscal'"_s << false
                                        << u"fiscal document counter 7"_s;
        QTest::newRow("sales counter") << u"UPDATE kv SET value = value + 100 WHERE key = 'tc.10'"_s << false
                                       << u"counter 10 (since the start)"_s;
        QTest::newRow("shift counter") << u"UPDATE kv SET value = '0' WHERE key = 'sc.41'"_s << false
                                       << u"counter 41 (in the open business day)"_s;
        QTest::newRow("fiscal memory")
            << u"UPDATE fiscal_memory SET sales = sales + 1"_s << false << u"fiscal memory, shift 1: sales"_s;
        QTest::newRow("z report lost")
            << u"DELETE FROM fiscal_memory"_s << false << u"0 records in the fiscal memory"_s;
        QTest::newRow("lines left") << u"INSERT INTO doc_lines VALUES (1, 1, 1000, 100, 100, 'x', 0, 1, -1)"_s
                                    << false << u"no document open, but 1 document lines kept"_s;
        QTest::newRow("open receipt total")
            << u"INSERT INTO doc_lines VALUES (1, 1, 1000, 100, 100, 'x', 0, 1, -1); "
               u"INSERT OR REPLACE INTO kv VALUES ('doc.open', '1'), ('doc.type', '1'), ('doc.total', '0')"_s
            << false << u"open receipt (kind 1): total 0.00, but its 1 lines add up to 1.00"_s;
        QTest::newRow("tape lost a receipt")
            << QString() << true << u"КПК 3 (kind 1): its text is not on the tape"_s;
    }

    void invariantsSeeABrokenDevice()
    {
        QFETCH(QString, sql);
        QFETCH(bool, cutTape);
        QFETCH(QString, expected);
        const QString folder = m_root.filePath(
            u"broken-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())).replace(u' ', u'-'));
        std::unique_ptr<DeviceWatch> watch;
        buildDevice(folder, watch);
        if (QTest::currentTestFailed())
            return;
        const QString data = folder + u"/xdg_data_home/tarvik/simulator"_s;
        if (!sql.isEmpty())
            QVERIFY(tamper(data + u"/device.sqlite"_s, sql));
        QString tape = readFile(data + u"/tape.txt"_s);
        if (cutTape) {
            // The last receipt's fiscal line never reached the paper.
            const qsizetype at = tape.indexOf(u"КПК 00000003"_s);
            QVERIFY(at > 0);
            tape.remove(at, 12);
        }
        DeviceRecords records(data + u"/device.sqlite"_s);
        const QStringList found = DeviceInvariants::checkRecords(records, watch->observedTotals()) +
                                  DeviceInvariants::checkTape(records, tape);
        if (expected.isEmpty()) {
            QCOMPARE(found, QStringList());
            // The watch saw both receipts close, with the totals of their lines.
            QCOMPARE(watch->observedTotals().size(), 2);
            QCOMPARE(watch->observedTotals().value(1), qint64(4500 + 2525 - 300));
            QCOMPARE(watch->observedTotals().value(3), qint64(61050 + 2525 - 300));
        } else {
            QVERIFY2(found.filter(expected).size() == 1, qPrintable(found.join(u'\n')));
        }
    }

    // The watch sees, at the call, an open receipt whose total is not the sum of its lines, and the
    // receipt entering the journal with a total its lines did not have.
    void watchSeesAReceiptNotAddingUp()
    {
        const QString folder = m_root.filePath(u"watch"_s);
        std::unique_ptr<DeviceWatch> watch;
        QStringList violations;
        const std::shared_ptr<Driver> driver = openDevice(folder, watch, violations);
        QVERIFY(driver);
        QCOMPARE(driver->call(u"StartDocument"_s, qint32(1), qint32(1), u"1"_s, u"Кассир2"_s), 0);
        QCOMPARE(driver->call(u"Item"_s, qint32(1000), qint32(4500), u"Хлеб"_s, qint32(0)), 0);
        QCOMPARE(violations, QStringList());
        // A line the device never accepted appears in its memory.
        QVERIFY(tamper(folder + u"/xdg_data_home/tarvik/simulator/device.sqlite"_s,
                       u"INSERT INTO doc_lines VALUES (1000, 1, 1000, 100, 100, 'x', 0, 1, -1)"_s));
        QCOMPARE(driver->call(u"PrintResult"_s), 0);
        QCOMPARE(violations.size(), 1);
        QVERIFY2(
            violations.at(0).startsWith(
                u"PrintResult: open receipt (kind 1) has total 45.00, but its 2 lines add up to 46.00"_s),
            qPrintable(violations.at(0)));
        QCOMPARE(driver->call(u"Tender2"_s, 4500.0, qint32(8), QString(), QString()), 0);
        QCOMPARE(driver->call(u"EndDocument"_s), 0);
        QCOMPARE(violations.size(), 2);
        QVERIFY2(
            violations.at(1).startsWith(
                u"EndDocument: receipt КПК 1 (kind 1) closed with total 45.00, but its 2 lines added up to 46.00"_s),
            qPrintable(violations.at(1)));
        QCOMPARE(watch->observedTotals().value(1), qint64(4600));
        QCOMPARE(driver->call(u"DeinitDevice"_s), 0);
        watch->onViolation = nullptr;
    }
};

QTEST_MAIN(tst_Monkey)
#include "tst_monkey.moc"
