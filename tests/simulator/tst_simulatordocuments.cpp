/*
 * Tests how the simulated registrar handles documents, using the driver object that each
 * SimulatorFixture's open() returns. Each slot builds its own fixture, so no drawer cash, session
 * or option carries over between slots or data rows. The slots start documents, add positions and
 * corrections, take payments and close or cancel, checking every result against ResultCode. They
 * read sums back through information() and search the printed tape for expected lines. Amounts are
 * in kopecks and quantities in thousandths, so a quantity of 1000 is one piece. Data-driven slots
 * pair a _data function that declares columns and rows with a body that fetches them.
 */
#include "DocumentKind.h"
#include "DriverDispatcher.h"
#include "PaperTape.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

// Documents on the simulated registrar: positions and their arithmetic, payments and closing, the
// document kinds, taxes of a receipt, slip copies.
class TestSimulatorDocuments : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all slots and makes Russian the default locale, so a text quantity such as
    // "1,5" is read with the comma as its decimal separator.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Walks one sale receipt through most position operations and checks the running amount after
    // each step. It then pays with a card and cash and checks the shift counters after
    // EndDocument.
    void receiptArithmetic()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        // The amount is quantity × price / 1000 in kopecks: 1500 × 10000 / 1000 = 15000.
        QCOMPARE(d->positions().item(1500, 10000, QStringLiteral("Сыр"), 1), 0); // 150.00
        QCOMPARE(d->positions().item(1000, 2550, QStringLiteral("Хлеб"), 0), 0); // 25.50
        // 15000 for the cheese plus 2550 for the bread.
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 17550);
        QCOMPARE(d->information().getDocInfo(DocInfo::UniqueItems), 2);
        QCOMPARE(d->information().getDocInfo(DocInfo::AllItems), 3); // 1.5 counts as two pieces, plus one
        // The quantity goes in as text: 500 × 10000 / 1000 = 5000 comes off and leaves 1.000 of
        // the cheese.
        QCOMPARE(d->positions().voidItem(QStringLiteral("500"), 10000, QStringLiteral("Сыр"), 1),
                 0); // -50.00
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 12550);
        // One remaining piece of cheese plus one bread.
        QCOMPARE(d->information().getDocInfo(DocInfo::AllItems), 2);
        // 2.000 is more than the 1.000 still registered, so the void is refused and the amount
        // stays 12550.
        QCOMPARE(d->positions().voidItem(QStringLiteral("2000"), 10000, QStringLiteral("Сыр"), 1),
                 int(ResultCode::BadParameter));
        QCOMPARE(d->positions().voidItem(QStringLiteral("полтора"), 10000, QStringLiteral("Сыр"), 1),
                 int(ResultCode::BadParameter));
        // No position has this price and name.
        QCOMPARE(d->positions().voidItem(QStringLiteral("1000"), 999, QStringLiteral("Нет"), 1),
                 int(ResultCode::NotFound));
        // 2000 × 1000 / 1000 = 2000 kopecks, so the amount rises to 14550.
        QCOMPARE(d->positions().item(2000, 1000, QStringLiteral("Вода"), 0), 0); // 20.00
        // Minus 10 % of the 2000-kopeck water is 200 kopecks.
        QCOMPARE(d->positions().percentCorrection(-10), 0);                      // -2.00 on the last position
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 12550 + 2000 - 200);
        QCOMPARE(d->positions().correctLastItem(), 0); // withdraws the discount
        // 12550 + 2000: the discount is gone again.
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 14550);
        QCOMPARE(d->positions().printResult(), 0);
        // Comes after printResult, so the correction applies to the receipt total: 14550 − 550.
        QCOMPARE(d->positions().absoluteCorrection(-550), 0); // on the receipt
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 14000);
        // The test expects this correction to be refused.
        QCOMPARE(d->positions().absoluteCorrection(-20000), int(ResultCode::NothingToCorrect));
        QCOMPARE(d->positions().itemTare(1000, 500, QStringLiteral("Бутылка"), 0), 0);
        // The tare return takes 600 kopecks off: 300 × 2000 / 1000.
        QCOMPARE(d->positions().returnTare(300, 2000), 0);
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 14000 + 500 - 600);
        // The repeat takes another 600: 13900 − 600.
        QCOMPARE(d->positions().repeatItem(), 0); // the tare return again
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 13300);
        QCOMPARE(d->positions().voidReturnTare(300, QStringLiteral("2000")), 0);
        // Voiding one tare return puts its 600 back: 13300 + 600.
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 13900);
        // Payment: card without change refuses an overpayment, cash gives change.
        QCOMPARE(d->payments().tender2(20000, 1, QStringLiteral("4111"), QStringLiteral("77")),
                 int(ResultCode::NoChangeForMean));
        // An exact card payment of 39.00 leaves 100.00 owed.
        QCOMPARE(d->payments().tender2(3900, 1, QStringLiteral("4111"), QStringLiteral("77")), 0);
        // Once any payment is taken, adding a position is refused.
        QCOMPARE(d->positions().item(1000, 1, QStringLiteral("x"), 0), int(ResultCode::PaymentStarted));
        QCOMPARE(d->information().getDocInfo(DocInfo::Tenders), 1);
        QCOMPARE(d->information().getDocInfo(DocInfo::TenderAmount), 3900);
        // 500.00 in cash against 100.00 owed leaves 400.00 of change.
        QCOMPARE(d->payments().tender2(50000, 8, QString(), QString()), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen),
                 1); // driver option 16 is off: the receipt waits for EndDocument
        // 50000 − 10000 = 40000 kopecks of change.
        QCOMPARE(d->information().getDocInfo(DocInfo::Change), 40000);
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
        // Reads 139.00, the 13900 kopecks the receipt closed at.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 10), 139.0);
        // Reads 39.00, the card's part.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 1), 39.0);
        // Reads 500.00 in cash minus 400.00 of change.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 8), 100.0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 18),
                 7.5); // discounts: 2.00 (withdrawn) and 5.50
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 33),
                 1.0); // one correction of the last operation
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 31), 2.0); // two voids
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 35), 1.0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 37), 2.0);
    }

    // A quantity given as text is read as the windows read a quantity field for Item: the regional
    // number rules (or a full stop), rounded to whole thousandths with halves to the even neighbour.
    void voidQuantityAsText_data()
    {
        // The column is a QVariant so that both strings and a double reach the driver.
        QTest::addColumn<QVariant>("quantity"); // as VoidItem gets it
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("left"); // thousandths of the position of 2 left afterwards
        // 1.5 thousandths rounds to the even 2, so the whole position is voided.
        QTest::newRow("1,5 is 2") << QVariant(QStringLiteral("1,5")) << 0 << 0;
        QTest::newRow("1.5 is 2") << QVariant(QStringLiteral("1.5")) << 0 << 0;
        QTest::newRow("blanks around") << QVariant(QStringLiteral(" 1,5 ")) << 0 << 0;
        // 2.5 also rounds to the even 2.
        QTest::newRow("2,5 is 2") << QVariant(QStringLiteral("2,5")) << 0 << 0;
        // 0.5 rounds to 0, and a zero quantity is refused, so both thousandths stay.
        QTest::newRow("0,5 is 0") << QVariant(QStringLiteral("0,5")) << int(ResultCode::BadParameter) << 2;
        QTest::newRow("1,4 is 1") << QVariant(QStringLiteral("1,4")) << 0 << 1;
        QTest::newRow("whole") << QVariant(QStringLiteral("1")) << 0 << 1;
        // A double goes through the same rounding as text.
        QTest::newRow("a double") << QVariant(1.5) << 0 << 0;
        // 2.6 rounds to 3, which is more than the 2 registered.
        QTest::newRow("more than registered")
            << QVariant(QStringLiteral("2,6")) << int(ResultCode::BadParameter) << 2;
        QTest::newRow("negative") << QVariant(QStringLiteral("-1")) << int(ResultCode::BadParameter) << 2;
        QTest::newRow("not a number")
            << QVariant(QStringLiteral("1,5x")) << int(ResultCode::BadParameter) << 2;
        QTest::newRow("two separators")
            << QVariant(QStringLiteral("1,5.0")) << int(ResultCode::BadParameter) << 2;
        // An empty string is refused like any other unreadable text.
        QTest::newRow("empty") << QVariant(QString()) << int(ResultCode::BadParameter) << 2;
    }
    // Sends VoidItem through DriverDispatcher by name, so the QVariant reaches the driver in its
    // original form. Direct calls then check what is left.
    void voidQuantityAsText()
    {
        QFETCH(QVariant, quantity);
        QFETCH(int, result);
        QFETCH(int, left);
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 2); // an annulment, as its window sends it
        QCOMPARE(d->positions().item(2, 100000, QStringLiteral("Item1"), 0),
                 0); // 2 thousandths at 1000.00: 2.00
        // invoke reports in its return value and error text whether the call could be made; the
        // driver's result code comes back in r.
        DriverDispatcher dispatcher(*d);
        QVariantList args{quantity, qint32(100000), QStringLiteral("Item1"), qint32(0)};
        QVariant r;
        QString error;
        QVERIFY2(dispatcher.invoke(QStringLiteral("VoidItem"), args, &r, &error), qPrintable(error));
        QCOMPARE(r.toInt(), result);
        // Each thousandth at 1000.00 is 100 kopecks, so 1 left means an amount of 100.
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), left * 100);
        // With nothing left the position no longer exists, hence NotFound; otherwise 3 is more
        // than the 1 or 2 still there.
        QCOMPARE(d->positions().voidItem(QStringLiteral("3"), 100000, QStringLiteral("Item1"), 0),
                 int(left > 0 ? ResultCode::BadParameter : ResultCode::NotFound)); // never more than is left
        // Voids exactly what remains, so every row ends with an amount of 0.
        if (left > 0)
            QCOMPARE(d->positions().voidItem(QString::number(left), 100000, QStringLiteral("Item1"), 0), 0);
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 0);
    }

    // Driver option 16 decides whether a fully paid receipt closes by itself: open stays 1 when
    // the option is 0, and becomes 0 when it is 1.
    void autoCloseFollowsDriverOption_data()
    {
        QTest::addColumn<int>("option16");
        QTest::addColumn<int>("openAfterPayment");
        QTest::newRow("off") << 0 << 1;
        QTest::newRow("on") << 1 << 0;
    }
    // Pays a 100.00 receipt in two cash steps that overpay by 40.00. It checks when the receipt
    // closes and that change is printed either way.
    void autoCloseFollowsDriverOption()
    {
        QFETCH(int, option16);
        QFETCH(int, openAfterPayment);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->driver().setDriverOpt(16, option16), 0);
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 10000, QStringLiteral("Товар"), 0), 0);
        // 40.00 against 100.00 owed.
        QCOMPARE(d->payments().tender2(4000, 8, QString(), QString()), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 1); // not paid up yet
        // EndDocument is refused while 60.00 is still owed.
        QCOMPARE(d->documents().endDocument(), int(ResultCode::NotFullyPaid));
        // Brings the total to 140.00, 40.00 over.
        QCOMPARE(d->payments().tender2(10000, 8, QString(), QString()), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), openAfterPayment);
        if (openAfterPayment) {
            // 14000 − 10000 = 4000.
            QCOMPARE(d->information().getDocInfo(DocInfo::Change), 4000); // change
            QCOMPARE(d->documents().endDocument(), 0);
        }
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
        // Reads 100.00, the receipt's amount, in both rows.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 10), 100.0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 8),
                 100.0); // cash net of change
        // The change line is printed whether the receipt closed itself or was ended.
        QVERIFY(tape(f).contains(QStringLiteral("СДАЧА")));
    }

    // Startup option 2 keeps a paid-up annulment open even with option 16 on. Tenders can then be
    // reset and paid again before EndDocument.
    void paymentCachingHoldsPayments()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->driver().setDriverOpt(16, 1), 0);
        QCOMPARE(d->driver().setStartupOpt(2, 1), 0);
        openDocument(*d, 2); // annulment: without caching it would end when paid up
        QCOMPARE(d->positions().item(1000, 1000, QStringLiteral("Товар"), 0), 0);
        // This cash tender is accepted even though nothing was cashed in. The same tender in
        // annulmentEndsWhenPaidWithoutCaching is refused with NoCashInDrawer.
        QCOMPARE(d->payments().tender2(1000, 8, QString(), QString()), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 1);
        QCOMPARE(d->information().getDocInfo(DocInfo::TenderAmount), 1000);
        // Drops the tenders taken so far, so the annulment can be paid with a different mean.
        QCOMPARE(d->payments().resetPayInfo(), 0);
        QCOMPARE(d->information().getDocInfo(DocInfo::TenderAmount), 0);
        // Mean 1 now pays the full 10.00 instead of the dropped cash.
        QCOMPARE(d->payments().tender2(1000, 1, QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 14), 10.0);
        // The counter that held the card's 39.00 in receiptArithmetic goes negative here, by the
        // annulment's 10.00.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 1), -10.0);
    }

    // An annulment pays money out of the drawer. It refuses to pay more than its amount and more
    // than the drawer holds. Once cash is in, it closes on full payment without EndDocument, even
    // with option 16 at its default.
    void annulmentEndsWhenPaidWithoutCaching()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 2);
        QCOMPARE(d->positions().item(1000, 1000, QStringLiteral("Товар"), 0), 0);
        // 15.00 is more than the annulment's 10.00.
        QCOMPARE(d->payments().tender2(1500, 8, QString(), QString()), int(ResultCode::Overpaid));
        // Nothing has been cashed in, so the 10.00 cannot be paid out.
        QCOMPARE(d->payments().tender2(1000, 8, QString(), QString()), int(ResultCode::NoCashInDrawer));
        // Cancels the failed annulment so the next document can start.
        QCOMPARE(d->documents().cancelDocument(), 0);
        QCOMPARE(d->documents().startDocument(4, 1, QString(), QStringLiteral("К")), 0);
        // Cashes in 50.00.
        QCOMPARE(d->payments().tender2(5000, 8, QString(), QString()), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen),
                 1); // cash-in ends with EndDocument
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->documents().startDocument(2, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->positions().item(1000, 1000, QStringLiteral("Товар"), 0), 0);
        // This time the payment succeeds and closes the annulment by itself, as the next check
        // shows.
        QCOMPARE(d->payments().tender2(1000, 8, QString(), QString()), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
        // 50.00 cashed in minus the 10.00 annulled.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 8), 40.0);
    }

    // The drawer pays out only the cash it holds, however the money came and went before: a document
    // that pays out beyond it is refused with "not enough cash", and the drawer never shows less than
    // nothing.
    void drawerPaysOutOnlyWhatItHolds_data()
    {
        // Each row is a document kind that takes cash out of the drawer.
        QTest::addColumn<int>("kind");
        QTest::newRow("cash-out") << 5;
        QTest::newRow("return payment") << 6;
        QTest::newRow("purchase") << 8;
        QTest::newRow("annulment") << 2;
    }
    // Checks that each kind from the data rows can pay out only what the drawer holds.
    void drawerPaysOutOnlyWhatItHolds()
    {
        QFETCH(int, kind);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        // Starts a document of docKind, adds one position of the given kopecks if the kind has
        // positions, and pays it exactly in cash. Returns 0 on success, -1 if the document can't
        // start, or the refusing result code.
        const auto pay = [&](int docKind, qint64 kopecks) {
            if (d->documents().startDocument(docKind, 1, QString(), QStringLiteral("К")) != 0)
                return -1;
            if (DocumentKind::hasPositions(docKind)) {
                // Kinds 8 and above take positions through itemPurchase; documentKindRules shows
                // item refused there.
                const int added = docKind >= 8
                                      ? d->positions().itemPurchase(1000, kopecks, QStringLiteral("Товар"), 1)
                                      : d->positions().item(1000, kopecks, QStringLiteral("Товар"), 0);
                if (added != 0)
                    return added;
            }
            // Pays exactly the position amount in cash, so no change arises.
            const int paid = d->payments().tender2(double(kopecks), 8, QString(), QString());
            if (paid != 0) {
                // A refused payment cancels the document, so the next call can start a new one.
                d->documents().cancelDocument();
                return paid;
            }
            // Some kinds close by themselves once paid; only those still open need EndDocument.
            return d->information().getDeviceInfo(DeviceInfo::DocumentOpen) ? d->documents().endDocument()
                                                                            : 0;
        };
        // Cashes in 1.00 for the drawer.
        QCOMPARE(pay(4, 100), 0);   // cash-in 1.00
        QCOMPARE(pay(kind, 50), 0); // 0.50 out
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 8), 0.5);
        QCOMPARE(pay(kind, 100), int(ResultCode::NoCashInDrawer)); // 1.00 out of 0.50
        // The refused document left the drawer at 0.50.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 8), 0.5);
        QCOMPARE(pay(kind, 50), 0); // all of it
        // The drawer is empty, so even one kopeck is refused.
        QCOMPARE(pay(kind, 1), int(ResultCode::NoCashInDrawer));
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 8), 0.0);
        QCOMPARE(d->reports().printReport(1), 0); // the X report
        QVERIFY2(tape(f).contains(
                     PaperTape::twoColumns(QStringLiteral("НАЛИЧНЫХ В КАССЕ"), QStringLiteral("0.00"))),
                 qPrintable(tape(f)));
        // A purchase return brings money back into the drawer.
        QCOMPARE(pay(9, 300), 0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 8), 3.0);
    }

    // With option 15 the drawer must hold the change a payment leaves: a mean with the change flag that
    // is not cash takes all of it from the drawer, cash gives back part of what it brought. Without the
    // option the change is given whatever the drawer holds. A refused payment changes nothing.
    void changeNeedsTheDrawerWithOption15_data()
    {
        QTest::addColumn<int>("option15");
        QTest::addColumn<int>("drawer"); // kopecks cashed in before the receipt
        QTest::addColumn<int>("mean");   // 2: a card with the change flag, 8: cash
        QTest::addColumn<int>("paid");   // for a receipt of 50.00
        QTest::addColumn<int>("result");
        // The code that every refused row expects.
        const int refused = int(ResultCode::NoCashInDrawer);
        // Without option 15, a 20.00 change from an empty drawer is given anyway.
        QTest::newRow("off: card, empty drawer") << 0 << 0 << 2 << 7000 << 0;
        QTest::newRow("on: card, empty drawer") << 1 << 0 << 2 << 7000 << refused;
        // 19.99 in the drawer cannot cover 20.00 of change.
        QTest::newRow("on: card, drawer a kopeck short") << 1 << 1999 << 2 << 7000 << refused;
        QTest::newRow("on: card, drawer holds the change") << 1 << 2000 << 2 << 7000 << 0;
        // An exact payment leaves no change, so an empty drawer is enough.
        QTest::newRow("on: card, no change") << 1 << 0 << 2 << 5000 << 0;
        // The cash brings 70.00 and gives back 20.00 of it, so the drawer needs nothing
        // beforehand.
        QTest::newRow("on: cash gives back its own") << 1 << 0 << 8 << 7000 << 0;
    }
    // Sets option 15, optionally stocks the drawer, and pays a 50.00 receipt with the row's mean
    // and amount. It checks the result and what the receipt recorded.
    void changeNeedsTheDrawerWithOption15()
    {
        QFETCH(int, option15);
        QFETCH(int, drawer);
        QFETCH(int, mean);
        QFETCH(int, paid);
        QFETCH(int, result);
        SimulatorFixture f;
        auto d = f.open();
        // Sets up mean 2 as the card that gives change, per the mean column's comment.
        QCOMPARE(d->configuration().setPaymentMean(2, QStringLiteral("КАРТА"), 1, 0, 0, 1), 0);
        QCOMPARE(d->configuration().setDeviceOpt(15, option15), 0);
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        // Cashes in only for rows that ask for a stocked drawer.
        if (drawer > 0) {
            QCOMPARE(d->documents().startDocument(4, 1, QString(), QStringLiteral("К")), 0);
            QCOMPARE(d->payments().tender2(drawer, 8, QString(), QString()), 0);
            QCOMPARE(d->documents().endDocument(), 0);
        }
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->positions().item(1000, 5000, QStringLiteral("Товар"), 0), 0);
        QCOMPARE(d->payments().tender2(paid, mean, QStringLiteral("4111"), QString()), result);
        // A refused payment leaves no tender and no change.
        QCOMPARE(d->information().getDocInfo(DocInfo::TenderAmount), result == 0 ? paid : 0);
        QCOMPARE(d->information().getDocInfo(DocInfo::Change), result == 0 ? paid - 5000 : 0); // the change
        // Stays open in every row: refused rows still owe money, and accepted ones wait for
        // EndDocument since option 16 is off.
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 1);
    }

    // The change leaves the drawer: a cash payment that overpaid counts what it kept; a card that gives
    // change counts all it took and the change is paid from the cash, so the drawer holds what the cash
    // brought net. A cash-out of one kopeck more than that is refused, of exactly that accepted.
    void changeIsTakenFromTheDrawer_data()
    {
        // Pairs are read two at a time; any odd trailing value is ignored.
        QTest::addColumn<QList<int>>("payments"); // mean, kopecks, mean, kopecks… for a receipt of 50.00
        QTest::addColumn<int>("card");            // mean 1's count for the shift
        QTest::addColumn<int>("changeCard");      // mean 2's: a card that gives change (in cash)
        QTest::addColumn<int>("drawer");          // after 10.00 cashed in
        QTest::newRow("cash, exact") << QList<int>{8, 5000} << 0 << 0 << 6000;
        // 80.00 in cash gives 30.00 back, so the drawer gains 50.00: 1000 + 5000.
        QTest::newRow("cash with change") << QList<int>{8, 8000} << 0 << 0 << 6000;
        QTest::newRow("cash, then cash with change") << QList<int>{8, 2000, 8, 6000} << 0 << 0 << 6000;
        // Cash covers the remaining 20.00 and gives 30.00 back: 1000 + 2000 = 3000.
        QTest::newRow("card, then cash with change") << QList<int>{1, 3000, 8, 5000} << 3000 << 0 << 3000;
        QTest::newRow("cash, then card exact") << QList<int>{8, 2000, 1, 3000} << 3000 << 0 << 3000;
        // The card takes 55.00 and the 5.00 change comes from the 10.00 cashed in: 1000 − 500.
        QTest::newRow("card with change") << QList<int>{2, 5500} << 0 << 5500 << 500;
        // 1000 + 2000 of cash − 500 of change paid for the card = 2500.
        QTest::newRow("cash, then card with change") << QList<int>{8, 2000, 2, 3500} << 0 << 3500 << 2500;
    }
    // Cashes in 10.00, pays a 50.00 receipt with the row's payments and checks the counters and
    // the X report line. It then tries a cash-out one kopeck over the drawer and one exactly at
    // it.
    void changeIsTakenFromTheDrawer()
    {
        QFETCH(QList<int>, payments);
        QFETCH(int, card);
        QFETCH(int, changeCard);
        QFETCH(int, drawer);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->configuration().setPaymentMean(2, QStringLiteral("КАРТА"), 1, 0, 0, 1), 0);
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        QCOMPARE(d->documents().startDocument(4, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->payments().tender2(1000, 8, QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->positions().item(1000, 5000, QStringLiteral("Товар"), 0), 0);
        // Each pair is a mean followed by an amount, and each must be accepted.
        for (qsizetype i = 0; i + 1 < payments.size(); i += 2)
            QCOMPARE(d->payments().tender2(payments[i + 1], payments[i], QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 1), card / 100.0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 2), changeCard / 100.0);
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 8), drawer / 100.0);
        // Reads 50.00, the receipt's amount, in every row.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 10), 50.0);
        QCOMPARE(d->reports().printReport(1), 0); // the X report
        QVERIFY2(tape(f).contains(
                     PaperTape::twoColumns(QStringLiteral("НАЛИЧНЫХ В КАССЕ"), PaperTape::money(drawer))),
                 qPrintable(tape(f)));
        QCOMPARE(d->documents().startDocument(5, 1, QString(), QStringLiteral("К")), 0);
        // One kopeck more than the drawer holds is refused. The cash-out stays open and then takes
        // the exact amount.
        QCOMPARE(d->payments().tender2(drawer + 1, 8, QString(), QString()), int(ResultCode::NoCashInDrawer));
        QCOMPARE(d->payments().tender2(drawer, 8, QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
    }

    // Option 23 rounds a position's amount (thousandths times kopecks) to whole kopecks: 0 down, 1 half
    // up, 2 up. The rows sit on either side of each boundary.
    void positionRoundingOption23_data()
    {
        // 0 rounds down, 1 rounds half up, 2 rounds up.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("quantity");                         // thousandths
        QTest::addColumn<int>("price");                            // kopecks
        QTest::addColumn<int>("amount");                           // kopecks
        // 1001 × 500 / 1000 = 500.5 kopecks, which rounds down to 500.
        QTest::newRow("down: 500.499") << 0 << 1001 << 500 << 500; // 500500 thousandths of a kopeck
        QTest::newRow("down: 501.501") << 0 << 1001 << 501 << 501;
        QTest::newRow("half up: 499.499") << 1 << 1001 << 499 << 499;
        // The same 500.5, rounded half up to 501.
        QTest::newRow("half up: 500.5 exactly") << 1 << 1001 << 500 << 501;
        QTest::newRow("half up: 0.5 exactly") << 1 << 1 << 500 << 1;
        // 1 × 499 / 1000 = 0.499, below half, so 0.
        QTest::newRow("half up: 0.499") << 1 << 1 << 499 << 0;
        // 501.501 is above half, so 502.
        QTest::newRow("half up: 501.501") << 1 << 1001 << 501 << 502;
        // 1.001 rounds up to 2.
        QTest::newRow("up: 1.001") << 2 << 1001 << 1 << 2;
        // 7.000 is already whole and stays 7.
        QTest::newRow("up: whole") << 2 << 1000 << 7 << 7;
    }
    void positionRoundingOption23()
    {
        QFETCH(int, mode);
        QFETCH(int, quantity);
        QFETCH(int, price);
        QFETCH(int, amount);
        SimulatorFixture f;
        auto d = f.open();
        // The option is set before the document opens, so the position is rounded by it.
        QCOMPARE(d->configuration().setDeviceOpt(23, mode), 0);
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(quantity, price, QStringLiteral("Товар"), 0), 0);
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), amount);
    }

    // Expected result codes per document kind: item, itemPurchase, textLine, and a cash tender of
    // 1.00. The last column is the value of device info 6, with device info 7 expected to be its
    // opposite.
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
        // Takes no positions, and its payment is refused for the empty drawer.
        QTest::newRow("return") << 6 << int(ResultCode::NotInThisDocument)
                                << int(ResultCode::NotInThisDocument) << 0 << int(ResultCode::NoCashInDrawer)
                                << 1;
        QTest::newRow("text without number")
            << 7 << int(ResultCode::NotInThisDocument) << int(ResultCode::NotInThisDocument) << 0
            << int(ResultCode::NotInThisDocument) << 0;
        // Purchases accept itemPurchase but not item.
        QTest::newRow("purchase") << 8 << int(ResultCode::NotInThisDocument) << 0 << 0 << 0 << 1;
        QTest::newRow("purchase return") << 9 << int(ResultCode::NotInThisDocument) << 0 << 0 << 0 << 1;
    }
    // Starts a document of the row's kind and tries each operation on it in turn. It then cancels
    // the document if it is still open, so every row ends with no document.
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
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        // A purchase pays cash out, so 1000.00 is cashed in first; a purchase return brings money
        // in and needs none.
        if (kind == 8) { // money for the purchase
            QCOMPARE(d->documents().startDocument(4, 1, QString(), QStringLiteral("К")), 0);
            QCOMPARE(d->payments().tender2(100000, 8, QString(), QString()), 0);
            QCOMPARE(d->documents().endDocument(), 0);
        }
        QCOMPARE(d->documents().startDocument(kind, 1, QStringLiteral("1"), QStringLiteral("К")), 0);
        // A second document cannot start while one is open.
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("К")),
                 int(ResultCode::DocumentOpen));
        // Device info 6 matches the row's flag, and device info 7 is expected to be its opposite.
        QCOMPARE(d->information().getDeviceInfo(6), fiscalFlag);
        QCOMPARE(d->information().getDeviceInfo(7), 1 - fiscalFlag);
        QCOMPARE(d->information().getDocInfo(DocInfo::DocumentType), kind);
        QCOMPARE(d->positions().item(1000, 100, QStringLiteral("Item1"), 0), item);
        QCOMPARE(d->positions().itemPurchase(1000, 100, QStringLiteral("Item1"), 1), purchase);
        QCOMPARE(d->textLines().textLine(QStringLiteral("Строка")), text);
        QCOMPARE(d->payments().tender2(100, 8, QString(), QString()), tender);
        // Some kinds close on full payment, and cancelling a closed document would fail.
        if (d->information().getDeviceInfo(DeviceInfo::DocumentOpen))
            QCOMPARE(d->documents().cancelDocument(), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
    }

    // Sets tax rate 1 and a tax chain, turns device option 7 on and checks that the rate is then
    // locked. It sells one position with tax added and one with tax included, and checks the
    // shift's tax counter.
    void taxesOfAReceipt()
    {
        SimulatorFixture f;
        auto d = f.open();
        // 2000 stands for 20 %, as the item comment below shows.
        QCOMPARE(d->configuration().setTaxRate(1, 2000), 0);
        QCOMPARE(d->configuration().getTaxRate(1), 2000);
        QCOMPARE(d->configuration().setTaxChain(3, QStringLiteral("A0000000000000000000")), 0);
        // Once device option 7 is set, the rate can no longer be changed.
        QCOMPARE(d->configuration().setDeviceOpt(7, 1), 0);
        QCOMPARE(d->configuration().setTaxRate(1, 1800),
                 int(ResultCode::BadParameter)); // not while chains are on
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 10000, QStringLiteral("Товар"), 3),
                 0); // direct 20 %: 100.00 + 20.00
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 12000);
        // Adds no tax on top, so the receipt reaches 240.00.
        QCOMPARE(d->positions().item(1000, 12000, QStringLiteral("Товар 2"), 1), 0); // chain 1: 20 % included
        QCOMPARE(d->payments().tender2(24000, 8, QString(), QString()), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        // 20.00 added on the first position plus 20.00 included in the 120.00 of the second (12000
        // × 20 / 120).
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 23), 40.0);
        // After the receipt, the rate change gets a different refusal code than before it.
        QCOMPARE(d->configuration().setTaxRate(1, 1800), int(ResultCode::OnlyBetweenSessions));
    }

    // Checks how the six arguments of setPrintDocumentMode read back as a single packed number,
    // then prints a text document in slip mode.
    void slipModePacked()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::PrintDocumentMode), 0);
        QCOMPARE(d->configuration().setPrintDocumentMode(2, 1, 0, 5, 2, 3), 0);
        // Both expected values fit b×1000000 + c×100000 + d×10000 + e×100 + f for arguments (a, b,
        // c, d, e, f): 1000000 + 0 + 50000 + 200 + 3 = 1050203.
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::PrintDocumentMode), 1050203);
        QCOMPARE(d->configuration().setPrintDocumentMode(2, 2, 1, 1, 1, 1), 0);
        // 2000000 + 100000 + 10000 + 100 + 1 = 2110101.
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::PrintDocumentMode), 2110101);
        QCOMPARE(d->configuration().setPrintDocumentMode(1, 2, 1, 1, 1, 1), 0);
        // With 1 as the first argument the mode reads back as 0.
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::PrintDocumentMode), 0);
        // Refused, although a fourth argument of 5 was accepted with a different third argument.
        QCOMPARE(d->configuration().setPrintDocumentMode(2, 2, 1, 3, 1, 1), int(ResultCode::BadParameter));
        QCOMPARE(d->configuration().setPrintDocumentMode(2, 2, 2, 1, 0, 1), 0);
        // Prints a text document under the mode just set.
        QCOMPARE(d->documents().startDocument(3, 1, QString(), QStringLiteral("К")), 0);
        QCOMPARE(d->textLines().textLine(QStringLiteral("на бланке")), 0);
        QCOMPARE(d->documents().endDocument(), 0);
        // The tape carries a marker line for each slip copy printed.
        QVERIFY(
            tape(f).contains(QStringLiteral("[ПОДКЛАДНОЙ ДОКУМЕНТ: КОПИЯ 1 ФИСКАЛЬНАЯ, С ЛЕВОЙ СТОРОНЫ]")));
        QVERIFY(tape(f).contains(QStringLiteral("[ПОДКЛАДНОЙ ДОКУМЕНТ: КОПИЯ 2, С ЛЕВОЙ СТОРОНЫ]")));
    }
};

// Runs all slots without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSimulatorDocuments)
#include "tst_simulatordocuments.moc"
