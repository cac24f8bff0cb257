/*
 * Qt Test suite that drives the purchase-return window against the fixture's recorded driver. Each
 * test builds a WindowFixture and opens the window through openWindow. It then types into named
 * fields and clicks named buttons through the fixture, and compares the recorded driver calls, the
 * progress texts and the final status line. init and cleanup run around every test function and
 * every data row. They reset the default locale to Russian, where the comma is the decimal
 * separator, and require that no window is left open.
 */
#include "DocumentWindowChecks.h"
#include "FormVoidPurchase.h"
#include "NumberConversions.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

namespace {

// Status text put in place before a command. When a command writes no progress text of its own,
// this stays the first recorded progress, which is what the commands, payment and endAndCancel
// tests check for.
const QString kEarlierStatus = u"прежний текст"_s;

// A purchase-return window on the fixture's driver for a receipt opened in `section`, shown, with a
// registrar that keeps the document open and a status line showing kEarlierStatus.
std::unique_ptr<FormVoidPurchase> openWindow(WindowFixture &f, qint16 section = 1)
{
    return openDocumentWindow<FormVoidPurchase>(f, kEarlierStatus, section);
}

} // namespace

class tst_FormVoidPurchase : public QObject
{
    Q_OBJECT

private slots:
    // Reset before every row, because sections switches the default locale per row and an English
    // locale would otherwise reach the next test.
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Every test must close or hide each window it opened; closeLeftWindows must report none left.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void controls()
    {
        WindowFixture f;
        // Built directly and not shown, so only what the constructor sets is checked, here with
        // section 3.
        FormVoidPurchase w(f.context, 3);
        QCOMPARE(w.objectName(), u"FormVoidPurchase"_s);
        QCOMPARE(w.windowTitle(), u"Возврат покупки"_s);
        QCOMPARE(w.m_nSection, qint16(3));
        // Each entry is an object name and its caption. The optional false marks a button that
        // starts disabled: ending the receipt stays off until a payment is made.
        checkButtons(&w, {
                             {u"CmdItem"_s, u"Добавить  товарную  позицию"_s},
                             {u"CmdVoidItem"_s, u"Отменить товарную  позицию"_s},
                             {u"CmdCorrectLastItem"_s, u"Коррекция/отмена"_s},
                             {u"CmdTender"_s, u"Платеж"_s},
                             {u"CmdCloseDoc"_s, u"Завершение чека"_s, false},
                             {u"CmdCancel"_s, u"Отменить чек"_s},
                         });
        // Each entry is a field's object name, its starting text and its label text.
        checkFields(&w, {
                            {u"TxtQuantity"_s, u"1000"_s, u"Кол-во"_s, 8},
                            {u"TxtAmount"_s, u"100"_s, u"Сумма"_s, 9},
                            {u"TxtText"_s, u"Item1"_s, u"Название"_s},
                            {u"TxtSection"_s, u"1"_s, u"Отдел"_s, 2},
                            {u"TxtTenderAmount"_s, u"1000"_s, u"Сумма"_s, 10},
                            {u"TxtTenderCardNum"_s, QString(), u"N Карты"_s},
                            {u"TxtTenderAuthCode"_s, QString(), u"N Документа"_s},
                            {u"StatusText"_s, QString(), u"Статус"_s, 0, true},
                        });
        // The window keeps no counters: nothing is read when it opens.
        w.show();
        QVERIFY(f.driver->calls().isEmpty());
    }

    // The item commands show the driver's text alone with no progress text; the correction shows its
    // progress text, then "Статус: " and the text.
    void commands_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("statusPrefix");

