#include "DriverDispatcher.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

class TestSimulatorDevice : public QObject
{
    Q_OBJECT

private:
    // Opens a shift and a document of the given kind.
    static void openDocument(TarvikDevice &d, int kind)
    {
        QCOMPARE(d.startSession(QStringLiteral("Кассир1"), 1), 0);
        QCOMPARE(d.startDocument(kind, 1, QStringLiteral("1"), QStringLiteral("Кассир2")), 0);
    }
    static QString tape(const SimulatorFixture &f)
    {
        QFile file(f.dir.path() + QStringLiteral("/device/tape.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void initialisesWithDefaults()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QVERIFY(d->isInitialised());
        QCOMPARE(d->getDeviceInfo(201), 6);
        QCOMPARE(d->getDeviceInfo(202), 1);
        QCOMPARE(d->getDeviceInfo(4), 0);
        QCOMPARE(d->getDeviceInfo(102), 0);
        QCOMPARE(d->getTextDeviceInfo(23), QStringLiteral("0.00"));
        QVERIFY(QFile::exists(f.dir.path() + QStringLiteral("/device/device.sqlite")));
        QVERIFY(tape(f).contains(QStringLiteral("АКТИВИЗАЦИЯ ЭКЛЗ")));
    }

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
        QCOMPARE(d.setPassword(password), 0);
        QCOMPARE(d.setStartupOpt(1, port), 0);
        QCOMPARE(d.setStartupOpt(101, speed), 0);
        QCOMPARE(d.initDevice(), expected);
        QCOMPARE(d.isInitialised(), expected == 0);
        if (expected != 0) {
            QCOMPARE(d.errorCode2() / 100, expected);
            QVERIFY(!d.errorComment2(d.errorCode2()).isEmpty());
            QCOMPARE(d.startSession(QStringLiteral("К"), 1), int(ResultCode::NotInitialised));
        }
    }

    void speedChangedByOption()
    {
        SimulatorFixture f;
        {
            auto d = f.open();
            QCOMPARE(d->setDeviceOpt(101, 4), 0);
            QCOMPARE(d->getDeviceOpt(101), 4);
            QCOMPARE(d->getDeviceInfo(4), 0); // the driver followed the device: the link still works
        }
        auto again = f.open();
        QCOMPARE(f.lastInit, int(ResultCode::NoLinkAtSpeed));
        again->setStartupOpt(101, 4);
        QCOMPARE(again->initDevice(), 0);
    }

    void secondProgramGetsDeviceBusy()
    {
        SimulatorFixture f;
        auto first = f.open();
        QCOMPARE(f.lastInit, 0);
        auto second = f.open();
        QCOMPARE(f.lastInit, int(ResultCode::DeviceBusy));
        QVERIFY(second->errorComment(f.lastInit).contains(QStringLiteral("занято")));
        QCOMPARE(first->deinitDevice(), 0);
        QCOMPARE(second->initDevice(), 0);
    }

    void shiftLifeCycle()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->endSession(), int(ResultCode::SessionClosed));
        QCOMPARE(d->startDocument(1, 1, QString(), QStringLiteral("К")), int(ResultCode::SessionClosed));
        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), 0);
        QCOMPARE(d->getDeviceInfo(4), 1);
        QCOMPARE(d->getDeviceInfo(5), 1);
        QCOMPARE(d->getDeviceInfo(42), 1);
        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), int(ResultCode::SessionOpen));
        QCOMPARE(d->endSession(), 0);
        QCOMPARE(d->getDeviceInfo(4), 0);
        QVERIFY(tape(*&f).contains(QStringLiteral("ЗАКРЫТИЕ СМЕНЫ")));
    }

    void shiftDurationRule()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->setDeviceOpt(37, 10), 0);
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 5000, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->tender2(5000, 8, QString(), QString()), 0);
        QCOMPARE(d->endDocument(), 0);
        f.clock = f.clock.addSecs(10 * 3600 + 60);
        QCOMPARE(d->getDeviceInfo(14), 1);
        QCOMPARE(d->startDocument(1, 1, QString(), QStringLiteral("К")), int(ResultCode::SessionTooLong));
        QCOMPARE(d->deinitDevice(), 0);
        QCOMPARE(d->initDevice(), int(ResultCode::SessionTooLong));
        QVERIFY(d->isInitialised());
        QCOMPARE(d->endSession(), 0); // closes the shift with a Z report
        QCOMPARE(d->getDeviceInfo(27), 1);
        QCOMPARE(d->getDeviceInfo(14), 0);
        QCOMPARE(d->deinitDevice(), 0);
        QCOMPARE(d->initDevice(), 0);
    }

    void receiptArithmetic()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->item(1500, 10000, QStringLiteral("Сыр"), 1), 0); // 150.00
        QCOMPARE(d->item(1000, 2550, QStringLiteral("Хлеб"), 0), 0); // 25.50
        QCOMPARE(d->getDocInfo(4), 17550);
        QCOMPARE(d->getDocInfo(3), 2);
        QCOMPARE(d->getDocInfo(2), 3); // 1.5 counts as two pieces, plus one
        QCOMPARE(d->voidItem(QStringLiteral("500"), 10000, QStringLiteral("Сыр"), 1), 0); // -50.00
        QCOMPARE(d->getDocInfo(4), 12550);
        QCOMPARE(d->getDocInfo(2), 2);
        QCOMPARE(d->voidItem(QStringLiteral("2000"), 10000, QStringLiteral("Сыр"), 1),
                 int(ResultCode::BadParameter));
        QCOMPARE(d->voidItem(QStringLiteral("1,5"), 10000, QStringLiteral("Сыр"), 1),
                 int(ResultCode::BadParameter));
        QCOMPARE(d->voidItem(QStringLiteral("1000"), 999, QStringLiteral("Нет"), 1),
                 int(ResultCode::NotFound));
        QCOMPARE(d->item(2000, 1000, QStringLiteral("Вода"), 0), 0); // 20.00
        QCOMPARE(d->percentCorrection(-10), 0);                      // -2.00 on the last position
        QCOMPARE(d->getDocInfo(4), 12550 + 2000 - 200);
        QCOMPARE(d->correctLastItem(), 0); // withdraws the discount
        QCOMPARE(d->getDocInfo(4), 14550);
        QCOMPARE(d->printResult(), 0);
        QCOMPARE(d->absoluteCorrection(-550), 0); // on the receipt
        QCOMPARE(d->getDocInfo(4), 14000);
        QCOMPARE(d->absoluteCorrection(-20000), int(ResultCode::NothingToCorrect));
        QCOMPARE(d->itemTare(1000, 500, QStringLiteral("Бутылка"), 0), 0);
        QCOMPARE(d->returnTare(300, 2000), 0);
        QCOMPARE(d->getDocInfo(4), 14000 + 500 - 600);
        QCOMPARE(d->repeatItem(), 0); // the tare return again
        QCOMPARE(d->getDocInfo(4), 13300);
        QCOMPARE(d->voidReturnTare(300, QStringLiteral("2000")), 0);
        QCOMPARE(d->getDocInfo(4), 13900);
        // Payment: card without change refuses an overpayment, cash gives change.
        QCOMPARE(d->tender2(20000, 1, QStringLiteral("4111"), QStringLiteral("77")),
                 int(ResultCode::NoChangeForMean));
        QCOMPARE(d->tender2(3900, 1, QStringLiteral("4111"), QStringLiteral("77")), 0);
        QCOMPARE(d->item(1000, 1, QStringLiteral("x"), 0), int(ResultCode::PaymentStarted));
        QCOMPARE(d->getDocInfo(5), 1);
        QCOMPARE(d->getDocInfo(6), 3900);
        QCOMPARE(d->tender2(50000, 8, QString(), QString()), 0);
        QCOMPARE(d->getDeviceInfo(102), 1); // driver option 16 is off: the receipt waits for EndDocument
        QCOMPARE(d->getDocInfo(8), 40000);
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->getDeviceInfo(102), 0);
        QCOMPARE(d->getDoubleDeviceInfo(310), 139.0);
        QCOMPARE(d->getDoubleDeviceInfo(301), 39.0);
        QCOMPARE(d->getDoubleDeviceInfo(308), 100.0);
        QCOMPARE(d->getDoubleDeviceInfo(318), 7.5); // discounts: 2.00 (withdrawn) and 5.50
        QCOMPARE(d->getDoubleDeviceInfo(333), 1.0); // one correction of the last operation
        QCOMPARE(d->getDoubleDeviceInfo(331), 2.0); // two voids
        QCOMPARE(d->getDoubleDeviceInfo(335), 1.0);
        QCOMPARE(d->getDoubleDeviceInfo(337), 2.0);
    }

    void autoCloseFollowsDriverOption_data()
    {
        QTest::addColumn<int>("option16");
        QTest::addColumn<int>("openAfterPayment");
        QTest::newRow("off") << 0 << 1;
        QTest::newRow("on") << 1 << 0;
    }
    void autoCloseFollowsDriverOption()
    {
        QFETCH(int, option16);
        QFETCH(int, openAfterPayment);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->setDriverOpt(16, option16), 0);
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 10000, QStringLiteral("Товар"), 0), 0);
        QCOMPARE(d->tender2(4000, 8, QString(), QString()), 0);
        QCOMPARE(d->getDeviceInfo(102), 1); // not paid up yet
        QCOMPARE(d->endDocument(), int(ResultCode::NotFullyPaid));
        QCOMPARE(d->tender2(10000, 8, QString(), QString()), 0);
        QCOMPARE(d->getDeviceInfo(102), openAfterPayment);
        if (openAfterPayment) {
            QCOMPARE(d->getDocInfo(8), 4000); // change
            QCOMPARE(d->endDocument(), 0);
        }
        QCOMPARE(d->getDeviceInfo(102), 0);
        QCOMPARE(d->getDoubleDeviceInfo(310), 100.0);
        QCOMPARE(d->getDoubleDeviceInfo(308), 100.0); // cash net of change
        QVERIFY(tape(f).contains(QStringLiteral("СДАЧА")));
    }

    void paymentCachingHoldsPayments()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->setDriverOpt(16, 1), 0);
        QCOMPARE(d->setStartupOpt(2, 1), 0);
        openDocument(*d, 2); // annulment: without caching it would end when paid up
        QCOMPARE(d->item(1000, 1000, QStringLiteral("Товар"), 0), 0);
        QCOMPARE(d->tender2(1000, 8, QString(), QString()), 0);
        QCOMPARE(d->getDeviceInfo(102), 1);
        QCOMPARE(d->getDocInfo(6), 1000);
        QCOMPARE(d->resetPayInfo(), 0);
        QCOMPARE(d->getDocInfo(6), 0);
        QCOMPARE(d->tender2(1000, 1, QString(), QString()), 0);
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->getDeviceInfo(102), 0);
        QCOMPARE(d->getDoubleDeviceInfo(314), 10.0);
        QCOMPARE(d->getDoubleDeviceInfo(301), -10.0);
    }

    void annulmentEndsWhenPaidWithoutCaching()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 2);
        QCOMPARE(d->item(1000, 1000, QStringLiteral("Товар"), 0), 0);
        QCOMPARE(d->tender2(1500, 8, QString(), QString()), int(ResultCode::Overpaid));
        QCOMPARE(d->tender2(1000, 8, QString(), QString()), int(ResultCode::NoCashInDrawer));
        QCOMPARE(d->cancelDocument(), 0);
        QCOMPARE(d->startDocument(4, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->tender2(5000, 8, QString(), QString()), 0);
        QCOMPARE(d->getDeviceInfo(102), 1); // cash-in ends with EndDocument
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->startDocument(2, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->item(1000, 1000, QStringLiteral("Товар"), 0), 0);
        QCOMPARE(d->tender2(1000, 8, QString(), QString()), 0);
        QCOMPARE(d->getDeviceInfo(102), 0);
        QCOMPARE(d->getDoubleDeviceInfo(308), 40.0);
    }

    void documentKindRules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("purchase");
        QTest::addColumn<int>("text");
        QTest::addColumn<int>("tender");
        QTest::addColumn<int>("fiscalFlag");
        QTest::newRow("sale") << 1 << 0 << int(ResultCode::NotInThisDocument) << 0 << 0 << 1;
        QTest::newRow("annulment") << 2 << 0 << int(ResultCode::NotInThisDocument) << 0
                                   << int(ResultCode::NoCashInDrawer) << 1;
        QTest::newRow("text") << 3 << int(ResultCode::NotInThisDocument) << int(ResultCode::NotInThisDocument)
                              << 0 << int(ResultCode::NotInThisDocument) << 0;
        QTest::newRow("cash-in") << 4 << int(ResultCode::NotInThisDocument)
                                 << int(ResultCode::NotInThisDocument) << 0 << 0 << 0;
        QTest::newRow("cash-out") << 5 << int(ResultCode::NotInThisDocument)
                                  << int(ResultCode::NotInThisDocument) << 0
                                  << int(ResultCode::NoCashInDrawer) << 0;
        QTest::newRow("return") << 6 << int(ResultCode::NotInThisDocument)
                                << int(ResultCode::NotInThisDocument) << 0 << int(ResultCode::NoCashInDrawer)
                                << 1;
        QTest::newRow("text without number")
            << 7 << int(ResultCode::NotInThisDocument) << int(ResultCode::NotInThisDocument) << 0
            << int(ResultCode::NotInThisDocument) << 0;
        QTest::newRow("purchase") << 8 << int(ResultCode::NotInThisDocument) << 0 << 0 << 0 << 1;
        QTest::newRow("purchase return") << 9 << int(ResultCode::NotInThisDocument) << 0 << 0 << 0 << 1;
    }
    void documentKindRules()
    {
        QFETCH(int, kind);
        QFETCH(int, item);
        QFETCH(int, purchase);
        QFETCH(int, text);
        QFETCH(int, tender);
        QFETCH(int, fiscalFlag);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), 0);
        if (kind == 8) { // money for the purchase
            QCOMPARE(d->startDocument(4, 1, QString(), QStringLiteral("К")), 0);
            QCOMPARE(d->tender2(100000, 8, QString(), QString()), 0);
            QCOMPARE(d->endDocument(), 0);
        }
        QCOMPARE(d->startDocument(kind, 1, QStringLiteral("1"), QStringLiteral("К")), 0);
        QCOMPARE(d->startDocument(1, 1, QString(), QStringLiteral("К")), int(ResultCode::DocumentOpen));
        QCOMPARE(d->getDeviceInfo(6), fiscalFlag);
        QCOMPARE(d->getDeviceInfo(7), 1 - fiscalFlag);
        QCOMPARE(d->getDocInfo(14), kind);
        QCOMPARE(d->item(1000, 100, QStringLiteral("Item1"), 0), item);
        QCOMPARE(d->itemPurchase(1000, 100, QStringLiteral("Item1"), 1), purchase);
        QCOMPARE(d->textLine(QStringLiteral("Строка")), text);
        QCOMPARE(d->tender2(100, 8, QString(), QString()), tender);
        if (d->getDeviceInfo(102))
            QCOMPARE(d->cancelDocument(), 0);
        QCOMPARE(d->getDeviceInfo(102), 0);
    }

    void countersAfterZReport()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 12345, QStringLiteral("Товар"), 1), 0);
        QCOMPARE(d->endDocument(), int(ResultCode::NotFullyPaid));
        QCOMPARE(d->tender2(12345, 8, QString(), QString()), 0);
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->getDeviceInfo(24), 1);
        QCOMPARE(d->getDeviceInfo(26), 1);
        QCOMPARE(d->getTextDeviceInfo(23), QStringLiteral("123.45"));
        QCOMPARE(d->getDoubleDeviceInfo(310), 123.45);
        QCOMPARE(d->getDoubleDeviceInfo(341), 1.0);
        QVERIFY(d->getDoubleDeviceInfo(323) > 18.8 && d->getDoubleDeviceInfo(323) < 18.9); // 18% included
        QCOMPARE(d->printReport(1), 0);
        QCOMPARE(d->getDeviceInfo(25), 1);
        QCOMPARE(d->printReport(3), 0);
        QCOMPARE(d->getDeviceInfo(27), 1);
        QCOMPARE(d->getDeviceInfo(24), 2);
        QCOMPARE(d->getDeviceInfo(26), 3);
        QCOMPARE(d->getDoubleDeviceInfo(310), 0.0);
        QCOMPARE(d->getDoubleDeviceInfo(410), 123.45);
        QCOMPARE(d->getDoubleDeviceInfo(309), 1.0);
        QCOMPARE(d->getTextDeviceInfo(23), QStringLiteral("123.45"));
        QCOMPARE(d->printReport(3), int(ResultCode::SessionClosed)); // nothing since the Z report
        QCOMPARE(d->getDeviceInfo(4), 1);                            // the cashier's shift goes on
        QCOMPARE(d->endSession(), 0);
        QVERIFY(tape(f).contains(QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)")));
    }

    void eklzReports()
    {
        SimulatorFixture f;
        auto d = f.open();
        for (int shift = 1; shift <= 2; ++shift) {
            openDocument(*d, 1);
            QCOMPARE(d->item(1000, 1000 * shift, QStringLiteral("Товар"), 0), 0);
            QCOMPARE(d->tender2(1000 * shift, 8, QString(), QString()), 0);
            QCOMPARE(d->endDocument(), 0);
            QCOMPARE(d->printReport(3), 0);
            QCOMPARE(d->endSession(), 0);
            f.clock = f.clock.addDays(1);
        }
        QCOMPARE(d->getTextDeviceInfo(25), QStringLiteral("4")); // two receipts, two Z reports
        QCOMPARE(d->eklzReportByNum(105, 1, 2, 0), 0);
        QStringList lines;
        for (int i = 1; i < 200; ++i) {
            const QString l = d->getTextDeviceInfo(-i);
            if (l.isEmpty())
                break;
            lines << l;
        }
        QVERIFY(lines.size() > 3);
        QVERIFY(lines.join(u'\n').contains(QStringLiteral("СМЕНА 0002")));
        QVERIFY(lines.join(u'\n').contains(QStringLiteral("30.00")));
        QCOMPARE(d->eklzReportByNum(6, 2, 1, 0), int(ResultCode::BadParameter));
        QCOMPARE(d->eklzReportByNum(105, 5, 9, 0), int(ResultCode::EklzNoData));
        QCOMPARE(d->getTextDeviceInfo(-1), QString()); // a failed report leaves no text
        QCOMPARE(d->eklzReportByNum(104, 1, 0, 0), 0);
        QVERIFY(d->getTextDeviceInfo(-1).contains(QStringLiteral("ЭКЛЗ")));
        QCOMPARE(d->eklzReportByDate(109, -1, QDate(2026, 3, 2), QDate(2026, 3, 2)), 0);
        QString text;
        for (int i = 1; !d->getTextDeviceInfo(-i).isEmpty(); ++i)
            text += d->getTextDeviceInfo(-i);
        QVERIFY(text.contains(QStringLiteral("СМЕНА 0001")));
        QVERIFY(!text.contains(QStringLiteral("СМЕНА 0002")));
        QCOMPARE(d->eklzReportByDate(10, -1, QDate(2026, 3, 3), QDate(2026, 3, 1)),
                 int(ResultCode::BadParameter));
        const QString before = tape(f);
        QCOMPARE(d->eklzReportByNum(3, 2, 0, 0), 0);
        QVERIFY(tape(f).size() > before.size());
    }

    void versionGating_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("supported");
        QTest::newRow("v2 text correction") << 2 << 0 << QStringLiteral("AbsoluteCorrectionText") << false;
        QTest::newRow("v3 text correction") << 3 << 0 << QStringLiteral("AbsoluteCorrectionText") << true;
        QTest::newRow("v3 eklz") << 3 << 0 << QStringLiteral("EKLZPrintReportByNum") << false;
        QTest::newRow("v4.3 eklz") << 4 << 3 << QStringLiteral("EKLZPrintReportByNum") << false;
        QTest::newRow("v4.2 eklz") << 4 << 2 << QStringLiteral("EKLZPrintReportByNum") << true;
        QTest::newRow("v4.3 display") << 4 << 3 << QStringLiteral("InitLineDisplay") << true;
        QTest::newRow("v5 display") << 5 << 0 << QStringLiteral("InitLineDisplay") << false;
        QTest::newRow("v5 paper") << 5 << 0 << QStringLiteral("SetPaperType") << false;
        QTest::newRow("v6 paper") << 6 << 1 << QStringLiteral("SetPaperType") << true;
        QTest::newRow("v3.0 bar code") << 3 << 0 << QStringLiteral("ProgramBarCode") << false;
        QTest::newRow("v3.1 bar code") << 3 << 1 << QStringLiteral("ProgramBarCode") << true;
        QTest::newRow("v5 extra string 2") << 5 << 0 << QStringLiteral("AddExtraString2") << false;
        QTest::newRow("v7 extra string 2") << 7 << 0 << QStringLiteral("AddExtraString2") << false;
        QTest::newRow("v3 extra data 2") << 3 << 0 << QStringLiteral("SetExtraDocData2") << false;
        QTest::newRow("v4 extra data 2") << 4 << 0 << QStringLiteral("SetExtraDocData2") << true;
        QTest::newRow("v2 tax chain") << 2 << 0 << QStringLiteral("SetTaxChain") << false;
    }
    void versionGating()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, operation);
        QFETCH(bool, supported);
        SimulatorFixture f;
        auto d = f.open(major, minor);
        QCOMPARE(d->getDeviceInfo(201), major);
        DriverDispatcher dispatcher(*d);
        QVariantList args;
        if (operation == QStringLiteral("AbsoluteCorrectionText"))
            args = {qint32(-100), QStringLiteral("скидка")};
        else if (operation == QStringLiteral("EKLZPrintReportByNum"))
            args = {qint16(101), qint16(0), qint16(0), qint16(0)};
        else if (operation == QStringLiteral("SetPaperType"))
            args = {qint16(1), qint16(0)};
        else if (operation == QStringLiteral("ProgramBarCode"))
            args = {1, 1, 0, 0, 0, 0, 0, 50, QStringLiteral("12345678901")};
        else if (operation == QStringLiteral("AddExtraString2"))
            args = {QStringLiteral("строка"), QString()};
        else if (operation == QStringLiteral("SetExtraDocData2"))
            args = {QString(), QString(), QString(), QString()};
        else if (operation == QStringLiteral("SetTaxChain"))
            args = {qint16(3), QStringLiteral("A0000000000000000000")};
        QVariant result;
        QString error;
        QVERIFY2(dispatcher.invoke(operation, args, &result, &error), qPrintable(error));
        if (supported)
            QVERIFY2(result.toInt() != int(ResultCode::NotSupported),
                     qPrintable(d->errorComment(result.toInt())));
        else
            QCOMPARE(result.toInt(), int(ResultCode::NotSupported));
    }

    void lineDisplayWrites_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        const QString forty(40, QLatin1Char('x'));
        QTest::newRow("text shown") << false << false << QStringLiteral("ИТОГО 12.50") << 0;
        QTest::newRow("two full lines") << false << false << forty << 0;
        QTest::newRow("text too long")
            << false << false << forty + QLatin1Char('x') << int(ResultCode::BadParameter);
        QTest::newRow("text while locked")
            << false << true << QStringLiteral("x") << int(ResultCode::DisplayLocked);
        QTest::newRow("raw data") << true << false << QStringLiteral("\x1b@") << 0;
        QTest::newRow("raw data too long")
            << true << false << forty + QLatin1Char('x') << int(ResultCode::BadParameter);
        QTest::newRow("raw data while locked")
            << true << true << QStringLiteral("x") << int(ResultCode::DisplayLocked);
    }
    void lineDisplayWrites()
    {
        QFETCH(bool, direct);
        QFETCH(bool, locked);
        QFETCH(QString, text);
        QFETCH(int, result);
        SimulatorFixture f;
        auto d = f.open(4, 3); // a model with a customer display
        QCOMPARE(d->initLineDisplay(), 0);
        QCOMPARE(d->setDeviceOpt(41, locked ? 1 : 0), 0);
        QCOMPARE(direct ? d->stringToLineDisplayDirect(text) : d->stringToLineDisplay(text), result);
        QFile shown(f.dir.path() + QStringLiteral("/device/display.txt"));
        QVERIFY(shown.open(QIODevice::ReadOnly));
        const QString display = QString::fromUtf8(shown.readAll());
        if (result == 0 && !direct)
            QCOMPARE(display, text.left(20) + QLatin1Char('\n') + text.mid(20) + QLatin1Char('\n'));
        else if (result != 0)
            QCOMPARE(display, QStringLiteral("\n")); // a refused write leaves the cleared display
    }

    void countersByVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("count");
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
            QCOMPARE(d->getDoubleDeviceInfo(300 + k) == -1.0, k > count);
            QCOMPARE(d->getDoubleDeviceInfo(400 + k) == -1.0, k > count);
        }
    }

    void languages()
    {
        SimulatorFixture f;
        TarvikDevice d(f.settings());
        QCOMPARE(d.languagesCount(), 2);
        QString name, second;
        int id = 0, isDefault = 0;
        QVERIFY(d.language(1, &name, &second, &id, &isDefault));
        QCOMPARE(name, QStringLiteral("Русский"));
        QCOMPARE(isDefault, 1);
        QVERIFY(d.language(2, &name, &second, &id, &isDefault));
        QCOMPARE(isDefault, 0);
        QCOMPARE(d.errorComment(20), QStringLiteral("Превышена продолжительность смены"));
        QCOMPARE(d.setLanguage(id), 0);
        QCOMPARE(d.errorComment(20), QStringLiteral("Shift duration exceeded"));
        QVERIFY(d.language(2, &name, &second, &id, &isDefault));
        QCOMPARE(isDefault, 1);
        QCOMPARE(d.setLanguage(7), int(ResultCode::UnknownLanguage));
        QCOMPARE(d.errorCode2(), int(ResultCode::UnknownLanguage) * 100 + 1);
        QVERIFY(d.errorComment2(d.errorCode2()).startsWith(QStringLiteral("Unknown message language")));
        QCOMPARE(d.errorComment2(0), QStringLiteral("No errors"));
    }

    void persistsAcrossReopening()
    {
        SimulatorFixture f;
        {
            auto d = f.open();
            openDocument(*d, 1);
            QCOMPARE(d->item(1000, 700, QStringLiteral("Чай"), 0), 0);
            QCOMPARE(d->item(3000, 100, QStringLiteral("Сахар"), 0), 0);
            QCOMPARE(d->setOrderHeader(2, QStringLiteral("МАГАЗИН"), 1), int(ResultCode::DocumentOpen));
        } // the program ends with the receipt open
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(d->getDeviceInfo(102), 1);
        QCOMPARE(d->getDeviceInfo(4), 1);
        QCOMPARE(d->getDocInfo(4), 1000);
        QCOMPARE(d->getDocInfo(3), 2);
        // Opening a document of another kind is refused; the same kind continues the open one.
        QCOMPARE(d->startDocument(3, 1, QString(), QStringLiteral("К")), int(ResultCode::DocumentOpen));
        QVERIFY(d->errorComment2(d->errorCode2()).contains(QStringLiteral("прежним сеансом")));
        QCOMPARE(d->startDocument(1, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->getDocInfo(4), 1000);
        QCOMPARE(d->startDocument(1, 1, QString(), QStringLiteral("К")), int(ResultCode::DocumentOpen));
        QCOMPARE(d->voidItem(QStringLiteral("1000"), 100, QStringLiteral("Сахар"), 0), 0);
        QCOMPARE(d->tender2(900, 8, QString(), QString()), 0);
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->setOrderHeader(2, QStringLiteral("МАГАЗИН"), 1), 0);
        QCOMPARE(d->deinitDevice(), 0);
        QCOMPARE(d->initDevice(), 0);
        QCOMPARE(d->getTextDeviceInfo(32), QStringLiteral("МАГАЗИН"));
        QCOMPARE(d->getDeviceInfo(92), 1);
        QCOMPARE(d->getTextDeviceInfo(23), QStringLiteral("9.00"));
    }

    void refusedCommandChangesNothing()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 500, QStringLiteral("Товар"), 0), 0);
        QCOMPARE(d->item(1000, 500, QStringLiteral("Товар"), 9), int(ResultCode::BadParameter));
        QCOMPARE(d->getDocInfo(4), 500);
        QCOMPARE(d->getDocInfo(12), 1);
        QVERIFY(d->errorComment2(d->errorCode2()).contains(QStringLiteral("налоговая группа")));
    }

    void passwordNeverLogged()
    {
        SimulatorFixture f;
        const QString hl = f.dir.path() + QStringLiteral("/hl.log");
        const QString ll = f.dir.path() + QStringLiteral("/ll.log");
        TarvikDevice d(f.settings());
        DriverDispatcher dispatcher(d);
        auto call = [&](const QString &op, QVariantList args) {
            QVariant r;
            QString e;
            QVERIFY2(dispatcher.invoke(op, args, &r, &e), qPrintable(e));
        };
        call(QStringLiteral("SetLogOpt"), {qint16(1), qint16(1)});
        call(QStringLiteral("SetLogFile"), {qint16(1), ll});
        call(QStringLiteral("SetLogFile"), {qint16(2), hl});
        call(QStringLiteral("SetPassword"), {QStringLiteral(TARVIK_DEFAULT_PASSWORD)});
        call(QStringLiteral("InitDevice"), {});
        call(QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), qint32(1)});
        for (const QString &path : {hl, ll}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            QVERIFY(!content.isEmpty());
            QVERIFY(!content.contains(TARVIK_DEFAULT_PASSWORD));
            QVERIFY(!content.contains(QByteArray(TARVIK_DEFAULT_PASSWORD).toHex(' ')));
        }
        QFile file(hl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("StartSession"));
    }

    void logKeptUnderItsSize()
    {
        SimulatorFixture f;
        const QString hl = f.dir.path() + QStringLiteral("/size.log");
        DriverLog log;
        log.setEnabled(true);
        log.setMaxSize(2000);
        log.setCutSize(500);
        QVERIFY(log.setFile(DriverLog::HighLevel, hl));
        for (int i = 0; i < 200; ++i)
            log.write(DriverLog::HighLevel, QStringLiteral("line %1 of the log").arg(i));
        QVERIFY(QFileInfo(hl).size() <= 2000);
        QFile file(hl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("line 199 of the log")));
        QVERIFY(!text.contains(QStringLiteral("line 0 of the log")));
        QVERIFY(text.startsWith(QStringLiteral("20"))); // cut at a whole line
    }

    void dispatchErrors_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << QStringLiteral("Frobnicate") << QVariantList{}
                                 << QStringLiteral("Frobnicate: неизвестная операция");
        QTest::newRow("text for number")
            << QStringLiteral("StartSession") << QVariantList{QStringLiteral("К"), QStringLiteral("x")}
            << QStringLiteral("StartSession: аргумент 2 должен быть числом");
        QTest::newRow("too few") << QStringLiteral("StartSession") << QVariantList{QStringLiteral("К")}
                                 << QStringLiteral("StartSession: ожидается аргументов: 2, передано: 1");
    }
    void dispatchErrors()
    {
        QFETCH(QString, operation);
        QFETCH(QVariantList, args);
        QFETCH(QString, error);
        SimulatorFixture f;
        TarvikDevice d(f.settings());
        DriverDispatcher dispatcher(d);
        QVariant result;
        QString message;
        QVERIFY(!dispatcher.invoke(operation, args, &result, &message));
        QCOMPARE(message, error);
    }

    void coercesAutomationNumbers()
    {
        SimulatorFixture f;
        auto d = f.open();
        DriverDispatcher dispatcher(*d);
        QVariantList args{QStringLiteral("Кассир1"), 1.0};
        QVariant result;
        QString error;
        QVERIFY(dispatcher.invoke(QStringLiteral("StartSession"), args, &result, &error));
        QCOMPARE(result.toInt(), 0);
        QVariantList doc{qint32(1), qint16(1), QStringLiteral("1"), QStringLiteral("К")};
        QVERIFY(dispatcher.invoke(QStringLiteral("StartDocument"), doc, &result, &error));
        QCOMPARE(result.toInt(), 0);
        QVariantList item{qint32(1000), qint32(100), QStringLiteral("Item1"), qint32(0)};
        QVERIFY(dispatcher.invoke(QStringLiteral("Item"), item, &result, &error));
        QVariantList voidArgs{QStringLiteral("1000"), qint32(100), QStringLiteral("Item1"), qint32(0)};
        QVERIFY(dispatcher.invoke(QStringLiteral("VoidItem"), voidArgs, &result, &error));
        QCOMPARE(result.toInt(), 0);
        QVariantList info{qint16(4)};
        QVERIFY(dispatcher.invoke(QStringLiteral("GetDocInfo"), info, &result, &error));
        QCOMPARE(result.toInt(), 0);
    }

    void faultsFromSettings()
    {
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        s.failCommands = {QStringLiteral("PrintReport")};
        auto d = f.open(s);
        QCOMPARE(d->printReport(11), int(ResultCode::InjectedFault));
        QCOMPARE(d->taxChainsReport(), 0);
    }

    void imagesAreCheckedBitmaps()
    {
        SimulatorFixture f;
        auto d = f.open();
        const QString missing = f.dir.path() + QStringLiteral("/none.bmp");
        QCOMPARE(d->loadImage(1, missing), int(ResultCode::FileNotFound));
        const QString bad = f.dir.path() + QStringLiteral("/bad.bmp");
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a bitmap at all, just text");
        }
        QCOMPARE(d->loadImage(1, bad), int(ResultCode::BadImage));
        const QString good = f.dir.path() + QStringLiteral("/good.bmp");
        {
            // 8x2, 1 bit per pixel
            QByteArray bmp;
            auto le32 = [&](quint32 v) {
                for (int i = 0; i < 4; ++i)
                    bmp.append(char((v >> (8 * i)) & 0xff));
            };
            auto le16 = [&](quint16 v) {
                bmp.append(char(v & 0xff));
                bmp.append(char(v >> 8));
            };
            bmp.append("BM");
            le32(62 + 8);
            le32(0);
            le32(62);
            le32(40);
            le32(8);
            le32(2);
            le16(1);
            le16(1);
            le32(0);
            le32(8);
            le32(2835);
            le32(2835);
            le32(2);
            le32(0);
            le32(0);
            le32(0x00ffffff);
            bmp.append(QByteArray(8, char(0xAA)));
            QFile file(good);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bmp);
        }
        QCOMPARE(d->loadImage(1, good), 0);
        QCOMPARE(d->setImage(1), 0);
        QCOMPARE(d->setImage(2), int(ResultCode::NotFound));
        openDocument(*d, 3);
        QVERIFY(tape(f).contains(QStringLiteral("[РИСУНОК 1: 8x2 точек, 1 бит]")));
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->deleteImage(1), 0);
        QCOMPARE(d->deleteImage(1), int(ResultCode::NotFound));
    }

    void taxChains_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("empty") << QStringLiteral("00000000000000000000")
                               << QStringLiteral("00000000000000000000");
        QTest::newRow("digits read as reverse")
            << QStringLiteral("2000000000000000000") + u'0' << QStringLiteral("b0000000000000000000");
        QTest::newRow("nested") << QStringLiteral("A0b0C000000000000000")
                                << QStringLiteral("A0b0C000000000000000");
        QTest::newRow("too short") << QStringLiteral("A000") << QString();
        QTest::newRow("letter twice") << QStringLiteral("Aa000000000000000000") << QString();
        QTest::newRow("inside itself") << QStringLiteral("A000A000000000000000") << QString();
        QTest::newRow("other letter") << QStringLiteral("E0000000000000000000") << QString();
    }
    void taxChains()
    {
        QFETCH(QString, chain);
        QFETCH(QString, canonical);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->setTaxChain(3, chain), canonical.isEmpty() ? int(ResultCode::BadParameter) : 0);
        QCOMPARE(d->getTaxChain(3), canonical.isEmpty() ? QStringLiteral("00000000000000000000") : canonical);
    }

    void taxesOfAReceipt()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->setTaxRate(1, 2000), 0);
        QCOMPARE(d->getTaxRate(1), 2000);
        QCOMPARE(d->setTaxChain(3, QStringLiteral("A0000000000000000000")), 0);
        QCOMPARE(d->setDeviceOpt(7, 1), 0);
        QCOMPARE(d->setTaxRate(1, 1800), int(ResultCode::BadParameter)); // not while chains are on
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 10000, QStringLiteral("Товар"), 3), 0); // direct 20 %: 100.00 + 20.00
        QCOMPARE(d->getDocInfo(4), 12000);
        QCOMPARE(d->item(1000, 12000, QStringLiteral("Товар 2"), 1), 0); // chain 1: 20 % included
        QCOMPARE(d->tender2(24000, 8, QString(), QString()), 0);
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->getDoubleDeviceInfo(323), 40.0);
        QCOMPARE(d->setTaxRate(1, 1800), int(ResultCode::OnlyBetweenSessions));
    }

    void informationTexts()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->getTextDeviceInfo(1042), QStringLiteral("ЗАКАЗ"));
        QCOMPARE(d->setDescriptorText(42, QStringLiteral("НОМЕР ЗАКАЗА")), 0);
        QCOMPARE(d->getTextDeviceInfo(1042), QStringLiteral("НОМЕР ЗАКАЗА"));
        QCOMPARE(d->setDescriptorText(123, QStringLiteral("x")), int(ResultCode::BadParameter));
        QCOMPARE(d->getTextDeviceInfo(1200 + 20), QStringLiteral("Превышена продолжительность смены"));
        QCOMPARE(d->getTextDeviceInfo(1322), QString());
        QCOMPARE(d->getTextDeviceInfo(8), QStringLiteral("НАЛИЧНЫЕ РУБ."));
        QCOMPARE(d->getDeviceInfo(88), 1);
        QCOMPARE(d->getDeviceInfo(81), 0);
        QCOMPARE(d->setPaymentMean(1, QStringLiteral("VISA"), 1, 0, 0, 1), 0);
        QCOMPARE(d->getTextDeviceInfo(1), QStringLiteral("VISA"));
        QCOMPARE(d->getDeviceInfo(81), 1);
        QCOMPARE(d->setOrderHeader(9, QStringLiteral("x"), 0), int(ResultCode::BadParameter));
        QCOMPARE(d->setOrderHeader(3, QString(49, u'x'), 0), int(ResultCode::BadParameter));
        QCOMPARE(d->setOrderHeader(3, QStringLiteral("ул. Ленина, 1"), 1), 0);
        QCOMPARE(d->getTextDeviceInfo(33), QStringLiteral("ул. Ленина, 1"));
        QCOMPARE(d->getDeviceInfo(93), 1);
        QCOMPARE(d->getTextDeviceInfo(20), d->settings().serialNumber);
        QCOMPARE(d->getTextDeviceInfo(24), QStringLiteral("Tarvik 402TK 6.1"));
        QCOMPARE(d->getDeviceInfo(31), 20326); // 02.03.26 from the device clock
        QCOMPARE(d->getDeviceInfo(30), 90000);
        QCOMPARE(d->setDate(QStringLiteral("05"), QStringLiteral("3"), 2026), 0);
        QCOMPARE(d->getDeviceInfo(31), 50326);
        QCOMPARE(d->setTime(QStringLiteral("10"), QStringLiteral("30"), 15), 0);
        QCOMPARE(d->getDeviceInfo(30), 103015);
        QCOMPARE(d->setDate(QStringLiteral("31"), QStringLiteral("02"), 2026), int(ResultCode::BadDateTime));
    }

    void eklzNearFullAndFull()
    {
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        s.eklzCapacity = 10;
        auto d = f.open(s);
        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), 0);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(d->getDeviceInfo(40), i >= 9 ? 1 : 0);
            QCOMPARE(d->startDocument(1, 1, QString(), QStringLiteral("К")), 0);
            QCOMPARE(d->item(1000, 100, QStringLiteral("Товар"), 0), 0);
            QCOMPARE(d->tender2(100, 8, QString(), QString()), 0);
            QCOMPARE(d->endDocument(), 0);
        }
        QCOMPARE(d->getDeviceInfo(41), 1);
        QCOMPARE(d->startDocument(1, 1, QString(), QStringLiteral("К")), int(ResultCode::EklzFull));
        QCOMPARE(d->startDocument(3, 1, QString(), QStringLiteral("К")), 0); // non-fiscal documents go on
        QCOMPARE(d->endDocument(), 0);
    }

    void acceptsEveryOperation()
    {
        const QStringList names = DriverDispatcher::operations();
        for (const char *op : {"InitDevice",
                               "DeinitDevice",
                               "StartSession",
                               "EndSession",
                               "SetClerk",
                               "StartDocument",
                               "SetExtraDocData",
                               "SetExtraDocData2",
                               "EndDocument",
                               "CancelDocument",
                               "OpenDrawer",
                               "PrintDuplicate",
                               "Item",
                               "ItemEx",
                               "ItemTare",
                               "ItemTareEx",
                               "ReturnTare",
                               "ItemPurchase",
                               "VoidItem",
                               "VoidItemEx",
                               "VoidItemTare",
                               "VoidItemTareEx",
                               "VoidReturnTare",
                               "CorrectLastItem",
                               "RepeatItem",
                               "AbsoluteCorrection",
                               "AbsoluteCorrectionText",
                               "PercentCorrection",
                               "PrintResult",
                               "ResetError",
                               "Tender2",
                               "ResetPayInfo",
                               "TextLine",
                               "AddExtraString",
                               "AddExtraString2",
                               "ClearExtraStrings",
                               "ClearExtraStrings2",
                               "PrintReport",
                               "TestPrinter",
                               "TaxChainReport",
                               "TaxChainsReport",
                               "EKLZPrintReportByNum",
                               "EKLZPrintReportByDate",
                               "SetDeviceOpt",
                               "SetDriverOpt",
                               "SetPaperType",
                               "SetDate",
                               "SetTime",
                               "SetOrderHeader",
                               "GetTaxRate",
                               "SetTaxRate",
                               "GetTaxChain",
                               "SetTaxChain",
                               "SetPaymentMean",
                               "SetPrintDocumentMode",
                               "SetDescriptorText",
                               "ProgramBarCode",
                               "ProgramBarCodeDirect",
                               "LoadImage",
                               "LoadImages",
                               "SetImage",
                               "DeleteImage",
                               "InitLineDisplay",
                               "StringToLineDisplay",
                               "StringToLineDisplayDirect",
                               "GetErrorComment",
                               "GetErrorCode2",
                               "GetErrorComment2",
                               "GetDeviceInfo",
                               "GetTextDeviceInfo",
                               "GetDoubleDeviceInfo",
                               "GetDocInfo",
                               "GetDeviceOpt",
                               "GetDriverOpt",
                               "GetLanguagesCount",
                               "GetLanguage",
                               "SetPassword",
                               "SetStartupOpt",
                               "SetLanguage",
                               "SetLogOpt",
                               "SetLogFile"})
            QVERIFY2(names.contains(QString::fromLatin1(op)), op);
    }

    void slipModePacked()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->getDeviceInfo(103), 0);
        QCOMPARE(d->setPrintDocumentMode(2, 1, 0, 5, 2, 3), 0);
        QCOMPARE(d->getDeviceInfo(103), 1050203);
        QCOMPARE(d->setPrintDocumentMode(2, 2, 1, 1, 1, 1), 0);
        QCOMPARE(d->getDeviceInfo(103), 2110101);
        QCOMPARE(d->setPrintDocumentMode(1, 2, 1, 1, 1, 1), 0);
        QCOMPARE(d->getDeviceInfo(103), 0);
        QCOMPARE(d->setPrintDocumentMode(2, 2, 1, 3, 1, 1), int(ResultCode::BadParameter));
        QCOMPARE(d->setPrintDocumentMode(2, 2, 2, 1, 0, 1), 0);
        QCOMPARE(d->startDocument(3, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->textLine(QStringLiteral("на бланке")), 0);
        QCOMPARE(d->endDocument(), 0);
        QVERIFY(
            tape(f).contains(QStringLiteral("[ПОДКЛАДНОЙ ДОКУМЕНТ: КОПИЯ 1 ФИСКАЛЬНАЯ, С ЛЕВОЙ СТОРОНЫ]")));
        QVERIFY(tape(f).contains(QStringLiteral("[ПОДКЛАДНОЙ ДОКУМЕНТ: КОПИЯ 2, С ЛЕВОЙ СТОРОНЫ]")));
    }

    void paperEndInterruptsReceipt()
    {
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        auto d = f.open(s);
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 500, QStringLiteral("Товар"), 0), 0);
        // The paper runs out: a new device object on the same data sees the fault.
        QCOMPARE(d->deinitDevice(), 0);
        s.faultPaperEnd = true;
        auto faulty = f.open(s);
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(faulty->getDeviceInfo(10), 1);
        QCOMPARE(faulty->item(1000, 500, QStringLiteral("Товар"), 0), int(ResultCode::PaperEnd));
        QCOMPARE(faulty->getDeviceInfo(13), 1);
        QCOMPARE(faulty->resetError(), int(ResultCode::PaperEnd));
        QCOMPARE(faulty->deinitDevice(), 0);
        s.faultPaperEnd = false;
        auto fixed = f.open(s);
        QCOMPARE(fixed->item(1000, 500, QStringLiteral("Товар"), 0), int(ResultCode::DocumentInError));
        QCOMPARE(fixed->resetError(), 0);
        QCOMPARE(fixed->getDeviceInfo(102), 0);
        QCOMPARE(fixed->getDoubleDeviceInfo(329), 1.0);
        QCOMPARE(fixed->getDoubleDeviceInfo(330), 5.0);
        QVERIFY(tape(f).contains(QStringLiteral("АВАРИЙНАЯ ОТМЕНА ЧЕКА")));
    }
};

QTEST_GUILESS_MAIN(TestSimulatorDevice)
#include "tst_simulatordevice.moc"
