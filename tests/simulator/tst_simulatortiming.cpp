#include "DeviceTiming.h"
#include "DriverDispatcher.h"
#include "SimulatorFixture.h"

#include <QtTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// The fixture's settings with the device's time on, at the given speed (1: 9600 baud).
SimulatorSettings timed(const SimulatorFixture &f, int speed = 1)
{
    SimulatorSettings s = f.settings();
    s.timing = true;
    s.speed = speed;
    return s;
}

// Lines of the paper tape so far.
int tapeLines(const SimulatorFixture &f)
{
    return int(tape(f).count(u'\n'));
}

} // namespace

// A real device's time ("Timing"): what each call would take on a serial line, taken by the tests
// without waiting it (the time is handed to the test instead of slept).
class TestSimulatorTiming : public QObject
{
    Q_OBJECT

    QList<qint64> m_slept;

    // Calls `operation` through the dispatcher, as the module does; the time the device took.
    qint64 timeOf(TarvikDevice &d, const QString &operation, QVariantList args, int *result = nullptr)
    {
        m_slept.clear();
        DriverDispatcher dispatcher(d);
        QVariant value;
        QString error;
        if (!dispatcher.invoke(operation, args, &value, &error)) {
            qWarning("%s: %s", qPrintable(operation), qPrintable(error));
            return -1;
        }
        if (result)
            *result = value.toInt();
        qint64 total = 0;
        for (qint64 us : std::as_const(m_slept))
            total += us;
        return total;
    }

private slots:
    void init()
    {
        DeviceTiming::setSleeper([this](qint64 us) { m_slept << us; });
    }
    void cleanup() { DeviceTiming::setSleeper(nullptr); }

