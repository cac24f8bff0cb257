#include "DeviceContext.h"
#include "RecordingDriver.h"
#include "WindowChecks.h"
#include "dlgExtraInfo2.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

QStringList column(const QTreeWidget *list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

const QStringList kDocumentLabels = {
    u"Итог продаж незакрытого чека"_s,
    u"Итог проплат незакрытого чека"_s,
    u"Количество учетных записей"_s,
    u"Количество введенных проплат"_s,
    u"Тип документа"_s,
};

} // namespace

class tst_dlgExtraInfo2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void cleanup() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void window()
    {
        auto driver = std::make_shared<RecordingDriver>();
        const DeviceContext context(driver, {6, 0});
        dlgExtraInfo2 dlg(context);
        QCOMPARE(dlg.windowTitle(), u"Статистика"_s);
        QCOMPARE(dlg.tbsOptions->objectName(), u"tbsOptions"_s);
        QCOMPARE(dlg.tbsOptions->count(), 3);
        QCOMPARE(dlg.tbsOptions->tabText(0), u"Чек"_s);
        QCOMPARE(dlg.tbsOptions->tabText(1), u"Смена"_s);
        QCOMPARE(dlg.tbsOptions->tabText(2), u"Общие"_s);
        QCOMPARE(dlg.fraDocument->title(), u"Информация по открытому документу"_s);
        QCOMPARE(dlg.fraSession->title(), u"Информация по открытой смене"_s);
        QCOMPARE(dlg.fraTotal->title(), u"Общая информация"_s);
        QVERIFY(dlg.fraDocument->isAncestorOf(dlg.lvDocument));
        QVERIFY(dlg.fraSession->isAncestorOf(dlg.lvSession));
        QVERIFY(dlg.fraTotal->isAncestorOf(dlg.lvTotal));
        for (QTreeWidget *list : {dlg.lvDocument, dlg.lvSession, dlg.lvTotal}) {
            QCOMPARE(list->columnCount(), 2);
            QCOMPARE(list->headerItem()->text(0), u"Параметр"_s);
            QCOMPARE(list->headerItem()->text(1), u"Значение"_s);
        }
        QCOMPARE(dlg.CmdCancel->objectName(), u"CmdCancel"_s);
        QCOMPARE(dlg.CmdCancel->text(), u"Закрыть"_s);
        QCOMPARE(dlg.StatusText->objectName(), u"StatusText"_s);
        QCOMPARE(dlgExtraInfo2::counterLabels().size(), 56);
    }

    void completeLoad()
    {
        auto driver = std::make_shared<RecordingDriver>();
        for (int n = 10; n <= 14; ++n)
            driver->setResultFor(u"GetDocInfo"_s, qint16(n), n * 100 - 7);
        driver->setResultFor(u"GetDocInfo"_s, qint16(12), -3);
        const DeviceContext context(driver, {4, 0});
        dlgExtraInfo2 dlg(context);
        dlg.show();

        QCOMPARE(column(dlg.lvDocument, 0), kDocumentLabels);
        QCOMPARE(column(dlg.lvDocument, 1),
                 (QStringList{u"993"_s, u"1093"_s, u"-3"_s, u"1293"_s, u"1393"_s}));
        QCOMPARE(dlg.StatusText->text(), u"Нет ошибок"_s);

        QStringList expected;
        for (int n = 10; n <= 14; ++n)
            expected << u"GetDocInfo(%1:short)"_s.arg(n);
        for (int k = 1; k <= 38; ++k)
            expected << u"GetDoubleDeviceInfo(%1:short)"_s.arg(300 + k);
        for (int k = 1; k <= 38; ++k)
            expected << u"GetDoubleDeviceInfo(%1:short)"_s.arg(400 + k);
        QCOMPARE(driver->described(), expected);
        QVERIFY(!driver->operations().contains(u"GetErrorComment"_s));
    }

    void countersByVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("last");
        QTest::newRow("v2") << 2 << 38 << u"Сумма возвратов тары"_s;
        QTest::newRow("v4") << 4 << 38 << u"Сумма возвратов тары"_s;
        QTest::newRow("v5") << 5 << 40 << u"Сумма дубликатов чеков"_s;
        QTest::newRow("v6") << 6 << 56 << u"Сумма скидок покупок"_s;
        QTest::newRow("v7") << 7 << 38 << u"Сумма возвратов тары"_s;
    }
    void countersByVersion()
    {
        QFETCH(int, major);
        QFETCH(int, rows);
        QFETCH(QString, last);
        auto driver = std::make_shared<RecordingDriver>();
        const DeviceContext context(driver, {major, 0});
        dlgExtraInfo2 dlg(context);
        dlg.show();
        for (QTreeWidget *list : {dlg.lvSession, dlg.lvTotal}) {
            QCOMPARE(list->topLevelItemCount(), rows);
            QCOMPARE(list->topLevelItem(0)->text(0), u"Итог по платежному средству №1"_s);
            QCOMPARE(list->topLevelItem(rows - 1)->text(0), last);
        }
        QCOMPARE(driver->callsOf(u"GetDoubleDeviceInfo"_s).last().arguments,
                 QVariantList{QVariant::fromValue(qint16(400 + rows))});
    }

    void counterValues_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unsupported") << u"ru_RU"_s << -1.0 << u"Не поддерживается"_s;
        QTest::newRow("-2 is a number") << u"ru_RU"_s << -2.0 << u"-2"_s;
        QTest::newRow("zero") << u"ru_RU"_s << 0.0 << u"0"_s;
        QTest::newRow("whole") << u"ru_RU"_s << 150000.0 << u"150000"_s;
        QTest::newRow("million, no exponent") << u"ru_RU"_s << 1000000.0 << u"1000000"_s;
        QTest::newRow("comma locale") << u"ru_RU"_s << 1234.5 << u"1234,5"_s;
        QTest::newRow("full stop locale") << u"en_US"_s << 1234.5 << u"1234.5"_s;
        QTest::newRow("shortest form") << u"ru_RU"_s << 0.1 << u"0,1"_s;
        QTest::newRow("negative fraction") << u"ru_RU"_s << -0.25 << u"-0,25"_s;
    }
    void counterValues()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        auto driver = std::make_shared<RecordingDriver>();
        driver->setResultFor(u"GetDoubleDeviceInfo"_s, qint16(305), value);
        driver->setResultFor(u"GetDoubleDeviceInfo"_s, qint16(410), value);
        driver->setResult(u"GetDoubleDeviceInfo"_s, 7.0);
        const DeviceContext context(driver, {6, 0});
        dlgExtraInfo2 dlg(context);
        dlg.show();
        QCOMPARE(dlg.lvSession->topLevelItem(4)->text(1), shown);
        QCOMPARE(dlg.lvTotal->topLevelItem(9)->text(1), shown);
        QCOMPARE(dlg.lvSession->topLevelItem(5)->text(1), u"7"_s);
        QCOMPARE(dlg.StatusText->text(), u"Нет ошибок"_s);
    }

    void documentValueMinusOneStops_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("error");
        QTest::newRow("10") << 10 << u"Ошибка при получении информации об итоге продаж чека"_s;
        QTest::newRow("11") << 11 << u"Ошибка при получении информации об итоге платежей чека"_s;
        QTest::newRow("12") << 12 << u"Ошибка при получении информации о количестве продаж чека"_s;
        QTest::newRow("13") << 13 << u"Ошибка при получении информации о количестве платежей чека"_s;
        QTest::newRow("14") << 14 << u"Ошибка при получении информации о типе документа"_s;
    }
    void documentValueMinusOneStops()
    {
        QFETCH(int, number);
        QFETCH(QString, error);
        auto driver = std::make_shared<RecordingDriver>();
        driver->setResultFor(u"GetDocInfo"_s, qint16(number), -1);
        const DeviceContext context(driver, {6, 0});
        dlgExtraInfo2 dlg(context);
        dlg.show();
        const int rows = number - 9;
        QCOMPARE(column(dlg.lvDocument, 0), kDocumentLabels.mid(0, rows));
        QCOMPARE(dlg.lvDocument->topLevelItem(rows - 1)->text(1), u"-1"_s);
        QCOMPARE(dlg.lvSession->topLevelItemCount(), 0);
        QCOMPARE(dlg.lvTotal->topLevelItemCount(), 0);
        QCOMPARE(dlg.StatusText->text(), u"Ошибка: "_s + error);
        QCOMPARE(driver->operations(), QStringList(rows, u"GetDocInfo"_s));
    }

    void driverFailureStops()
    {
        auto driver = std::make_shared<RecordingDriver>();
        driver->setHandler(u"GetDoubleDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            if (args.value(0).toInt() == 303)
                throw DriverError(u"Операция не поддерживается"_s);
            return 1.0;
        });
        const DeviceContext context(driver, {5, 0});
        dlgExtraInfo2 dlg(context);
        dlg.show();
        QCOMPARE(dlg.lvDocument->topLevelItemCount(), 5);
        QCOMPARE(dlg.lvSession->topLevelItemCount(), 2);
        QCOMPARE(dlg.lvTotal->topLevelItemCount(), 0);
        QCOMPARE(dlg.StatusText->text(), u"Ошибка: Операция не поддерживается"_s);
    }

    void nothingClipped()
    {
        auto driver = std::make_shared<RecordingDriver>();
        driver->setResult(u"GetDoubleDeviceInfo"_s, 1234567.25);
        const DeviceContext context(driver, {6, 0});
        dlgExtraInfo2 dlg(context);
        dlg.show();
        for (int tab = 0; tab < 3; ++tab) {
            dlg.tbsOptions->setCurrentIndex(tab);
            QCOMPARE(clippedControls(&dlg), QStringList());
        }
        for (QTreeWidget *list : {dlg.lvDocument, dlg.lvSession, dlg.lvTotal}) {
            const QFontMetrics fm = list->fontMetrics();
            QVERIFY(list->columnWidth(0) + list->columnWidth(1) <= list->viewport()->width());
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = list->topLevelItem(i);
                QVERIFY2(list->columnWidth(0) >= fm.horizontalAdvance(item->text(0)) + 12,
                         qPrintable(item->text(0)));
                QVERIFY2(list->columnWidth(1) >= fm.horizontalAdvance(item->text(1)) + 12,
                         qPrintable(item->text(1)));
            }
        }
        dlg.close();
    }

    void tabs()
    {
        auto driver = std::make_shared<RecordingDriver>();
        const DeviceContext context(driver, {6, 0});
        dlgExtraInfo2 dlg(context);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.tbsOptions->currentIndex(), 0);
        QVERIFY(dlg.picDocument->isVisible());
        QVERIFY(!dlg.picSession->isVisible());
        QVERIFY(!dlg.picTotal->isVisible());

        dlg.tbsOptions->setCurrentIndex(2);
        QVERIFY(dlg.picTotal->isVisible());
        QVERIFY(!dlg.picDocument->isVisible());

        // Ctrl+Tab: next tab, from the last back to the first.
        QTest::keyClick(&dlg, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(dlg.tbsOptions->currentIndex(), 0);
        QVERIFY(dlg.picDocument->isVisible());
        QTest::keyClick(&dlg, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(dlg.tbsOptions->currentIndex(), 1);
        QVERIFY(dlg.picSession->isVisible());
        QVERIFY(!dlg.picDocument->isVisible());
        // Also with the focus in a list.
        dlg.lvSession->setFocus();
        QTest::keyClick(dlg.lvSession, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(dlg.tbsOptions->currentIndex(), 2);
        QVERIFY(dlg.picTotal->isVisible());

        QTest::mouseClick(dlg.CmdCancel, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    }
};

QTEST_MAIN(tst_dlgExtraInfo2)
#include "tst_dlgextrainfo2.moc"
