/*
 * Tests the dlgStatus dialog against the fixture's recording driver. Each test builds a
 * WindowFixture for one device major version, constructs the dialog on its context, optionally
 * sets m_bPrinterOnly, and only then calls show(), because the rows are read on showing and not at
 * construction. The tests compare the tree's top-level rows and their check states with
 * kAllLabels, and compare the driver's recorded calls with strings built by infoCall. They also
 * cover how a failing read stops loading, that the layout does not clip, and that the rows load
 * once.
 */
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "WindowHelpers.h"
#include "dlgStatus.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Expected row texts in the order the v6 and v7 dialogs show them, eighteen in all. Version rows
// take slices of it: the first 14 for v4, the first 15 for v5, and indexes 15 and 16 alone for the
// printer-only v6 case.
const QStringList kAllLabels = {
    u"Приближение конца бумаги"_s,
    u"Фискальный режим"_s,
    u"Приближение заполнения фискальной памяти"_s,
    u"Смена открыта"_s,
    u"Кассир задан"_s,
    u"Фискальная транзакция"_s,
    u"Нефискальная транзакция"_s,
    u"Принтер занят"_s,
    u"Ошибка принтера"_s,
    u"Бумага закончилась"_s,
    u"Фискальная память заполнена"_s,
    u"Ошибка фискальной памяти"_s,
    u"Ошибка в фискальной операции"_s,
    u"Превышение лимита времени смены"_s,
    u"Бизнес-день открыт"_s,
    u"Конец бумаги в подкладном принтере"_s,
    u"Конец бумаги в термо-принтере"_s,
    u"Режим покупки"_s,
};

// Returns column 0 of every top-level item in tree order, so comparing the result with a
// QStringList checks both which rows exist and their order.
QStringList rowLabels(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// findChild returns null when no child has this object name; callers dereference the result
// directly.
QTreeWidget *list(const dlgStatus &dlg)
{
    return dlg.findChild<QTreeWidget *>(u"lvStatus"_s);
}

// Builds the text the driver records for one GetDeviceInfo call with a short argument. For
// example, infoCall(3) gives "GetDeviceInfo(3:short)".
QString infoCall(int n)
{
    return u"GetDeviceInfo(%1:short)"_s.arg(n);
}

} // namespace

