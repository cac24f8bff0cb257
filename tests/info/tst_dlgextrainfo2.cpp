/*
 * Qt Test suite for dlgExtraInfo2, a three-tab statistics dialog, driven through a WindowFixture
 * whose recording driver scripts results and records every call. The dialog reads nothing until it
 * is shown. It then reads GetDocInfo 10 to 14 into the document list, and GetDoubleDeviceInfo 301
 * upward into the session list and 401 upward into the total list, with the counter count set by
 * the model's major version. Loading stops at the first GetDocInfo result of -1 or at the first
 * driver exception, and the status line reports the cause. The tests also check widget nesting,
 * value formatting per locale, column widths and Ctrl+Tab page switching.
 */
#include "WindowChecks.h"
#include "WindowFixture.h"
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

// Collects the text of column c from each top-level item, in row order; a list with no rows gives
// an empty list.
QStringList column(const QTreeWidget *list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

// Each lookup helper returns null when no child of that name and type exists. The tests
// dereference the result directly, so a renamed widget crashes the test rather than failing a
// comparison.
QTreeWidget *list(const QWidget &dlg, const QString &name)
{
    return dlg.findChild<QTreeWidget *>(name);
}

QTreeWidget *lvDocument(const QWidget &dlg)
{
    return list(dlg, u"lvDocument"_s);
}

QTreeWidget *lvSession(const QWidget &dlg)
{
    return list(dlg, u"lvSession"_s);
}

QTreeWidget *lvTotal(const QWidget &dlg)
{
    return list(dlg, u"lvTotal"_s);
}

QTabBar *tabBar(const QWidget &dlg)
{
    return dlg.findChild<QTabBar *>(u"tbsOptions"_s);
}

QWidget *page(const QWidget &dlg, const QString &name)
{
    return dlg.findChild<QWidget *>(name);
}

QGroupBox *frame(const QWidget &dlg, const QString &name)
{
    return dlg.findChild<QGroupBox *>(name);
}

// Expected first-column labels of the document list, in the order GetDocInfo 10 to 14 is read.
// documentValueMinusOneStops compares against a prefix of this list.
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
    // counterValues switches the default locale to en_US. Restoring Russian after each test keeps
    // later tests formatting decimals with a comma.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void window()
    {
        // The fixture's argument is the model's major version, as countersByVersion shows; version
        // 6 has 56 counters.
        WindowFixture f(6);
        dlgExtraInfo2 dlg(f.context);
        QCOMPARE(dlg.objectName(), u"dlgExtraInfo2"_s);
        QCOMPARE(dlg.windowTitle(), u"Статистика"_s);
        QVERIFY(tabBar(dlg));
        QCOMPARE(tabBar(dlg)->count(), 3);
        QCOMPARE(tabBar(dlg)->tabText(0), u"Чек"_s);
        QCOMPARE(tabBar(dlg)->tabText(1), u"Смена"_s);
        QCOMPARE(tabBar(dlg)->tabText(2), u"Общие"_s);
        QCOMPARE(frame(dlg, u"fraDocument"_s)->title(), u"Информация по открытому документу"_s);
        QCOMPARE(frame(dlg, u"fraSession"_s)->title(), u"Информация по открытой смене"_s);
        QCOMPARE(frame(dlg, u"fraTotal"_s)->title(), u"Общая информация"_s);
        QVERIFY(frame(dlg, u"fraDocument"_s)->isAncestorOf(lvDocument(dlg)));
        QVERIFY(frame(dlg, u"fraSession"_s)->isAncestorOf(lvSession(dlg)));
        QVERIFY(frame(dlg, u"fraTotal"_s)->isAncestorOf(lvTotal(dlg)));
        QVERIFY(page(dlg, u"picDocument"_s)->isAncestorOf(frame(dlg, u"fraDocument"_s)));
        QVERIFY(page(dlg, u"picSession"_s)->isAncestorOf(frame(dlg, u"fraSession"_s)));
        QVERIFY(page(dlg, u"picTotal"_s)->isAncestorOf(frame(dlg, u"fraTotal"_s)));
        for (QTreeWidget *list : {lvDocument(dlg), lvSession(dlg), lvTotal(dlg)}) {
            QCOMPARE(list->columnCount(), 2);
            QCOMPARE(list->headerItem()->text(0), u"Параметр"_s);
            QCOMPARE(list->headerItem()->text(1), u"Значение"_s);
        }
        QCOMPARE(dlg.findChild<QPushButton *>(u"CmdCancel"_s)->text(), u"Закрыть"_s);
        QVERIFY(dlg.findChild<QLineEdit *>(u"StatusText"_s)->isReadOnly());
        // 56 labels is the longest counter list, the one version 6 uses.
        QCOMPARE(dlgExtraInfo2::counterLabels().size(), 56);
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    void accessibleNames()
    {
        WindowFixture f(6);
        dlgExtraInfo2 dlg(f.context);
        dlg.show();
        // The shown dialog must leave no control reported by unnamedControls.
        QCOMPARE(unnamedControls(&dlg), QStringList());
        dlg.close();
    }

    void completeLoad()
    {
        // Major version 4 gives 38 counters per list, which the expected call list below relies
        // on.
        WindowFixture f(4);
        auto driver = f.driver;
        for (int n = 10; n <= 14; ++n)
            driver->setResultFor(u"GetDocInfo"_s, qint16(n), n * 100 - 7);
        // Set after the loop, this overrides number 12. It shows that a negative result other than
        // -1 is displayed as a number and does not stop loading.
        driver->setResultFor(u"GetDocInfo"_s, qint16(12), -3);
        dlgExtraInfo2 dlg(f.context);
        dlg.show();

        QCOMPARE(column(lvDocument(dlg), 0), kDocumentLabels);
        QCOMPARE(column(lvDocument(dlg), 1),
                 (QStringList{u"993"_s, u"1093"_s, u"-3"_s, u"1293"_s, u"1393"_s}));
        QCOMPARE(WindowFixture::status(&dlg), u"Нет ошибок"_s);

        QStringList expected;
        for (int n = 10; n <= 14; ++n)
            expected << u"GetDocInfo(%1:short)"_s.arg(n);
        // Session counters come first (301 to 338 for 38 counters), then total counters (401 to
        // 438), all after the five document reads.
        for (int k = 1; k <= 38; ++k)
            expected << u"GetDoubleDeviceInfo(%1:short)"_s.arg(300 + k);
        for (int k = 1; k <= 38; ++k)
            expected << u"GetDoubleDeviceInfo(%1:short)"_s.arg(400 + k);
        QCOMPARE(driver->described(), expected);
        // When every read succeeds, the driver is never asked for an error comment.
        QVERIFY(!driver->operations().contains(u"GetErrorComment"_s));
    }

    void counterCount_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("count");
        // The count depends only on the major version: 5 gives 40, 6 gives 56, and every other
        // listed major, 7 included, gives 38.
        QTest::newRow("v0") << 0 << 38;
        QTest::newRow("v1") << 1 << 38;
        QTest::newRow("v4") << 4 << 38;
        QTest::newRow("v5") << 5 << 40;
        QTest::newRow("v6") << 6 << 56;
        QTest::newRow("v7") << 7 << 38;
    }
    void counterCount()
    {
        QFETCH(int, major);
        QFETCH(int, count);
        // Testing minors 0 and 3 for each major shows that the minor number has no effect.
        for (int minor : {0, 3}) {
            const ModelVersion version{major, minor};
            QCOMPARE(version.counterCount(), count);
        }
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
        WindowFixture f(major);
        dlgExtraInfo2 dlg(f.context);
        dlg.show();
        for (QTreeWidget *list : {lvSession(dlg), lvTotal(dlg)}) {
            QCOMPARE(list->topLevelItemCount(), rows);
            QCOMPARE(list->topLevelItem(0)->text(0), u"Итог по платежному средству №1"_s);
            // The first label is the same for every version; the last label marks where each
            // version's list ends.
            QCOMPARE(list->topLevelItem(rows - 1)->text(0), last);
        }
        // The final call is 400 plus the row count, for example 456 for version 6. This proves
        // that the total list is read last and stops exactly at the count.
        QCOMPARE(f.driver->callsOf(u"GetDoubleDeviceInfo"_s).last().arguments,
                 QVariantList{QVariant::fromValue(qint16(400 + rows))});
    }

    void counterValues_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        // Only -1.0 is shown as unsupported. Other values appear in shortest form with no
        // exponent, using the default locale's decimal separator.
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
        WindowFixture f(6);
        auto driver = f.driver;
        // Number 305 is session row 4 and 410 is total row 9, because 301 and 401 are row 0. These
        // per-number results take precedence over the general 7.0 set afterwards.
        driver->setResultFor(u"GetDoubleDeviceInfo"_s, qint16(305), value);
        driver->setResultFor(u"GetDoubleDeviceInfo"_s, qint16(410), value);
        driver->setResult(u"GetDoubleDeviceInfo"_s, 7.0);
        dlgExtraInfo2 dlg(f.context);
        dlg.show();
        QCOMPARE(lvSession(dlg)->topLevelItem(4)->text(1), shown);
        QCOMPARE(lvTotal(dlg)->topLevelItem(9)->text(1), shown);
        QCOMPARE(lvSession(dlg)->topLevelItem(5)->text(1), u"7"_s);
        QCOMPARE(WindowFixture::status(&dlg), u"Нет ошибок"_s);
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
        WindowFixture f(6);
        auto driver = f.driver;
        driver->setResultFor(u"GetDocInfo"_s, qint16(number), -1);
        dlgExtraInfo2 dlg(f.context);
        dlg.show();
        // The row with -1 is still added, so a stop at number 12 leaves 3 rows, the last showing
        // "-1". Both counter lists stay empty.
        const int rows = number - 9;
        QCOMPARE(column(lvDocument(dlg), 0), kDocumentLabels.mid(0, rows));
        QCOMPARE(lvDocument(dlg)->topLevelItem(rows - 1)->text(1), u"-1"_s);
        QCOMPARE(lvSession(dlg)->topLevelItemCount(), 0);
        QCOMPARE(lvTotal(dlg)->topLevelItemCount(), 0);
        // The message is the dialog's own text for that number, prefixed with "Ошибка: ".
        QCOMPARE(WindowFixture::status(&dlg), u"Ошибка: "_s + error);
        // Only the GetDocInfo reads up to the failing one occur, so no error comment is fetched.
        QCOMPARE(driver->operations(), QStringList(rows, u"GetDocInfo"_s));
    }

    void driverFailureStops()
    {
        WindowFixture f(5);
        f.driver->setHandler(u"GetDoubleDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            // With version 5, 301 and 302 succeed, so the session list keeps 2 rows, the throw at
            // 303 ends loading, and the total list stays empty.
            if (args.value(0).toInt() == 303)
                throw DriverError(u"Операция не поддерживается"_s);
            return 1.0;
        });
        dlgExtraInfo2 dlg(f.context);
        dlg.show();
        QCOMPARE(lvDocument(dlg)->topLevelItemCount(), 5);
        QCOMPARE(lvSession(dlg)->topLevelItemCount(), 2);
        QCOMPARE(lvTotal(dlg)->topLevelItemCount(), 0);
        QCOMPARE(WindowFixture::status(&dlg), u"Ошибка: Операция не поддерживается"_s);
    }

    void nothingClipped()
    {
        WindowFixture f(6);
        // A long value with a fraction makes the value column the hardest case for the width
        // checks.
        f.driver->setResult(u"GetDoubleDeviceInfo"_s, 1234567.25);
        dlgExtraInfo2 dlg(f.context);
        dlg.show();
        for (int tab = 0; tab < 3; ++tab) {
            tabBar(dlg)->setCurrentIndex(tab);
            QCOMPARE(clippedControls(&dlg), QStringList());
        }
        for (QTreeWidget *list : {lvDocument(dlg), lvSession(dlg), lvTotal(dlg)}) {
            const QFontMetrics fm = list->fontMetrics();
            // Both columns together must fit the viewport, and each column must exceed every
            // cell's text by at least 12 pixels.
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
        WindowFixture f(6);
        dlgExtraInfo2 dlg(f.context);
        dlg.show();
        // The window must be active before key clicks are sent, or Ctrl+Tab would not reach it.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTabBar *tabs = ::tabBar(dlg);
        QWidget *picDocument = page(dlg, u"picDocument"_s);
        QWidget *picSession = page(dlg, u"picSession"_s);
        QWidget *picTotal = page(dlg, u"picTotal"_s);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(picDocument->isVisible());
        QVERIFY(!picSession->isVisible());
        QVERIFY(!picTotal->isVisible());

        tabs->setCurrentIndex(2);
        QVERIFY(picTotal->isVisible());
        QVERIFY(!picDocument->isVisible());

        // Ctrl+Tab: next tab, from the last back to the first.
        QTest::keyClick(&dlg, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(picDocument->isVisible());
        QTest::keyClick(&dlg, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(picSession->isVisible());
        QVERIFY(!picDocument->isVisible());
        // Also with the focus in a list.
        lvSession(dlg)->setFocus();
        QTest::keyClick(lvSession(dlg), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(picTotal->isVisible());

        // Closing makes no driver calls and ends the dialog as rejected.
        const CommandOutcome closed = f.click(&dlg, u"CmdCancel"_s);
        QVERIFY(closed.calls.isEmpty());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(tst_dlgExtraInfo2)
#include "tst_dlgextrainfo2.moc"