    // The figures: 10 bits a byte framed at the speed in use; 25 ms a printed line, 1 s a cut.
    void figures_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("baud");
        QTest::newRow("4800") << 0 << 4800;
        QTest::newRow("9600") << 1 << 9600;
        QTest::newRow("115200") << 6 << 115200;
        QTest::newRow("1M") << 9 << 1000000;
    }
    void figures()
    {
        QFETCH(int, speed);
        QFETCH(int, baud);
        QCOMPARE(DeviceTiming::baud(speed), baud);
        QCOMPARE(DeviceTiming::transferMicros(14, speed), qint64(20) * 10 * 1000000 / baud);
        QCOMPARE(DeviceTiming::workMicros({3, 1, 0}, speed), qint64(3 * 25000 + 1000000));
        QCOMPARE(DeviceTiming::workMicros({0, 0, 2}, speed), qint64(2) * 48 * 10 * 1000000 / baud);
    }

    // Off (the default): no call takes any time.
    void offTakesNoTime()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(timeOf(*d, u"StartSession"_s, {u"Кассир1"_s, 1}), 0);
        QCOMPARE(timeOf(*d, u"PrintReport"_s, {3}), 0);
        QVERIFY(m_slept.isEmpty());
    }

    // On: a position takes tens of milliseconds at 9600 baud, a Z report seconds (its whole text and a
    // cut), the ending of a receipt its cut; a faster line takes less for the same command.
    void onTakesTheDevicesTime()
    {
        SimulatorFixture f;
        auto d = f.open(timed(f));
        QCOMPARE(f.lastInit, 0);
        // What the driver answers by itself is not the device's business.
        QCOMPARE(timeOf(*d, u"GetErrorComment"_s, {0}), 0);
        QVERIFY(m_slept.isEmpty());
        QVERIFY(timeOf(*d, u"StartSession"_s, {u"Кассир1"_s, 1}) > 0);
        QVERIFY(timeOf(*d, u"StartDocument"_s, {1, 1, u"1"_s, u"Кассир2"_s}) > 0);

        int lines = tapeLines(f);
        int result = -1;
        const qint64 item = timeOf(*d, u"Item"_s, {1000, 5000, u"Хлеб"_s, 0}, &result);
        QCOMPARE(result, 0);
        const int itemLines = tapeLines(f) - lines;
        QVERIFY(itemLines > 0);
        // `Item 1000 5000 "Хлеб" 0` and the answer `0`, framed, at 9600 baud; then the lines printed.
        const qint64 itemTransfer =
            DeviceTiming::transferMicros(4 + 5 + 5 + 7 + 2, 1) + DeviceTiming::transferMicros(1, 1);
        QCOMPARE(item, itemTransfer + itemLines * DeviceTiming::LineMicros);
        QVERIFY2(item >= 10000 && item < 100000, qPrintable(QString::number(item)));

        timeOf(*d, u"Tender2"_s, {10000.0, 8, QString(), QString()});
        if (d->information().getDeviceInfo(DeviceInfo::DocumentOpen) != 0) {
            lines = tapeLines(f);
            const qint64 end = timeOf(*d, u"EndDocument"_s, {});
            QVERIFY(tapeLines(f) > lines);
            QVERIFY2(end > DeviceTiming::CutMicros, qPrintable(QString::number(end)));
        }

        lines = tapeLines(f);
        const qint64 z = timeOf(*d, u"PrintReport"_s, {3}, &result);
        QCOMPARE(result, 0);
        const int zLines = tapeLines(f) - lines;
        QVERIFY2(zLines > 10, qPrintable(QString::number(zLines)));
        QVERIFY2(z >= zLines * DeviceTiming::LineMicros + DeviceTiming::CutMicros,
                 qPrintable(QString::number(z)));
        QVERIFY2(z > 1000000, qPrintable(QString::number(z)));

        // An electronic ЭКЛЗ report prints nothing but reads its records, and each line read is an exchange.
        lines = tapeLines(f);
        const qint64 eklz = timeOf(*d, u"EKLZPrintReportByNum"_s, {103, 1, 0, 0}, &result);
        QCOMPARE(result, 0);
        QCOMPARE(tapeLines(f), lines);
        QVERIFY2(eklz > DeviceTiming::workMicros({0, 0, 5}, 1), qPrintable(QString::number(eklz)));
        QVERIFY(timeOf(*d, u"GetTextDeviceInfo"_s, {-1}) > DeviceTiming::transferMicros(20, 1));

        // The same query at 115200 baud takes a twelfth of the line's time.
        const qint64 slow = timeOf(*d, u"GetDeviceInfo"_s, {4});
        SimulatorFixture g;
        auto quick = g.open(timed(g, 6));
        QCOMPARE(g.lastInit, 0);
        const qint64 faster = timeOf(*quick, u"GetDeviceInfo"_s, {4});
        QVERIFY2(qAbs(faster - slow * 9600 / 115200) <= 2, qPrintable(u"%1 %2"_s.arg(faster).arg(slow)));
    }

    // Before InitDevice the driver reaches no device: nothing takes time.
    void noDeviceNoTime()
    {
        SimulatorFixture f;
        TarvikDevice d(timed(f));
        QCOMPARE(timeOf(d, u"GetDeviceInfo"_s, {4}), 0);
        QCOMPARE(timeOf(d, u"PrintReport"_s, {3}), 0);
        QVERIFY(m_slept.isEmpty());
    }

    // The device's time passes outside its store's transaction: another program may write meanwhile.
    void timePassesOutsideTheTransaction()
    {
        SimulatorFixture f;
        auto d = f.open(timed(f));
        QCOMPARE(f.lastInit, 0);
        const QByteArray path = (f.dir.path() + u"/device/device.sqlite"_s).toUtf8();
        QList<int> writable;
        DeviceTiming::setSleeper([&](qint64) {
            sqlite3 *db = nullptr;
            int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            writable << rc;
        });
        QCOMPARE(timeOf(*d, u"StartSession"_s, {u"Кассир1"_s, 1}), 0);
        QCOMPARE(timeOf(*d, u"PrintReport"_s, {3}), 0);
        QCOMPARE(writable, (QList<int>{SQLITE_OK, SQLITE_OK}));
    }
};

QTEST_MAIN(TestSimulatorTiming)
#include "tst_simulatortiming.moc"
