/*
 * Qt Test cases for the annulment window (FormVoidItem), which adds and voids items, corrects the
 * last operation, takes payments, and prints or cancels the receipt through the fixture's driver.
 * Most tests open the window with openDocumentWindow, which puts kEarlierStatus in the status
 * line, and then compare the driver calls, progress texts and status that WindowFixture::click
 * reports. After the item commands, after a payment that leaves the document open, and after a
 * failed print, the window refreshes five counters with GetDocInfo 2 to 6 (kRefresh).
 * Field-conversion failures stop a command before any driver call, and the shared helpers check
 * buttons, fields, refusals, payment rows and keys.
 */
#include "DocumentWindowChecks.h"
#include "FormVoidItem.h"
#include "NumberConversions.h"
#include "TenderList.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

namespace {

// The counter refresh of the annulment window, in order.
const QStringList kRefresh = docInfoCalls({2, 3, 4, 5, 6});
// Put in the status line before commands, so a progress text written before a driver call would
// replace it; out.progress.first() equal to it shows no such text was written.
const QString kEarlierStatus = u"прежний текст"_s;

// An annulment window on the fixture's driver, loaded, with a registrar that keeps the document open
// and a status line showing kEarlierStatus (so that a progress text would be seen).
std::unique_ptr<FormVoidItem> openWindow(WindowFixture &f)
{
    return openDocumentWindow<FormVoidItem>(f, kEarlierStatus);
}

} // namespace