class tst_dlgStatus : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all test functions, so every dialog built later sees the Russian default
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Checks what construction alone produces: titles, object names, the single header column and
    // the parent group box.
    void window()
    {
        WindowFixture f(6);
        auto driver = f.driver;
        dlgStatus dlg(f.context);
        QCOMPARE(dlg.windowTitle(), u"Статус устройства"_s);
        QVERIFY(!dlg.m_bPrinterOnly);
        QCOMPARE(list(dlg)->objectName(), u"lvStatus"_s);
        QCOMPARE(list(dlg)->columnCount(), 1);
        QCOMPARE(list(dlg)->headerItem()->text(0), u"Параметр"_s);
        QCOMPARE(dlg.findChild<QPushButton *>(u"CancelButton"_s)->text(), u"Закрыть"_s);
        QCOMPARE(dlg.findChild<QGroupBox *>(u"fraSample1"_s)->objectName(), u"fraSample1"_s);
        QVERIFY(dlg.findChild<QGroupBox *>(u"fraSample1"_s)->isAncestorOf(list(dlg)));
        QVERIFY(dlg.findChild<QLineEdit *>(u"StatusText"_s));
        QVERIFY(driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    // Each row gives the version, the printer-only flag, the labels expected in order, and the
    // described calls in order. Trace: v4 makes 14 info calls and shows 14 rows. v5 adds
    // infoCall(42) and the fifteenth label. v6 and v7 add infoCall(43), infoCall(44) and
    // GetDeviceOpt(46), reaching all 18 labels. Printer-only on v6 keeps only the two calls for 43
    // and 44. Printer-only below 6 reads and shows nothing.
    void rowsByVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("printerOnly");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("calls");

        QStringList first14Calls;
        for (int n = 1; n <= 14; ++n)
            first14Calls << infoCall(n);
        const QStringList first14 = kAllLabels.mid(0, 14);
        // mid(15, 2) skips index 14, the label that goes with infoCall(42), so only the two
        // paper-end labels remain.
        const QStringList paperEnds = kAllLabels.mid(15, 2);
        const QStringList paperEndCalls = {infoCall(43), infoCall(44)};

        QTest::newRow("v4 full") << 4 << false << first14 << first14Calls;
        QTest::newRow("v5 full") << 5 << false << kAllLabels.mid(0, 15)
                                 << (first14Calls + QStringList{infoCall(42)});
        QTest::newRow("v6 full") << 6 << false << kAllLabels
                                 << (first14Calls + QStringList{infoCall(42)} + paperEndCalls +
                                     QStringList{u"GetDeviceOpt(46:short)"_s});
        QTest::newRow("v7 full") << 7 << false << kAllLabels
                                 << (first14Calls + QStringList{infoCall(42)} + paperEndCalls +
                                     QStringList{u"GetDeviceOpt(46:short)"_s});
        QTest::newRow("v6 printer only") << 6 << true << paperEnds << paperEndCalls;
        QTest::newRow("v5 printer only") << 5 << true << QStringList() << QStringList();
        QTest::newRow("v2 printer only") << 2 << true << QStringList() << QStringList();
    }
    // The flag is set between construction and show() because show() does the reading. A
    // successful load leaves the status line empty.
    void rowsByVersion()
    {
        QFETCH(int, major);
        QFETCH(bool, printerOnly);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, calls);

        WindowFixture f(major);
        auto driver = f.driver;
        dlgStatus dlg(f.context);
        dlg.m_bPrinterOnly = printerOnly;
        dlg.show();
        QCOMPARE(rowLabels(list(dlg)), labels);
        QCOMPARE(driver->described(), calls);
        QCOMPARE(WindowFixture::status(&dlg), QString());
        // No result code is read here.
        QVERIFY(!driver->operations().contains(u"GetErrorComment"_s));
    }

    void tickOnlyForExactlyOne_data() { addFlagValueRows(); }
    // Only GetDeviceInfo(4) and GetDeviceOpt(46) answer the row's value, and every other read
    // answers 0. Zero-based row 3 is the fourth label and row 17 is the last, so those two rows
    // are ticked when `on` and all others stay unticked.
    void tickOnlyForExactlyOne()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, on);
        WindowFixture f(6);
        auto driver = f.driver;
        // Row 4 ("Смена открыта") and the purchase-mode option carry the value; the rest stay 0.
        driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), value);
        driver->setResultFor(u"GetDeviceOpt"_s, qint16(46), value);
        dlgStatus dlg(f.context);
        dlg.show();
        QCOMPARE(list(dlg)->topLevelItemCount(), 18);
        for (int row = 0; row < 18; ++row) {
            const bool expected = (row == 3 || row == 17) && on;
            QCOMPARE(list(dlg)->topLevelItem(row)->checkState(0), expected ? Qt::Checked : Qt::Unchecked);
        }
    }

    // On v4, GetDeviceInfo(2) answering 1 ticks zero-based row 1, but the item lacks
    // ItemIsUserCheckable, so the user cannot change the tick.
    void ticksAreNotEditable()
    {
        WindowFixture f(4);
        auto driver = f.driver;
        driver->setResultFor(u"GetDeviceInfo"_s, qint16(2), 1);
        dlgStatus dlg(f.context);
        dlg.show();
        QTreeWidgetItem *item = list(dlg)->topLevelItem(1);
        QVERIFY(!(item->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(item->checkState(0), Qt::Checked);
    }

    // The handler answers 1 for every argument except 5, where it throws. Rows 1 to 4 are added
    // and ticked, the fifth and later rows are never added, and the error text appears after the
    // "Ошибка: " prefix. Five operations means four successes plus the failed one.
    void failureStopsLoading()
    {
        WindowFixture f(6);
        auto driver = f.driver;
        driver->setHandler(u"GetDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            if (args.value(0).toInt() == 5)
                throw DriverError(u"Нет связи с устройством"_s);
            return 1;
        });
        dlgStatus dlg(f.context);
        dlg.show();
        QCOMPARE(rowLabels(list(dlg)), kAllLabels.mid(0, 4));
        for (int row = 0; row < 4; ++row)
            QCOMPARE(list(dlg)->topLevelItem(row)->checkState(0), Qt::Checked);
        QCOMPARE(WindowFixture::status(&dlg), u"Ошибка: Нет связи с устройством"_s);
        QCOMPARE(driver->operations().size(), 5); // nothing is read after the failing row
    }

    // Besides the shared clipping check, the last row must end inside the viewport, and column 0
    // must be at least 32 pixels wider than each label's advance.
    void nothingClipped()
    {
        WindowFixture f(6);
        auto driver = f.driver;
        dlgStatus dlg(f.context);
        dlg.show();
        QCOMPARE(clippedControls(&dlg), QStringList());
        // All 18 rows in view, each label whole beside its check box.
        const QTreeWidget *list = ::list(dlg);
        QVERIFY(list->visualItemRect(list->topLevelItem(17)).bottom() <= list->viewport()->height());
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            QVERIFY2(list->columnWidth(0) >= list->fontMetrics().horizontalAdvance(item->text(0)) + 32,
                     qPrintable(item->text(0)));
        }
        dlg.close();
    }

    // show(), hide() and show() again still give 14 rows and 14 calls, so a second showing neither
    // reads again nor adds rows. Clicking Cancel hides the dialog with the Rejected result.
    void loadsOnceAndCloses()
    {
        WindowFixture f(4);
        auto driver = f.driver;
        dlgStatus dlg(f.context);
        dlg.show();
        dlg.hide();
        dlg.show();
        QCOMPARE(list(dlg)->topLevelItemCount(), 14);
        QCOMPARE(driver->calls().size(), 14);
        QTest::mouseClick(dlg.findChild<QPushButton *>(u"CancelButton"_s), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
};

// QTEST_MAIN supplies main() and runs the private slots in order. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_dlgStatus)
#include "tst_dlgstatus.moc"