        // The call strings fix the argument types. ItemPurchase gets the quantity as int and
        // section 1 from TxtSection. VoidItem gets the quantity as its text with 0 in the last
        // place, and no department.
        QTest::newRow("item") << u"CmdItem"_s << u"ItemPurchase"_s
                              << u"ItemPurchase(1000:int, 100:int, Item1:QString, 1:int)"_s << kEarlierStatus
                              << QString();
        QTest::newRow("void") << u"CmdVoidItem"_s << u"VoidItem"_s
                              << u"VoidItem(1000:QString, 100:int, Item1:QString, 0:int)"_s << kEarlierStatus
                              << QString();
        QTest::newRow("correction") << u"CmdCorrectLastItem"_s << u"CorrectLastItem"_s
                                    << u"CorrectLastItem()"_s << u"Отмена последней операции..."_s
                                    << u"Статус: "_s;
    }
    void commands()
    {
        QFETCH(QString, control);
        QFETCH(QString, operation);
        QFETCH(QString, call);
        QFETCH(QString, progress);
        QFETCH(QString, statusPrefix);
        // Each command runs once succeeding and once failing with 19. Each pass gets a fresh
        // fixture and window, so calls recorded in the first pass cannot show up in the second.
        for (int result : {0, 19}) {
            WindowFixture f;
            auto w = openWindow(f);
            f.driver->setResult(operation, result);
            const CommandOutcome out = f.click(w.get(), control);
            // After the operation the window makes the fixture's result-text call for the same
            // code, whatever the result.
            QCOMPARE(out.calls, (QStringList{call, commentCall(result)})); // no counters
            QCOMPARE(out.progress.first(), progress);
            // A result of 0 is also shown and leaves the window open; only ending or cancelling
            // closes it.
            QCOMPARE(out.status, statusPrefix + u"Код %1"_s.arg(result));
            QVERIFY(w->isVisible());
        }
    }

    void fieldsReachTheCalls()
    {
        WindowFixture f;
        auto w = openWindow(f);
        // With the Russian locale "1500,5" is 1500.5. ItemPurchase receives 1500 as an int, while
        // VoidItem passes the typed text "1500,5" unchanged.
        WindowFixture::type(w.get(), u"TxtQuantity"_s, u"1500,5"_s);
        WindowFixture::type(w.get(), u"TxtAmount"_s, u"3999"_s);
        WindowFixture::type(w.get(), u"TxtText"_s, u"Сахар"_s);
        QCOMPARE(f.click(w.get(), u"CmdItem"_s).calls.first(),
                 u"ItemPurchase(1500:int, 3999:int, Сахар:QString, 1:int)"_s);
        QCOMPARE(f.click(w.get(), u"CmdVoidItem"_s).calls.first(),
                 u"VoidItem(1500,5:QString, 3999:int, Сахар:QString, 0:int)"_s);
    }

    // The department is a whole number by the regional rules, passed as a 32-bit integer; an item of
    // another department than the receipt's is cancelled with VoidItemEx.
    void sections_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("receiptSection");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("voidCall");

        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QString voidItem = u"VoidItem(1000:QString, 100:int, Item1:QString, 0:int)"_s;
        const QString voidEx = u"VoidItemEx(1000:QString, 100:int, Item1:QString, 0:int, %1:int)"_s;
        const QString item = u"ItemPurchase(1000:int, 100:int, Item1:QString, %1:int)"_s;
        QTest::newRow("own department") << russian << 1 << u"1"_s << item.arg(1) << voidItem;
        // Department 12 differs from the receipt's 1, so the item is cancelled with VoidItemEx,
        // which adds 12 as a fifth argument.
        QTest::newRow("another department") << russian << 1 << u"12"_s << item.arg(12) << voidEx.arg(12);
        // Under the English locale ".6" is 0.6 and becomes department 1. The receipt was opened in
        // 2, so VoidItemEx is used with 1.
        QTest::newRow("full stop locale: .6 is 1") << english << 2 << u".6"_s << item.arg(1) << voidEx.arg(1);
        // Under the Russian locale ",6" also gives 1. This equals the receipt's department, so
        // plain VoidItem is used.
        QTest::newRow("comma locale: ,6 is 1") << russian << 1 << u",6"_s << item.arg(1) << voidItem;
        // A leading blank is accepted: " 7" becomes 7, which differs from 1, so VoidItemEx is
        // used.
        QTest::newRow("blanks around") << russian << 1 << u" 7"_s << item.arg(7) << voidEx.arg(7);
    }
    void sections()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, receiptSection);
        QFETCH(QString, text);
        QFETCH(QString, item);
        QFETCH(QString, voidCall);
        // Applies to this row only; init restores the Russian locale before the next one.
        QLocale::setDefault(locale);
        WindowFixture f;
        // The receipt's department is fixed when the window is made; the typed TxtSection is
        // compared with it on voiding.
        auto w = openWindow(f, qint16(receiptSection));
        WindowFixture::type(w.get(), u"TxtSection"_s, text);
        QCOMPARE(f.click(w.get(), u"CmdItem"_s).calls.first(), item);
        QCOMPARE(f.click(w.get(), u"CmdVoidItem"_s).calls.first(), voidCall);
    }

    void refusedFields_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");

        QTest::newRow("item: quantity")
            << u"CmdItem"_s << u"TxtQuantity"_s << u""_s << NC::notWholeNumber(u"Кол-во"_s);
        // 1e10 is past the 32-bit whole numbers, so the item amount is refused as not whole.
        QTest::newRow("item: amount")
            << u"CmdItem"_s << u"TxtAmount"_s << u"1e10"_s << NC::notWholeNumber(u"Сумма"_s);
        // Under the Russian locale the full stop is not a separator, so ".6" is refused here while
        // the English row above accepts it.
        QTest::newRow("item: section by the regional rules")
            << u"CmdItem"_s << u"TxtSection"_s << u".6"_s << NC::notWholeNumber(u"Отдел"_s);
        QTest::newRow("item: section not a number")
            << u"CmdItem"_s << u"TxtSection"_s << u"2x"_s << NC::notWholeNumber(u"Отдел"_s);
        // The void sends the quantity as text, yet still refuses one that is not a number, with
        // the plain not-a-number message.
        QTest::newRow("void: quantity")
            << u"CmdVoidItem"_s << u"TxtQuantity"_s << u"один"_s << NC::notNumber(u"Кол-во"_s);
        QTest::newRow("void: section")
            << u"CmdVoidItem"_s << u"TxtSection"_s << u""_s << NC::notWholeNumber(u"Отдел"_s);
        // The payment amount is checked as a number and not as a whole number, so trailing words
        // refuse it with the not-a-number message.
        QTest::newRow("payment") << u"CmdTender"_s << u"TxtTenderAmount"_s << u"10 руб"_s
                                 << NC::notNumber(u"Сумма"_s);
    }
    void refusedFields()
    {
        QFETCH(QString, control);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, status);
        WindowFixture f;
        auto w = openWindow(f);
        checkRefused(f, w.get(), {field, text}, control, status);
    }

    void payment_data() { addPaymentRows(31); }
    void payment()
    {
        QFETCH(bool, cashPay);
        QFETCH(int, result);
        QFETCH(int, documentOpen);
        QFETCH(bool, endEnabled);
        QFETCH(bool, closes);
        WindowFixture f;
        // Set before the window is opened.
        f.context.m_bCashPay = cashPay;
        auto w = openWindow(f);
        // The answer to GetDeviceInfo(102) after the payment is taken from the row, and the
        // window's state after paying follows from it.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), documentOpen);
        f.driver->setResult(u"Tender2"_s, result);
        WindowFixture::type(w.get(), u"TxtTenderAmount"_s, u"1000,5"_s);
        WindowFixture::type(w.get(), u"TxtTenderCardNum"_s, u"55"_s);
        const CommandOutcome out = f.click(w.get(), u"CmdTender"_s);
        // "1000,5" is sent as the double 1000.5 with tender type 8 as a short. The card number 55
        // is passed and the auth code is empty. GetDeviceInfo(102) comes after the result-text
        // call.
        QCOMPARE(out.calls, (QStringList{u"Tender2(1000.5:double, 8:short, 55:QString, :QString)"_s,
                                         commentCall(result), u"GetDeviceInfo(102:short)"_s}));
        QCOMPARE(out.progress.first(), kEarlierStatus);
        QCOMPARE(out.status, u"Код %1"_s.arg(result));
        QCOMPARE(WindowFixture::isEnabled(w.get(), u"CmdCloseDoc"_s), endEnabled);
        QCOMPARE(w->isVisible(), !closes);
    }

    // Ending and cancelling: 0 closes the window with nothing shown; another result is shown alone.
    void endAndCancel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("result");

        QTest::newRow("end") << u"CmdCloseDoc"_s << u"EndDocument"_s << 0;
        QTest::newRow("end fails") << u"CmdCloseDoc"_s << u"EndDocument"_s << 14;
        QTest::newRow("cancel") << u"CmdCancel"_s << u"CancelDocument"_s << 0;
        QTest::newRow("cancel fails") << u"CmdCancel"_s << u"CancelDocument"_s << 22;
    }
    void endAndCancel()
    {
        QFETCH(QString, control);
        QFETCH(QString, operation);
        QFETCH(int, result);
        WindowFixture f;
        // With cash payment on, the single tender below enables "Завершение чека".
        f.context.m_bCashPay = true;
        auto w = openWindow(f);
        f.click(w.get(), u"CmdTender"_s); // enables "Завершение чека"
        // Put back over what the tender wrote, so the first progress of the end or cancel can be
        // compared with kEarlierStatus.
        WindowFixture::type(w.get(), u"StatusText"_s, kEarlierStatus);
        f.driver->setResult(operation, result);
        const CommandOutcome out = f.click(w.get(), control);
        const QStringList made = {operation + u"()"_s};
        // A successful end or cancel makes only its own call; a failure also fetches the result
        // text.
        QCOMPARE(out.calls, result ? made + QStringList{commentCall(result)} : made);
        QCOMPARE(out.progress.first(), kEarlierStatus);
        QCOMPARE(out.status, result ? u"Код %1"_s.arg(result) : kEarlierStatus);
        // Only result 0 closes the window.
        QCOMPARE(w->isVisible(), result != 0);
    }

    void escapeAndCloseBoxSendNothing()
    {
        WindowFixture f;
        auto w = openWindow(f);
        checkEscapeAndCloseBox(w.get(), u"TxtText"_s, *f.driver);
    }

    void driverFailureIsShown()
    {
        WindowFixture f;
        auto w = openWindow(f);
        // The driver call itself fails with this message. The status shows it after "Ошибка: ",
        // and the window stays open.
        f.driver->setFailure(u"CancelDocument"_s, u"Нет связи"_s);
        QCOMPARE(f.click(w.get(), u"CmdCancel"_s).status, u"Ошибка: Нет связи"_s);
        QVERIFY(w->isVisible());
    }

    void accessibleAndWhole()
    {
        WindowFixture f;
        auto w = openWindow(f);
        checkWhole(w.get());
    }
};

QTEST_MAIN(tst_FormVoidPurchase)
#include "tst_formvoidpurchase.moc"
