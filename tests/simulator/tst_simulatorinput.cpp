/*
 * Checks that the simulated device refuses out-of-range input and leaves its state untouched when
 * it does. One test pays into an open document until the amount limit is hit, then closes the
 * document and reads the shift counter. Another passes day, month, hour and minute strings to
 * setDate and setTime and reads the clock back. A third asks the three information getters for
 * numbers at the ends of int. Each row opens its own device through SimulatorFixture, so no state
 * passes between rows.
 */
#include "SimulatorFixture.h"

#include <QLocale>
#include <QtTest>
#include <climits>

// Input the device must refuse: sums beyond what a document can hold, numbers beyond what a date or a
// time can be, information numbers at the ends of the integer range.
class TestSimulatorInput : public QObject
{
    Q_OBJECT

private slots:
    // Sets the default locale once, before any test, so QLocale-based formatting does not depend
    // on the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The limit a receipt's positions have (18) holds for the payments of every document.
    void paymentsOfADocumentStayUnderTheAmountLimit_data()
    {
        // The cached rows repeat a case with startup option 2 set to 1 instead of 0.
        QTest::addColumn<bool>("cached");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        // The first MaxAmount is accepted, and the second would make the total 2 × MaxAmount.
        QTest::newRow("cash-in twice at the limit")
            << false << double(DeviceModel::MaxAmount) << double(DeviceModel::MaxAmount);
        // A total of MaxAmount + 1, which is one kopeck over if amounts are in kopecks as the row
        // name says.
        QTest::newRow("cash-in one kopeck over") << false << double(DeviceModel::MaxAmount) << 1.0;
        // The second payment alone is over the limit, even though the running total is only 1.
        QTest::newRow("cash-in over at once") << false << 1.0 << double(DeviceModel::MaxAmount) + 1;
        QTest::newRow("cached cash-in twice at the limit")
            << true << double(DeviceModel::MaxAmount) << double(DeviceModel::MaxAmount);
    }
    void paymentsOfADocumentStayUnderTheAmountLimit()
    {
        QFETCH(bool, cached);
        QFETCH(double, first);
        QFETCH(double, second);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->driver().setStartupOpt(2, cached ? 1 : 0), 0);
        openDocument(*d, 4);
        QCOMPARE(d->payments().tender2(first, 8, QString(), QString()), 0);
        // Both refusals show the limit applies to tender types 8 and 1 alike.
        QCOMPARE(d->payments().tender2(second, 8, QString(), QString()), int(ResultCode::Overflow));
        QCOMPARE(d->payments().tender2(second, 1, QString(), QString()), int(ResultCode::Overflow));
        // Only the first payment is recorded, because a refused tender leaves no entry.
        QCOMPARE(d->information().getDocInfo(DocInfo::Tenders), 1);
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 20),
                 first / 100.0); // the shift's cash-in
        QVERIFY(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 20) <=
                double(DeviceModel::MaxAmount) / 100.0);
    }

    // Day, month, hours and minutes beyond their ranges give 30, however large: a number beyond int
    // must not wrap round into a valid one (4294967297 is 1 in 32 bits).
    void dateAndTimeOutOfRange_data()
    {
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("result");
        QTest::newRow("day 2^32+1") << true << QStringLiteral("4294967297") << QStringLiteral("1") << 30;
        QTest::newRow("month 2^32+1") << true << QStringLiteral("1") << QStringLiteral("4294967297") << 30;
        // -4294967295 also reduces to 1 modulo 2^32.
        QTest::newRow("day -2^32+1") << true << QStringLiteral("-4294967295") << QStringLiteral("1") << 30;
        QTest::newRow("day 32") << true << QStringLiteral("32") << QStringLiteral("1") << 30;
        QTest::newRow("valid date") << true << QStringLiteral("15") << QStringLiteral("6") << 0;
        // 4294967306 is 10 in 32 bits, and 4294967296 in the next row is 0.
        QTest::newRow("hours 2^32+10") << false << QStringLiteral("4294967306") << QStringLiteral("0") << 30;
        QTest::newRow("minutes 2^32") << false << QStringLiteral("10") << QStringLiteral("4294967296") << 30;
        QTest::newRow("hours 24") << false << QStringLiteral("24") << QStringLiteral("0") << 30;
        QTest::newRow("valid time") << false << QStringLiteral("10") << QStringLiteral("30") << 0;
    }
    void dateAndTimeOutOfRange()
    {
        QFETCH(bool, date);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, result);
        SimulatorFixture f;
        auto d = f.open();
        // Reads the current value first, so a refused call can be shown to leave it unchanged.
        const int before = d->information().getDeviceInfo(date ? 31 : 30);
        QCOMPARE(date ? d->configuration().setDate(first, second, 2030)
                      : d->configuration().setTime(first, second, 0),
                 result);
        if (result != 0)
            QCOMPARE(d->information().getDeviceInfo(date ? 31 : 30), before);
        else
            QCOMPARE(d->information().getDeviceInfo(date ? 31 : 30), date ? 150630 : 103000);
    }

    // Zero and the extremes of int name no information, so each getter must answer -1 for every
    // row.
    void doubleInformationAtTheEndsOfTheRange_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("INT_MIN") << INT_MIN;
        QTest::newRow("INT_MIN + 1") << INT_MIN + 1;
        QTest::newRow("INT_MAX") << INT_MAX;
        QTest::newRow("0") << 0;
    }
    void doubleInformationAtTheEndsOfTheRange()
    {
        QFETCH(int, n);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->information().getDoubleDeviceInfo(n), -1.0);
        QCOMPARE(d->information().getDeviceInfo(n), -1);
        QCOMPARE(d->information().getDocInfo(n), -1);
    }
};

QTEST_GUILESS_MAIN(TestSimulatorInput)
#include "tst_simulatorinput.moc"