class tst_FormVoidItem : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each one starts with the default locale set to Russian.
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void controls()
    {
        WindowFixture f;
        FormVoidItem w(f.context);
        QCOMPARE(w.objectName(), u"FormVoidItem"_s);
        QCOMPARE(w.windowTitle(), u"Аннулирование"_s);
        // The entries marked false are the two buttons that later tests find disabled after
        // loading: CmdCloseDoc always, and CmdExtraInfo below version 4.
        checkButtons(&w, {
                             {u"CmdItem"_s, u"Добавить  товарную  позицию"_s},
                             {u"CmdVoidItem"_s, u"Отменить товарную  позицию"_s},
                             {u"Command1"_s, u"Коррекция/отмена последней операции"_s},
                             {u"CmdTender"_s, u"Платеж"_s},
                             {u"CmdCloseDoc"_s, u"Печать чека"_s, false},
                             {u"CmdCancel"_s, u"Отменить чек"_s},
                             {u"CmdExtraInfo"_s, u"Статистика..."_s, false},
                         });
        checkFields(&w, {
                            {u"TxtQuantity"_s, u"1000"_s, u"Кол-во"_s, 8},
                            {u"TxtAmount"_s, u"100"_s, u"Сумма"_s, 9},
                            {u"TxtText"_s, u"Item1"_s, u"Название"_s},
                            {u"TxtTaxGroup"_s, u"0"_s, u"Налог"_s, 1},
                            {u"TxtTenderAmount"_s, u"1000"_s, u"Сумма"_s, 10},
                            {u"TxtTenderCardNum"_s, QString(), u"N Карты"_s},
                            {u"TxtTenderAuthCode"_s, QString(), u"N Документа"_s},
                            {u"TxtUnicalItems"_s, QString(), u"Уникальных позиций"_s, 0, true},
                            {u"TxtAllItems"_s, QString(),
                             u"Общее число с учетом кол-ва каждой товарной позиции"_s, 0, true},
                            {u"TxtAllAmount"_s, QString(), u"Общая стоимость заказа"_s, 0, true},
                            {u"TxtTenders"_s, QString(), u"Кол-во операций оплаты"_s, 0, true},
                            {u"TxtAllTenderAmount"_s, QString(), u"Общая сумма оплаты"_s, 0, true},
                            {u"StatusText"_s, QString(), u"Статус"_s, 0, true},
                        });
        QCOMPARE(WindowFixture::labelOf(&w, u"ComboTenderID"_s), u"Тип оплаты"_s);
        auto *document = w.findChild<QGroupBox *>(u"fraDocument"_s);
        QCOMPARE(document->title(), u"Состояние данных текущего документа"_s);
        // The fraDocument group holds the counter fields, including the total payment amount.
        QVERIFY(document->isAncestorOf(w.findChild<QLineEdit *>(u"TxtAllTenderAmount"_s)));
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    void load_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("statistics");
        QTest::newRow("version 3: no statistics") << 3 << false;
        QTest::newRow("version 4: statistics") << 4 << true;
        QTest::newRow("version 6: statistics") << 6 << true;
    }
    void load()
    {
        QFETCH(int, major);
        QFETCH(bool, statistics);
        WindowFixture f(major);
        // GetDocInfo n returns 100 + n, so each field reveals which n fed it: 2 fills TxtAllItems
        // with "102", 3 fills TxtUnicalItems with "103", and so on up to 6.
        for (int n = 2; n <= 6; ++n)
            f.driver->setResultFor(u"GetDocInfo"_s, qint16(n), 100 + n);
        FormVoidItem w(f.context);
        w.show();
        // Loading reads GetDeviceInfo(201) first and then refreshes the counters. The version only
        // decides whether the statistics button is enabled.
        QCOMPARE(f.driver->described(), QStringList{u"GetDeviceInfo(201:short)"_s} + kRefresh);
        QCOMPARE(WindowFixture::text(&w, u"TxtAllItems"_s), u"102"_s);
        QCOMPARE(WindowFixture::text(&w, u"TxtUnicalItems"_s), u"103"_s);
        QCOMPARE(WindowFixture::text(&w, u"TxtAllAmount"_s), u"104"_s);
        QCOMPARE(WindowFixture::text(&w, u"TxtTenders"_s), u"105"_s);
        QCOMPARE(WindowFixture::text(&w, u"TxtAllTenderAmount"_s), u"106"_s);
        QCOMPARE(WindowFixture::isEnabled(&w, u"CmdExtraInfo"_s), statistics);
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdCloseDoc"_s));
        auto *tenders = w.findChild<QComboBox *>(u"ComboTenderID"_s);
        QStringList entries;
        for (int i = 0; i < tenders->count(); ++i)
            entries << tenders->itemText(i);
        QCOMPARE(entries, TenderList::texts());
        // The default entry is the one that sends payment type 8, as the Tender2 call in payment()
        // shows.
        QCOMPARE(tenders->currentText(), u"8- Наличные"_s);
        QCOMPARE(WindowFixture::status(&w), QString());
    }

    // The item commands: no progress text, the driver's text alone, the counters refreshed.
    void itemCommands_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("call");

        QTest::newRow("item") << u"CmdItem"_s << u"1000"_s << u"Item"_s
                              << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // Under the Russian locale, "2,5" is 2.5, which rounds half to even to 2 before it is sent
        // as an int.
        QTest::newRow("item quantity rounded half to even")
            << u"CmdItem"_s << u"2,5"_s << u"Item"_s << u"Item(2:int, 100:int, Item1:QString, 0:int)"_s;
        // VoidItem receives the quantity as the typed string, so "1,5" is passed unchanged.
        QTest::newRow("void: quantity as typed") << u"CmdVoidItem"_s << u"1,5"_s << u"VoidItem"_s
                                                 << u"VoidItem(1,5:QString, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("correction") << u"Command1"_s << u"1000"_s << u"CorrectLastItem"_s
                                    << u"CorrectLastItem()"_s;
    }
    void itemCommands()
    {
        QFETCH(QString, control);
        QFETCH(QString, quantity);
        QFETCH(QString, operation);
        QFETCH(QString, call);
        // Each result gets a fresh fixture and window; success (0) and refusal (17) alike ask for
        // the comment and refresh the counters.
        for (int result : {0, 17}) {
            WindowFixture f;
            auto w = openWindow(f);
            f.driver->setResult(operation, result);
            WindowFixture::type(w.get(), u"TxtQuantity"_s, quantity);
            const CommandOutcome out = f.click(w.get(), control);
            // commentCall builds the text of the comment request for the result, typed here as a
            // short.
            QCOMPARE(out.calls, QStringList({call, commentCall(result, "short")}) + kRefresh);
            QCOMPARE(out.progress.first(), kEarlierStatus);
            QCOMPARE(out.status, u"Код %1"_s.arg(result));
            QVERIFY(w->isVisible());
            // The typed quantity stays in the field after the command.
            QCOMPARE(WindowFixture::text(w.get(), u"TxtQuantity"_s), quantity);
        }
    }

    void taxGroupAndName()
    {
        WindowFixture f;
        auto w = openWindow(f);
        WindowFixture::type(w.get(), u"TxtTaxGroup"_s, u"3"_s);
        // Spaces around the name are passed to the driver unchanged.
        WindowFixture::type(w.get(), u"TxtText"_s, u" Хлеб "_s);
        WindowFixture::type(w.get(), u"TxtAmount"_s, u"4500"_s);
        // The tax group and amount reach both commands. VoidItem gets the default quantity as the
        // string "1000".
        QCOMPARE(f.click(w.get(), u"CmdItem"_s).calls.first(),
                 u"Item(1000:int, 4500:int,  Хлеб :QString, 3:int)"_s);
        QCOMPARE(f.click(w.get(), u"CmdVoidItem"_s).calls.first(),
                 u"VoidItem(1000:QString, 4500:int,  Хлеб :QString, 3:int)"_s);
    }

    // A field that does not convert stops the command before any driver call; the first such field is
    // named.
    void refusedFields_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("fieldTexts"); // name, text, name, text...
        QTest::addColumn<QString>("status");

        // Item needs whole numbers; "abc" is refused as not a whole number of the field labelled
        // "Кол-во".
        QTest::newRow("item: quantity not a number")
            << u"CmdItem"_s << QStringList{u"TxtQuantity"_s, u"abc"_s} << NC::notWholeNumber(u"Кол-во"_s);
        // Both fields are wrong, but only the first one checked, the quantity, is named.
        QTest::newRow("item: first of two wrong fields")
            << u"CmdItem"_s << QStringList{u"TxtQuantity"_s, u""_s, u"TxtAmount"_s, u"x"_s}
            << NC::notWholeNumber(u"Кол-во"_s);
        // 9e99 exceeds the int range, so the amount is refused as not a whole number.
        QTest::newRow("item: amount out of range")
            << u"CmdItem"_s << QStringList{u"TxtAmount"_s, u"9e99"_s} << NC::notWholeNumber(u"Сумма"_s);
        QTest::newRow("item: tax group empty")
            << u"CmdItem"_s << QStringList{u"TxtTaxGroup"_s, u""_s} << NC::notWholeNumber(u"Налог"_s);
        QTest::newRow("void: quantity not a number")
            << u"CmdVoidItem"_s << QStringList{u"TxtQuantity"_s, u"1.5"_s} << NC::notNumber(u"Кол-во"_s);
        QTest::newRow("void: tax group not a number")
            << u"CmdVoidItem"_s << QStringList{u"TxtTaxGroup"_s, u"x"_s} << NC::notWholeNumber(u"Налог"_s);
        QTest::newRow("payment: amount not a number")
            << u"CmdTender"_s << QStringList{u"TxtTenderAmount"_s, u"1000р"_s} << NC::notNumber(u"Сумма"_s);
    }
    void refusedFields()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, fieldTexts);
        QFETCH(QString, status);
        WindowFixture f;
        auto w = openWindow(f);
        // checkRefused types each name and text pair, clicks the control, and checks the given
        // status.
        checkRefused(f, w.get(), fieldTexts, control, status);
    }

    // The shared rows supply cashPay, result, documentOpen, endEnabled and closes; the argument 5
    // is passed to addPaymentRows as it is.
    void payment_data() { addPaymentRows(5); }
    void payment()
    {
        QFETCH(bool, cashPay);
        QFETCH(int, result);
        QFETCH(int, documentOpen);
        QFETCH(bool, endEnabled);
        QFETCH(bool, closes);
        WindowFixture f;
        f.context.m_bCashPay = cashPay;
        auto w = openWindow(f);
        // Set after loading, so only the GetDeviceInfo(102) query that follows the payment sees
        // it. When that query leads the window to close, the counters are not refreshed and the
        // dialog is accepted.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), documentOpen);
        f.driver->setResult(u"Tender2"_s, result);
        const CommandOutcome out = f.click(w.get(), u"CmdTender"_s);
        // Default payment: amount 1000 as a double, type 8 from the default entry, and empty card
        // and document numbers.
        const QStringList paid = {u"Tender2(1000:double, 8:int, :QString, :QString)"_s,
                                  commentCall(result, "short"), u"GetDeviceInfo(102:short)"_s};
        QCOMPARE(out.calls, closes ? paid : paid + kRefresh);
        QCOMPARE(out.progress.first(), kEarlierStatus);
        QCOMPARE(out.status, u"Код %1"_s.arg(result)); // the payment's text is the last thing shown
        QCOMPARE(WindowFixture::isEnabled(w.get(), u"CmdCloseDoc"_s), endEnabled);
        QCOMPARE(w->isVisible(), !closes);
        if (closes)
            QCOMPARE(w->result(), int(QDialog::Accepted));
    }

    void paymentTypeCardAndAmount()
    {
        WindowFixture f;
        auto w = openWindow(f);
        // Index 5 is the entry that sends type 6. The amount "1234,5" is read with the locale's
        // comma and sent as 1234.5.
        w->findChild<QComboBox *>(u"ComboTenderID"_s)->setCurrentIndex(5); // "6- Чек"
        WindowFixture::type(w.get(), u"TxtTenderAmount"_s, u"1234,5"_s);
        WindowFixture::type(w.get(), u"TxtTenderCardNum"_s, u"4276 0000"_s);
        WindowFixture::type(w.get(), u"TxtTenderAuthCode"_s, u"A-17"_s);
        QCOMPARE(f.click(w.get(), u"CmdTender"_s).calls.first(),
                 u"Tender2(1234.5:double, 6:int, 4276 0000:QString, A-17:QString)"_s);
    }

    void printButtonStaysEnabled()
    {
        WindowFixture f;
        f.context.m_bCashPay = true;
        auto w = openWindow(f);
        // Tender2 returns 0 and then 5 on successive calls. After a cash payment the print button
        // is enabled, and the failed second payment leaves it enabled.
        f.driver->setResults(u"Tender2"_s, {0, 5});
        f.click(w.get(), u"CmdTender"_s);
        QVERIFY(WindowFixture::isEnabled(w.get(), u"CmdCloseDoc"_s));
        QCOMPARE(f.click(w.get(), u"CmdTender"_s).status, u"Код 5"_s);
        QVERIFY(WindowFixture::isEnabled(w.get(), u"CmdCloseDoc"_s));
    }

    // Printing and cancelling: 0 closes the window with nothing shown; another result is shown, and a
    // failed printing refreshes the counters.
    void endAndCancel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("print") << u"CmdCloseDoc"_s << u"EndDocument"_s << 0
                               << QStringList{u"EndDocument()"_s};
        QTest::newRow("print fails") << u"CmdCloseDoc"_s << u"EndDocument"_s << 14
                                     << QStringList{u"EndDocument()"_s, commentCall(14, "short")} + kRefresh;
        QTest::newRow("cancel") << u"CmdCancel"_s << u"CancelDocument"_s << 0
                                << QStringList{u"CancelDocument()"_s};
        QTest::newRow("cancel fails") << u"CmdCancel"_s << u"CancelDocument"_s << 21
                                      << QStringList{u"CancelDocument()"_s, commentCall(21, "short")};
    }
    void endAndCancel()
    {
        QFETCH(QString, control);
        QFETCH(QString, operation);
        QFETCH(int, result);
        QFETCH(QStringList, calls);
        WindowFixture f;
        f.context.m_bCashPay = true;
        auto w = openWindow(f);
        // The first payment enables the print button; the status is then reset to kEarlierStatus
        // so out.status shows whether the command changed it.
        f.click(w.get(), u"CmdTender"_s); // enables "Печать чека"
        WindowFixture::type(w.get(), u"StatusText"_s, kEarlierStatus);
        f.driver->setResult(operation, result);
        const CommandOutcome out = f.click(w.get(), control);
        QCOMPARE(out.calls, calls);
        // Success leaves the status as it was and closes the window; failure shows the driver's
        // comment and keeps the window open.
        QCOMPARE(out.status, result ? u"Код %1"_s.arg(result) : kEarlierStatus);
        QCOMPARE(w->isVisible(), result != 0);
    }

    void statisticsWindow()
    {
        WindowFixture f(4);
        auto w = openWindow(f);
        QString opened;
        QWidget *owner = nullptr;
        // The callback runs when a modal window opens; it records the window's class and parent,
        // then closes it so that mouseClick can return.
        whenModal([&](QWidget *modal) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            owner = modal->parentWidget();
            modal->close();
        });
        QTest::mouseClick(w->findChild<QPushButton *>(u"CmdExtraInfo"_s), Qt::LeftButton);
        QCOMPARE(opened, u"dlgExtraInfo2"_s);
        QCOMPARE(owner, w.get());
        QVERIFY(w->isVisible());
    }

    void escapeAndCloseBoxSendNothing()
    {
        WindowFixture f;
        auto w = openWindow(f);
        // Checks that Escape in the quantity field and the close box make no driver call.
        checkEscapeAndCloseBox(w.get(), u"TxtQuantity"_s, *f.driver);
    }

    void driverFailuresAreShown()
    {
        WindowFixture f;
        // A failing counter read at load puts the error in the status line; the window stays
        // usable, and a later failing Item is reported too.
        f.driver->setFailure(u"GetDocInfo"_s, u"Нет связи"_s);
        FormVoidItem w(f.context);
        w.show();
        QCOMPARE(WindowFixture::status(&w), u"Ошибка: Нет связи"_s);
        f.driver->setFailure(u"Item"_s, u"Неверный тип аргумента"_s);
        QCOMPARE(f.click(&w, u"CmdItem"_s).status, u"Ошибка: Неверный тип аргумента"_s);
        QVERIFY(w.isVisible());
    }

    void accessibleAndWhole()
    {
        WindowFixture f;
        // Counter 4 feeds TxtAllAmount, which gets a ten-digit value; the width check shows the
        // field is wide enough for the whole number.
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(4), 1234567890);
        FormVoidItem w(f.context);
        w.show();
        checkWhole(&w);
        auto *amount = w.findChild<QLineEdit *>(u"TxtAllAmount"_s);
        QVERIFY(amount->width() > amount->fontMetrics().horizontalAdvance(amount->text()));
    }
};

QTEST_MAIN(tst_FormVoidItem)
#include "tst_formvoiditem.moc"
