#include "RecordingDriver.h"
#include "WindowChecks.h"
#include "dlgStatus.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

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

QStringList rowLabels(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

QString infoCall(int n)
{
    return u"GetDeviceInfo(%1:short)"_s.arg(n);
}

} // namespace

class tst_dlgStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void window()
    {
        auto driver = std::make_shared<RecordingDriver>();
        dlgStatus dlg(driver, 6);
        QCOMPARE(dlg.windowTitle(), u"Статус устройства"_s);
        QVERIFY(!dlg.m_bPrinterOnly);
        QCOMPARE(dlg.lvStatus->objectName(), u"lvStatus"_s);
        QCOMPARE(dlg.lvStatus->columnCount(), 1);
        QCOMPARE(dlg.lvStatus->headerItem()->text(0), u"Параметр"_s);
        QCOMPARE(dlg.CancelButton->text(), u"Закрыть"_s);
        QCOMPARE(dlg.fraSample1->objectName(), u"fraSample1"_s);
        QVERIFY(dlg.fraSample1->isAncestorOf(dlg.lvStatus));
        QVERIFY(dlg.findChild<QLineEdit *>(u"StatusText"_s));
        QVERIFY(driver->calls().isEmpty()); // nothing is read before the window is shown
    }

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
    void rowsByVersion()
    {
        QFETCH(int, major);
        QFETCH(bool, printerOnly);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, calls);

        auto driver = std::make_shared<RecordingDriver>();
        dlgStatus dlg(driver, major);
        dlg.m_bPrinterOnly = printerOnly;
        dlg.show();
        QCOMPARE(rowLabels(dlg.lvStatus), labels);
        QCOMPARE(driver->described(), calls);
        QCOMPARE(dlg.StatusText->text(), QString());
        // No result code is read here.
        QVERIFY(!driver->operations().contains(u"GetErrorComment"_s));
    }

    void tickOnlyForExactlyOne_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("1 as short") << QVariant::fromValue(qint16(1)) << true;
        QTest::newRow("0") << QVariant(0) << false;
        QTest::newRow("2") << QVariant(2) << false;
        QTest::newRow("-1") << QVariant(-1) << false;
    }
    void tickOnlyForExactlyOne()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, ticked);
        auto driver = std::make_shared<RecordingDriver>();
        // Row 4 ("Смена открыта") and the purchase-mode option carry the value; the rest stay 0.
        driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), value);
        driver->setResultFor(u"GetDeviceOpt"_s, qint16(46), value);
        dlgStatus dlg(driver, 6);
        dlg.show();
        QCOMPARE(dlg.lvStatus->topLevelItemCount(), 18);
        for (int row = 0; row < 18; ++row) {
            const bool expected = (row == 3 || row == 17) && ticked;
            QCOMPARE(dlg.lvStatus->topLevelItem(row)->checkState(0), expected ? Qt::Checked : Qt::Unchecked);
        }
    }

    void ticksAreNotEditable()
    {
        auto driver = std::make_shared<RecordingDriver>();
        driver->setResultFor(u"GetDeviceInfo"_s, qint16(2), 1);
        dlgStatus dlg(driver, 4);
        dlg.show();
        QTreeWidgetItem *item = dlg.lvStatus->topLevelItem(1);
        QVERIFY(!(item->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(item->checkState(0), Qt::Checked);
    }

    void failureStopsLoading()
    {
        auto driver = std::make_shared<RecordingDriver>();
        driver->setHandler(u"GetDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            if (args.value(0).toInt() == 5)
                throw DriverError(u"Нет связи с устройством"_s);
            return 1;
        });
        dlgStatus dlg(driver, 6);
        dlg.show();
        QCOMPARE(rowLabels(dlg.lvStatus), kAllLabels.mid(0, 4));
        for (int row = 0; row < 4; ++row)
            QCOMPARE(dlg.lvStatus->topLevelItem(row)->checkState(0), Qt::Checked);
        QCOMPARE(dlg.StatusText->text(), u"Ошибка: Нет связи с устройством"_s);
        QCOMPARE(driver->operations().size(), 5); // nothing is read after the failing row
    }

    void nothingClipped()
    {
        auto driver = std::make_shared<RecordingDriver>();
        dlgStatus dlg(driver, 6);
        dlg.show();
        QCOMPARE(clippedControls(&dlg), QStringList());
        // All 18 rows in view, each label whole beside its check box.
        const QTreeWidget *list = dlg.lvStatus;
        QVERIFY(list->visualItemRect(list->topLevelItem(17)).bottom() <= list->viewport()->height());
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            QVERIFY2(list->columnWidth(0) >= list->fontMetrics().horizontalAdvance(item->text(0)) + 32,
                     qPrintable(item->text(0)));
        }
        dlg.close();
    }

    void loadsOnceAndCloses()
    {
        auto driver = std::make_shared<RecordingDriver>();
        dlgStatus dlg(driver, 4);
        dlg.show();
        dlg.hide();
        dlg.show();
        QCOMPARE(dlg.lvStatus->topLevelItemCount(), 14);
        QCOMPARE(driver->calls().size(), 14);
        QTest::mouseClick(dlg.CancelButton, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(tst_dlgStatus)
#include "tst_dlgstatus.moc"
