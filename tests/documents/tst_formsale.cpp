#include "FormSale.h"
#include "ModalHelper.h"
#include "SaleWindow.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "dlgExtraInfo2.h"
#include "dlgStatus.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using SaleWindow::child;
using SaleWindow::refreshCalls;

// The sale window itself: its controls, what it reads when it opens, its keys, the status and
// statistics windows it opens and the automatic-closing box. Its commands are in tst_salecommands.
class tst_FormSale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

    void controls()
    {
        WindowFixture f(6);
        FormSale form(f.context, 1);
        QCOMPARE(form.objectName(), u"FormSale"_s);
        QCOMPARE(form.windowTitle(), u"Продажи"_s);
        const QList<std::pair<QString, QString>> buttons = {
            {u"CmdItem"_s, u"Добавить"_s},
            {u"CmdVoidItem"_s, u"Отменить"_s},
            {u"CmdItemChange"_s, u"Абсолютная Скидка / Наценка"_s},
            {u"CmdProcChange"_s, u"Процентная Скидка / Наценка"_s},
            {u"CmdAbsoluteChangeText"_s, u"Абсолютная Скидка / Наценка с текстом"_s},
            {u"cmdText"_s, u"Text"_s},
            {u"CmdTender"_s, u"Платеж"_s},
            {u"CmdRepeat"_s, u"Повтор"_s},
            {u"CmdCorrection"_s, u"Коррекция/отмена"_s},
            {u"CmdTenderReset"_s, u"Сброс данных оплаты"_s},
            {u"CmdExtraInfo"_s, u"Статистика..."_s},
            {u"CmdResetError"_s, u"Сброс ошибки"_s},
            {u"CmdStatus"_s, u"Статус..."_s},
            {u"CmdItog"_s, u"Промежуточный итог"_s},
            {u"CmdCancel"_s, u"Отмена чека"_s},
            {u"CmdCloseDoc"_s, u"Завершение чека"_s},
        };
        for (const auto &[name, caption] : buttons) {
            auto *b = form.findChild<QPushButton *>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->text(), caption);
            QVERIFY2(!b->autoDefault(), qPrintable(name)); // Enter in a field fires nothing
        }
        const QList<std::tuple<QString, QString, QString>> fields = {
            {u"TxtQuantity"_s, u"1000"_s, u"Кол-во"_s},
            {u"TxtAmount"_s, u"100"_s, u"Цена"_s},
            {u"TxtText"_s, u"Item1"_s, u"Название"_s},
            {u"TxtTaxGroup"_s, u"0"_s, u"Налог"_s},
            {u"TxtSection"_s, QString(), u"Отдел"_s},
            {u"TxtAbsCh"_s, u"-100"_s, u"коп."_s},
            {u"TxtChProc"_s, u"-10"_s, u"%"_s},
            {u"TxtAbsChText"_s, u"-100"_s, u"коп."_s},
            {u"TxtAbsoluteChangeText"_s, QString(), u"Текст"_s},
            {u"TxtNumTextLine"_s, QString(), u"№"_s},
            {u"TxtTextLine"_s, QString(), QString()},
            {u"TxtTenderAmount"_s, u"5000"_s, u"Сумма"_s},
            {u"TxtTenderCardNum"_s, QString(), u"N Карты"_s},
            {u"TxtTenderAuthCode"_s, QString(), u"N Документа"_s},
            {u"TxtUnicalItems"_s, QString(), u"Уникальных позиций"_s},
            {u"TxtAllItems"_s, QString(), u"Общее число с учетом кол-ва каждой товарной позиции"_s},
            {u"TxtAllAmount"_s, QString(), u"Общая стоимость заказа"_s},
            {u"TxtTenders"_s, QString(), u"Кол-во операций оплаты"_s},
            {u"TxtAllTenderAmount"_s, QString(), u"Общая сумма оплаты"_s},
            {u"TxtFreeDocItems"_s, QString(), u"Осталось позиций"_s},
            {u"TxtFreeDocMemory"_s, QString(), u"Осталось памяти"_s},
            {u"StatusText"_s, QString(), u"Статус"_s},
        };
        for (const auto &[name, text, label] : fields) {
            auto *field = form.findChild<QLineEdit *>(name);
            QVERIFY2(field, qPrintable(name));
            QCOMPARE(field->text(), text);
            if (!label.isEmpty())
                QCOMPARE(WindowFixture::labelOf(&form, name), label);
        }
        QCOMPARE(WindowFixture::labelOf(&form, u"ComboTenderID"_s), u"Тип оплаты"_s);
        auto *document = form.findChild<QGroupBox *>(u"fraDocument"_s);
        for (const QString &name : {u"TxtUnicalItems"_s, u"TxtAllItems"_s, u"TxtAllAmount"_s, u"TxtTenders"_s,
                                    u"TxtAllTenderAmount"_s, u"TxtFreeDocItems"_s, u"TxtFreeDocMemory"_s}) {
            auto *display = form.findChild<QLineEdit *>(name);
            QVERIFY2(display->isReadOnly() && document->isAncestorOf(display), qPrintable(name));
        }
        QCOMPARE(document->title(), u"Текущий документ"_s);
        QCOMPARE(form.findChild<QGroupBox *>(u"fraCorrection"_s)->title(), u"Скидка(-) Наценка(+)"_s);
        auto isIn = [&form](const QString &frame, const QString &control) {
            return form.findChild<QGroupBox *>(frame)->isAncestorOf(form.findChild<QWidget *>(control));
        };
        QVERIFY(isIn(u"fraPosition"_s, u"TxtSection"_s));
        QVERIFY(isIn(u"fraTender"_s, u"ComboTenderID"_s));
        QVERIFY(isIn(u"fraTextLine"_s, u"cmdText"_s));

        auto *kinds = form.findChild<QButtonGroup *>(u"OptionPosType"_s);
        QVERIFY(kinds);
        const QStringList kindCaptions = {u"Товарная позиция"_s, u"Тара"_s, u"Возврат тары"_s};
        for (int id = 0; id < 3; ++id) {
            auto *option = form.findChild<QRadioButton *>(u"OptionPosType_%1"_s.arg(id));
            QVERIFY(option);
            QCOMPARE(kinds->button(id), option);
            QCOMPARE(option->text(), kindCaptions.at(id));
        }
        QCOMPARE(kinds->buttons().size(), 3);
        QCOMPARE(kinds->checkedId(), 0);
        auto *autoClose = form.findChild<QCheckBox *>(u"CheckAutoCloseReceipt"_s);
        QCOMPARE(autoClose->text(), u"Автоматически завершать чек"_s);
        QVERIFY(!autoClose->isChecked());

        auto *menuBar = form.findChild<QMenuBar *>(u"menuBar"_s);
        auto *commands = form.findChild<QMenu *>(u"mnCommands"_s);
        auto *clearExtra = form.findChild<QAction *>(u"mnClearExtraStrings"_s);
        QVERIFY(menuBar && commands && clearExtra);
        QVERIFY(form.layout()->indexOf(menuBar) >= 0); // laid out with the window, above its groups
        QCOMPARE(menuBar->actions(), QList<QAction *>{commands->menuAction()});
        QCOMPARE(commands->title(), u"Команды"_s);
        QCOMPARE(commands->actions(), QList<QAction *>{clearExtra});
        QCOMPARE(clearExtra->text(), u"Очистить доп. строки"_s);
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    void everyControlNamed()
    {
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        QCOMPARE(unnamedControls(form.get()), QStringList());
        form->close();
    }

    void tabOrderFollowsLayout()
    {
        WindowFixture f(6);
        FormSale form(f.context, 1);
        QStringList order;
        QWidget *w = form.findChild<QWidget *>(u"CmdItem"_s);
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != &form && order.size() < 100);
        const QStringList expected = {
            u"CmdItem"_s,
            u"CmdVoidItem"_s,
            u"OptionPosType_0"_s,
            u"OptionPosType_1"_s,
            u"OptionPosType_2"_s,
            u"TxtQuantity"_s,
            u"TxtAmount"_s,
            u"TxtText"_s,
            u"TxtTaxGroup"_s,
            u"TxtSection"_s,
            u"CmdItemChange"_s,
            u"TxtAbsCh"_s,
            u"CmdProcChange"_s,
            u"TxtChProc"_s,
            u"CmdAbsoluteChangeText"_s,
            u"TxtAbsChText"_s,
            u"TxtAbsoluteChangeText"_s,
            u"TxtNumTextLine"_s,
            u"TxtTextLine"_s,
            u"cmdText"_s,
            u"CmdTender"_s,
            u"TxtTenderAmount"_s,
            u"ComboTenderID"_s,
            u"TxtTenderCardNum"_s,
            u"TxtTenderAuthCode"_s,
            u"CmdRepeat"_s,
            u"CmdCorrection"_s,
            u"CmdTenderReset"_s,
            u"CmdExtraInfo"_s,
            u"CmdResetError"_s,
            u"CmdStatus"_s,
            u"TxtUnicalItems"_s,
            u"TxtAllItems"_s,
            u"TxtAllAmount"_s,
            u"TxtTenders"_s,
            u"TxtAllTenderAmount"_s,
            u"TxtFreeDocItems"_s,
            u"TxtFreeDocMemory"_s,
            u"CmdItog"_s,
            u"CmdCancel"_s,
            u"CmdCloseDoc"_s,
            u"CheckAutoCloseReceipt"_s,
            u"StatusText"_s,
        };
        QCOMPARE(order.mid(0, expected.size()), expected);
    }

    void nothingClipped_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("v2: controls disabled") << 2;
        QTest::newRow("v6") << 6;
    }
    void nothingClipped()
    {
        QFETCH(int, major);
        WindowFixture f(major);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(4), 123456789);
        auto form = SaleWindow::open(f);
        QCOMPARE(clippedControls(form.get()), QStringList());
        for (QLineEdit *field : form->findChildren<QLineEdit *>()) {
            const QString digits = field->objectName() == u"TxtNumTextLine"_s ? u"1234"_s : u"1234567890"_s;
            QVERIFY2(field->width() >= field->fontMetrics().horizontalAdvance(digits) + 8,
                     qPrintable(field->objectName()));
        }
        auto *tenders = child<QComboBox>(form, u"ComboTenderID"_s);
        QVERIFY(tenders->width() >= tenders->fontMetrics().horizontalAdvance(u"1- Платежные карты 1"_s) + 16);
        form->close();
    }

    void tenderList()
    {
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        const QStringList expected = {
            u"1- Платежные карты 1"_s,
            u"2- Платежные карты 2"_s,
            u"3- Платежные карты 3"_s,
            u"4- Платежные карты 4"_s,
            u"5- Платежные карты 5"_s,
            u"6- Чек"_s,
            u"7- Кредит"_s,
            u"8- Наличные"_s,
        };
        auto *tenders = child<QComboBox>(form, u"ComboTenderID"_s);
        QStringList items;
        for (int i = 0; i < tenders->count(); ++i)
            items << tenders->itemText(i);
        QCOMPARE(items, expected);
        QCOMPARE(tenders->currentText(), u"8- Наличные"_s);
        form->close();
    }

    void load_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("option16");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<bool>("statistics");
        QTest::addColumn<bool>("textLine");
        QTest::addColumn<bool>("autoClose");
        QTest::addColumn<bool>("autoCloseEnabled");

        const QString setOn = u"SetDriverOpt(16:short, 1:short)"_s;
        const QString getOpt = u"GetDriverOpt(16:short)"_s;
        const QString version = u"GetDeviceInfo(201:short)"_s;
        QTest::newRow("v2") << 2 << 0 << (QStringList{version} + refreshCalls(false) + QStringList{setOn})
                            << false << false << false << true << false;
        QTest::newRow("v3") << 3 << 0 << (QStringList{version} + refreshCalls() + QStringList{setOn}) << true
                            << false << false << true << false;
        QTest::newRow("v4") << 4 << 1 << (QStringList{version} + refreshCalls() + QStringList{setOn}) << true
                            << true << false << true << false;
        QTest::newRow("v5") << 5 << 0 << (QStringList{version} + refreshCalls() + QStringList{setOn}) << true
                            << true << true << true << false;
        QTest::newRow("v6 option off")
            << 6 << 0 << (QStringList{version} + refreshCalls() + QStringList{getOpt}) << true << true << true
            << false << true;
        QTest::newRow("v6 option on")
            << 6 << 1 << (QStringList{version} + refreshCalls() + QStringList{getOpt, setOn}) << true << true
            << true << true << true;
        QTest::newRow("v7 option 2 counts as on")
            << 7 << 2 << (QStringList{version} + refreshCalls() + QStringList{getOpt, setOn}) << true << true
            << true << true << true;
    }
    void load()
    {
        QFETCH(int, major);
        QFETCH(int, option16);
        QFETCH(QStringList, calls);
        QFETCH(bool, withText);
        QFETCH(bool, statistics);
        QFETCH(bool, textLine);
        QFETCH(bool, autoClose);
        QFETCH(bool, autoCloseEnabled);

        WindowFixture f(major);
        auto form = SaleWindow::open(f, 1, option16);
        QCOMPARE(f.driver->described(), calls);
        QCOMPARE(form->majorVersion(), major);
        QCOMPARE(WindowFixture::isEnabled(form.get(), u"CmdAbsoluteChangeText"_s), withText);
        QCOMPARE(WindowFixture::isEnabled(form.get(), u"TxtAbsChText"_s), withText);
        QCOMPARE(WindowFixture::isEnabled(form.get(), u"TxtAbsoluteChangeText"_s), withText);
        QCOMPARE(WindowFixture::isEnabled(form.get(), u"CmdExtraInfo"_s), statistics);
        QCOMPARE(WindowFixture::isEnabled(form.get(), u"cmdText"_s), textLine);
        QCOMPARE(child<QCheckBox>(form, u"CheckAutoCloseReceipt"_s)->isChecked(), autoClose);
        QCOMPARE(WindowFixture::isEnabled(form.get(), u"CheckAutoCloseReceipt"_s), autoCloseEnabled);
        QCOMPARE(WindowFixture::status(form.get()), QString());
        // Showing the window again does not load it again.
        form->hide();
        form->show();
        QCOMPARE(f.driver->described(), calls);
        form->close();
    }

    void documentBlock_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("v2") << 2;
        QTest::newRow("v3") << 3;
    }
    void documentBlock()
    {
        QFETCH(int, major);
        WindowFixture f(major);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(2), 2500);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(3), 2);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(4), 190.5);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(5), 1);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(6), u"5000"_s);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(9), 98);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(15), 4000);
        auto form = SaleWindow::open(f);
        QCOMPARE(WindowFixture::text(form.get(), u"TxtAllItems"_s), u"2500"_s);
        QCOMPARE(WindowFixture::text(form.get(), u"TxtUnicalItems"_s), u"2"_s);
        QCOMPARE(WindowFixture::text(form.get(), u"TxtAllAmount"_s), u"190.5"_s);
        QCOMPARE(WindowFixture::text(form.get(), u"TxtTenders"_s), u"1"_s);
        QCOMPARE(WindowFixture::text(form.get(), u"TxtAllTenderAmount"_s), u"5000"_s);
        QCOMPARE(WindowFixture::text(form.get(), u"TxtFreeDocItems"_s), u"98"_s);
        QCOMPARE(WindowFixture::text(form.get(), u"TxtFreeDocMemory"_s), major >= 3 ? u"4000"_s : QString());
        form->close();
    }

    void sectionShown_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("shown");
        QTest::newRow("5") << 5 << u" 5"_s;
        QTest::newRow("0") << 0 << u" 0"_s;
        QTest::newRow("-3") << -3 << u"-3"_s;
        QTest::newRow("32767") << 32767 << u" 32767"_s;
    }
    void sectionShown()
    {
        QFETCH(int, section);
        QFETCH(QString, shown);
        WindowFixture f(6);
        auto form = SaleWindow::open(f, qint16(section));
        QCOMPARE(WindowFixture::text(form.get(), u"TxtSection"_s), shown);
        QCOMPARE(form->m_nSection, qint16(section));
        form->close();
    }

    void closeBoxMakesNoCall()
    {
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        f.driver->clearCalls();
        form->close();
        QVERIFY(!form->isVisible());
        QVERIFY(f.driver->calls().isEmpty());
    }

    void keysFireNothing()
    {
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        f.driver->clearCalls();
        // Enter in a field fires no command; Escape does not leave the receipt without its window.
        auto *quantity = child<QLineEdit>(form, u"TxtQuantity"_s);
        quantity->setFocus();
        QTest::keyClick(quantity, Qt::Key_Return);
        QTest::keyClick(quantity, Qt::Key_Enter);
        QTest::keyClick(quantity, Qt::Key_Escape);
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(f.driver->calls().isEmpty());
        QVERIFY(form->isVisible());
        form->close();
    }

    void autoCloseBox()
    {
        WindowFixture f(6);
        auto form = SaleWindow::open(f, 1, 1);
        auto *box = child<QCheckBox>(form, u"CheckAutoCloseReceipt"_s);
        QVERIFY(box->isChecked());
        const CommandOutcome off = f.click(form.get(), u"CheckAutoCloseReceipt"_s);
        QVERIFY(!box->isChecked());
        QCOMPARE(off.calls, QStringList{u"SetDriverOpt(16:short, 0:short)"_s});
        const CommandOutcome on = f.click(form.get(), u"CheckAutoCloseReceipt"_s);
        QVERIFY(box->isChecked());
        QCOMPARE(on.calls, QStringList{u"SetDriverOpt(16:short, 1:short)"_s});
        QCOMPARE(on.status, QString()); // the result is not shown
        form->close();
    }

    void statusWindowShowsPaperEnds()
    {
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(44), 1);
        QStringList rows;
        bool printerOnly = false;
        QWidget *parentSeen = nullptr;
        whenModal([&](QWidget *w) {
            if (auto *dlg = qobject_cast<dlgStatus *>(w)) {
                printerOnly = dlg->m_bPrinterOnly;
                parentSeen = dlg->parentWidget();
                const auto *list = dlg->findChild<QTreeWidget *>(u"lvStatus"_s);
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    rows << list->topLevelItem(i)->text(0) +
                                (list->topLevelItem(i)->checkState(0) == Qt::Checked ? u" +"_s : u""_s);
            }
            w->close();
        });
        const CommandOutcome out = f.click(form.get(), u"CmdStatus"_s);
        QVERIFY(printerOnly);
        QCOMPARE(parentSeen, form.get());
        QCOMPARE(rows, (QStringList{u"Конец бумаги в подкладном принтере"_s,
                                    u"Конец бумаги в термо-принтере +"_s}));
        QCOMPARE(out.calls, (QStringList{u"GetDeviceInfo(43:short)"_s, u"GetDeviceInfo(44:short)"_s}));
        QVERIFY(form->isVisible());
        form->close();
    }

    void statisticsWindowUsesVersion()
    {
        WindowFixture f(5);
        auto form = SaleWindow::open(f);
        int sessionRows = -1;
        QWidget *parentSeen = nullptr;
        whenModal([&](QWidget *w) {
            if (auto *dlg = qobject_cast<dlgExtraInfo2 *>(w)) {
                sessionRows = dlg->findChild<QTreeWidget *>(u"lvSession"_s)->topLevelItemCount();
                parentSeen = dlg->parentWidget();
            }
            w->close();
        });
        f.click(form.get(), u"CmdExtraInfo"_s);
        QCOMPARE(sessionRows, 40);
        QCOMPARE(parentSeen, form.get());
        form->close();
    }

    void loadFailureIsShown()
    {
        WindowFixture f(6);
        f.driver->setFailure(u"GetDocInfo"_s, u"Нет связи"_s);
        auto form = SaleWindow::open(f);
        QCOMPARE(WindowFixture::status(form.get()), u"Ошибка: Нет связи"_s);
        QVERIFY(form->isVisible());
        form->close();
    }
};

QTEST_MAIN(tst_FormSale)
#include "tst_formsale.moc"
