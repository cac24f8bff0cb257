/*
 * Drives a simulated registrar through the driver's interfaces, with a fresh SimulatorFixture in
 * each test, and checks its reports and counters. Each test opens a device, runs a shift with
 * documents, reads counters by number through the information interface and compares them with the
 * amounts passed in. The ЭКЛЗ tests move the fixture's clock forward a day per shift, so that
 * reports by date can tell the shifts apart. They read report text back line by line through
 * negative info numbers. The last test repeats one counter check for each model major version.
 */
#include "DriverDispatcher.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

// Reports of the simulated registrar: the Z report and its counters, the ЭКЛЗ reports and how full the
// ЭКЛЗ is, the counters each model version has.
class TestSimulatorReports : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, so every text compared below is produced under the Russian
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void countersAfterZReport()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        // The 12345 given here reads back below as 123.45, both as text and as a double.
        QCOMPARE(d->positions().item(1000, 12345, QStringLiteral("Товар"), 1), 0);
        // Closing before any payment is refused with NotFullyPaid, and the document stays open for
        // the tender that follows.
        QCOMPARE(d->documents().endDocument(), int(ResultCode::NotFullyPaid));
        QCOMPARE(d->payments().tender2(12345, 8, QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::FiscalDocuments), 1);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::AllDocuments), 1);
        QCOMPARE(d->information().getTextDeviceInfo(23), QStringLiteral("123.45"));
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 10), 123.45);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 41), 1.0);
        // With 18% included in 123.45 the tax is 123.45 × 18 / 118 ≈ 18.83, so a range is checked
        // rather than an exact double.
        QVERIFY(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 23) > 18.8 &&
                d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 23) < 18.9); // 18% included
        // printReport(1) adds a non-fiscal document and leaves the sessions alone. printReport(3)
        // below counts a session and a fiscal document, which brings all documents to 3.
        QCOMPARE(d->reports().printReport(1), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::NonFiscalDocuments), 1);
        QCOMPARE(d->reports().printReport(3), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::Sessions), 1);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::FiscalDocuments), 2);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::AllDocuments), 3);
        // After the Z report, session counter 10 is back at zero, total counter 10 keeps 123.45,
        // and text info 23 still reads the same.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 10), 0.0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::TotalBase + 10), 123.45);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 9), 1.0);
        QCOMPARE(d->information().getTextDeviceInfo(23), QStringLiteral("123.45"));
        QCOMPARE(d->reports().printReport(3), int(ResultCode::SessionClosed)); // nothing since the Z report
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::SessionOpen), 1);  // the cashier's shift goes on
        // The shift is closed by its own call, separately from the Z report, and the tape then
        // holds the Z report's title.
        QCOMPARE(d->shift().endSession(), 0);
        QVERIFY(tape(f).contains(QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)")));
    }

    void eklzReports()
    {
        SimulatorFixture f;
        auto d = f.open();
        // Two shifts with one receipt each, for 1000 and 2000, so the report over shifts 1 to 2
        // holds both and their 30.00.
        for (int shift = 1; shift <= 2; ++shift) {
            openDocument(*d, 1);
            QCOMPARE(d->positions().item(1000, 1000 * shift, QStringLiteral("Товар"), 0), 0);
            QCOMPARE(d->payments().tender2(1000 * shift, 8, QString(), QString()), 0);
            QCOMPARE(d->documents().endDocument(), 0);
            QCOMPARE(d->reports().printReport(3), 0);
            QCOMPARE(d->shift().endSession(), 0);
            // Each shift lands on its own date, which the by-date report further down relies on.
            f.clock = f.clock.addDays(1);
        }
        QCOMPARE(d->information().getTextDeviceInfo(25), QStringLiteral("4")); // two receipts, two Z reports
        QCOMPARE(d->eklz().eklzReportByNum(105, 1, 2, 0), 0);
        QStringList lines;
        // Report text is read through info numbers −1, −2, … until an empty string comes back; 200
        // only bounds the loop.
        for (int i = 1; i < 200; ++i) {
            const QString l = d->information().getTextDeviceInfo(-i);
            if (l.isEmpty())
                break;
            lines << l;
        }
        QVERIFY(lines.size() > 3);
        QVERIFY(lines.join(u'\n').contains(QStringLiteral("СМЕНА 0002")));
        QVERIFY(lines.join(u'\n').contains(QStringLiteral("30.00")));
        QCOMPARE(d->eklz().eklzReportByNum(6, 2, 1, 0), int(ResultCode::BadParameter));
        // Shifts 5 to 9 were never opened, so this gives no data rather than a bad parameter.
        QCOMPARE(d->eklz().eklzReportByNum(105, 5, 9, 0), int(ResultCode::EklzNoData));
        QCOMPARE(d->information().getTextDeviceInfo(-1), QString()); // a failed report leaves no text
        QCOMPARE(d->eklz().eklzReportByNum(104, 1, 0, 0), 0);
        QVERIFY(d->information().getTextDeviceInfo(-1).contains(QStringLiteral("ЭКЛЗ")));
        // The one-day range covers only the first shift's date, so shift 2 must be absent from the
        // text.
        QCOMPARE(d->eklz().eklzReportByDate(109, -1, QDate(2026, 3, 2), QDate(2026, 3, 2)), 0);
        QString text;
        for (int i = 1; !d->information().getTextDeviceInfo(-i).isEmpty(); ++i)
            text += d->information().getTextDeviceInfo(-i);
        QVERIFY(text.contains(QStringLiteral("СМЕНА 0001")));
        QVERIFY(!text.contains(QStringLiteral("СМЕНА 0002")));
        // A range whose start comes after its end is refused.
        QCOMPARE(d->eklz().eklzReportByDate(10, -1, QDate(2026, 3, 3), QDate(2026, 3, 1)),
                 int(ResultCode::BadParameter));
        // Report 3 goes to the tape, so the tape must be longer than the text saved beforehand.
        const QString before = tape(f);
        QCOMPARE(d->eklz().eklzReportByNum(3, 2, 0, 0), 0);
        QVERIFY(tape(f).size() > before.size());
    }

    void eklzNearFullAndFull()
    {
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        // With room for 10 documents, the near-full flag rises after the ninth receipt (i = 9) and
        // the full flag after the tenth.
        s.eklzCapacity = 10;
        auto d = f.open(s);
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(d->information().getDeviceInfo(DeviceInfo::EklzNearFull), i >= 9 ? 1 : 0);
            QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")), 0);
            QCOMPARE(d->positions().item(1000, 100, QStringLiteral("Товар"), 0), 0);
            QCOMPARE(d->payments().tender2(100, 8, QString(), QString()), 0);
            QCOMPARE(d->documents().endDocument(), 0);
        }
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::EklzFull), 1);
        // A full ЭКЛЗ refuses a document of type 1, while type 3 is still accepted and can be
        // closed.
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")),
                 int(ResultCode::EklzFull));
        QCOMPARE(d->documents().startDocument(3, 1, QString(), QStringLiteral("К")),
                 0); // non-fiscal documents go on
        QCOMPARE(d->documents().endDocument(), 0);
    }

    void countersByVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("count");
        // count is how many of the 56 numbers below answer for that version: none on v3, all of
        // them on v6.
        QTest::newRow("v3") << 3 << 0;
        QTest::newRow("v4") << 4 << 38;
        QTest::newRow("v5") << 5 << 40;
        QTest::newRow("v6") << 6 << 56;
        QTest::newRow("v7") << 7 << 38;
    }
    void countersByVersion()
    {
        QFETCH(int, major);
        QFETCH(int, count);
        SimulatorFixture f;
        auto d = f.open(major, 0);
        for (int k = 1; k <= 56; ++k) {
            // Numbers 300+k and 400+k read -1.0 exactly when k exceeds the version's count. For
            // v4, k = 39 gives -1.0 and k = 38 a real value.
            QCOMPARE(d->information().getDoubleDeviceInfo(300 + k) == -1.0, k > count);
            QCOMPARE(d->information().getDoubleDeviceInfo(400 + k) == -1.0, k > count);
        }
    }
};

// Builds main without a GUI application; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestSimulatorReports)
#include "tst_simulatorreports.moc"
