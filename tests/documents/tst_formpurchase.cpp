/*
 * Tests the purchase window against a recording driver: its controls, the call each command builds
 * from the field texts, the refusal of bad texts, and the counter refresh that follows. Each test
 * opens the window through openWindow, which makes flag 102 read 1, and may then override driver
 * answers before clicking. Most commands log their call, then a comment call for its result, then
 * the GetDocInfo counter reads. Payment and error reset read flag 102 first and refresh the
 * counters only while the receipt is open. Counter 15 is read only from registrar version 3 on.
 */
#include "DocumentWindowChecks.h"
#include "FormPurchase.h"
#include "NumberConversions.h"
#include "dlgStatus.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

namespace {

// The counter refresh of the purchase window, in order; the memory counter from version 3.
QStringList refreshCalls(bool withMemory = true)
{
    // Tests compare the tail of a command's calls with this list; without memory it stops at
    // GetDocInfo(9).
    return withMemory ? docInfoCalls({2, 3, 4, 5, 6, 9, 15}) : docInfoCalls({2, 3, 4, 5, 6, 9});
}

// A purchase window on the fixture's driver for a receipt opened in `section`, shown, with a registrar
// that keeps the document open.
std::unique_ptr<FormPurchase> openWindow(WindowFixture &f, qint16 section = 1)
{
    // An empty earlier status leaves the status line unfilled, so a command's first progress text
    // is what it shows itself.
    return openDocumentWindow<FormPurchase>(f, QString(), section);
}

} // namespace

class tst_FormPurchase : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each one starts in the Russian locale with the comma as
    // decimal separator.
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Every test must close its windows; one left open makes closeLeftWindows return more than 0.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void controls()
    {
        WindowFixture f;
        // The constructor's section is kept in m_nSection, while the Отдел field still shows its
        // own default "1". The sections tests use the constructor's value as the receipt's
        // department.
        FormPurchase w(f.context, 4);
        QCOMPARE(w.objectName(), u"FormPurchase"_s);
        QCOMPARE(w.windowTitle(), u"Покупка"_s);
        QCOMPARE(w.m_nSection, qint16(4));
        // ButtonExpectation defaults to enabled, so every button, including the receipt's end,
        // must be enabled from the start. No button may be a default button either.
        checkButtons(&w, {
                             {u"CmdItem"_s, u"Добавить"_s},
                             {u"CmdVoidItem"_s, u"Отменить"_s},
                             {u"CmdItemChange"_s, u"Абсолютная Скидка / Наценка"_s},
                             {u"CmdProcChange"_s, u"Процентная Скидка / Наценка"_s},
                             {u"CmdAbsoluteChangeText"_s, u"Абсолютная Скидка / Наценка с текстом"_s},
                             {u"CmdTender"_s, u"Платеж"_s},
                             {u"CmdResetError"_s, u"Сброс ошибки"_s},
                             {u"CmdStatus"_s, u"Статус..."_s},
                             {u"CmdCloseDoc"_s, u"Завершение чека"_s},
                         });
        // A maximum length of 0 means the field keeps QLineEdit's default limit. The counter
        // fields and the status line must be read-only.
        checkFields(&w, {
                            {u"TxtQuantity"_s, u"1000"_s, u"Кол-во"_s, 8},
                            {u"TxtAmount"_s, u"100"_s, u"Цена"_s, 9},
                            {u"TxtText"_s, u"Item1"_s, u"Название"_s},
                            {u"TxtSection"_s, u"1"_s, u"Отдел"_s, 2},
                            {u"TxtAbsCh"_s, u"-100"_s, u"коп."_s},
                            {u"TxtChProc"_s, u"-10"_s, u"%"_s},
                            {u"TxtAbsChText"_s, u"-100"_s, u"коп."_s},
                            {u"TxtAbsoluteChangeText"_s, QString(), u"Текст"_s},
                            {u"TxtTenderAmount"_s, u"5000"_s, u"Сумма"_s, 10},
                            {u"TxtTenderCardNum"_s, QString(), u"N Карты"_s},
                            {u"TxtTenderAuthCode"_s, QString(), u"N Документа"_s},
                            {u"TxtUnicalItems"_s, QString(), u"Уникальных позиций"_s, 0, true},
                            {u"TxtAllItems"_s, QString(),
                             u"Общее число с учетом кол-ва каждой товарной позиции"_s, 0, true},
                            {u"TxtAllAmount"_s, QString(), u"Общая стоимость заказа"_s, 0, true},
                            {u"TxtTenders"_s, QString(), u"Кол-во операций оплаты"_s, 0, true},
                            {u"TxtAllTenderAmount"_s, QString(), u"Общая сумма оплаты"_s, 0, true},
                            {u"TxtFreeDocItems"_s, QString(), u"Осталось позиций"_s, 0, true},
                            {u"TxtFreeDocMemory"_s, QString(), u"Осталось памяти"_s, 0, true},
                            {u"StatusText"_s, QString(), u"Статус"_s, 0, true},
                        });
        QCOMPARE(w.findChild<QGroupBox *>(u"fraCorrection"_s)->title(), u"Скидка(-) Наценка(+)"_s);
        QCOMPARE(w.findChild<QGroupBox *>(u"fraDocument"_s)->title(), u"Текущий документ"_s);
        // Nothing is read when the window opens: the counters stay empty until the first command.
        w.show();
        QVERIFY(f.driver->calls().isEmpty());
        QCOMPARE(WindowFixture::text(&w, u"TxtAllAmount"_s), QString());
    }

    // Each command: its progress text, its call, "Статус: " and the driver's text, the counters.
    void commands_data()
    {
        // Each row gives the button, the driver operation whose result is set, the progress text
        // and the exact call built from the default fields. VoidItem receives the quantity as
        // text, ItemPurchase as a whole number.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("call");

        QTest::newRow("item") << u"CmdItem"_s << u"ItemPurchase"_s << u"Добавление товарной позиции..."_s
                              << u"ItemPurchase(1000:int, 100:int, Item1:QString, 1:short)"_s;
        QTest::newRow("void") << u"CmdVoidItem"_s << u"VoidItem"_s << u"Отмена товарной позиции ..."_s
                              << u"VoidItem(1000:QString, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("absolute") << u"CmdItemChange"_s << u"AbsoluteCorrection"_s
                                  << u"Абсолютная скидка/наценка..."_s << u"AbsoluteCorrection(-100:int)"_s;
        QTest::newRow("percent") << u"CmdProcChange"_s << u"PercentCorrection"_s
                                 << u"Процентная скидка/наценка..."_s << u"PercentCorrection(-10:int)"_s;
        QTest::newRow("absolute with text")
            << u"CmdAbsoluteChangeText"_s << u"AbsoluteCorrectionText"_s
            << u"Абсолютная скидка/наценка с текстом..."_s << u"AbsoluteCorrectionText(-100:int, :QString)"_s;
    }
    void commands()
    {
        QFETCH(QString, control);
        QFETCH(QString, operation);
        QFETCH(QString, progress);
        QFETCH(QString, call);
        // Each command runs once with success and once with failure code 13, each in a fresh
        // fixture; the counters are refreshed in both cases and the window stays.
        for (int result : {0, 13}) {
            WindowFixture f;
            auto w = openWindow(f);
            f.driver->setResult(operation, result);
            const CommandOutcome out = f.click(w.get(), control);
            // The order is fixed: the command, the comment for its result, then the seven counter
            // reads.
            QCOMPARE(out.calls, QStringList({call, commentCall(result)}) + refreshCalls());
            // The first progress entry is the text shown before the call; the final status
            // replaces it.
            QCOMPARE(out.progress.first(), progress);
            QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
            QVERIFY(w->isVisible());
        }
    }

    void fieldsReachTheCalls()
    {
        WindowFixture f;
        auto w = openWindow(f);
        WindowFixture::type(w.get(), u"TxtQuantity"_s, u"2,5"_s);
        WindowFixture::type(w.get(), u"TxtAmount"_s, u"4500"_s);
        WindowFixture::type(w.get(), u"TxtText"_s, u"Молоко"_s);
        // Quantities and percentages become whole numbers with halves going to the even neighbour:
        // "2,5" gives 2 here and "7,5" gives 8 below. VoidItem gets the quantity text unchanged,
        // "2,5".
        QCOMPARE(f.click(w.get(), u"CmdItem"_s).calls.first(),
                 u"ItemPurchase(2:int, 4500:int, Молоко:QString, 1:short)"_s);
        QCOMPARE(f.click(w.get(), u"CmdVoidItem"_s).calls.first(),
                 u"VoidItem(2,5:QString, 4500:int, Молоко:QString, 0:int)"_s);
        WindowFixture::type(w.get(), u"TxtAbsChText"_s, u"250"_s);
        WindowFixture::type(w.get(), u"TxtAbsoluteChangeText"_s, u"Наценка за доставку"_s);
        QCOMPARE(f.click(w.get(), u"CmdAbsoluteChangeText"_s).calls.first(),
                 u"AbsoluteCorrectionText(250:int, Наценка за доставку:QString)"_s);
        WindowFixture::type(w.get(), u"TxtChProc"_s, u"7,5"_s);
        QCOMPARE(f.click(w.get(), u"CmdProcChange"_s).calls.first(), u"PercentCorrection(8:int)"_s);
    }

    // The department is the number at the start of the field (full stop, halves to even); an item of
    // the receipt's own department is cancelled with VoidItem, another with VoidItemEx.
    void sections_data()
    {
        QTest::addColumn<int>("receiptSection");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("voidCall");

        const QString voidItem = u"VoidItem(1000:QString, 100:int, Item1:QString, 0:int)"_s;
        const QString voidEx = u"VoidItemEx(1000:QString, 100:int, Item1:QString, 0:int, %1:short)"_s;
        const QString item = u"ItemPurchase(1000:int, 100:int, Item1:QString, %1:short)"_s;
        // Traced rows: ".6" reads as 0.6 and rounds to 1, which differs from receipt department 2,
        // so VoidItemEx carries 1. "2x" and "2," stop at the first character that is not part of
        // the number and give 2, equal to the receipt's, so plain VoidItem is used. "ab" gives 0.
        QTest::newRow("own department") << 1 << u"1"_s << item.arg(1) << voidItem;
        QTest::newRow("another department") << 1 << u"2"_s << item.arg(2) << voidEx.arg(2);
        QTest::newRow("another department, two digits") << 1 << u"12"_s << item.arg(12) << voidEx.arg(12);
        QTest::newRow(".6 rounds to 1") << 2 << u".6"_s << item.arg(1) << voidEx.arg(1);
        QTest::newRow("1. is 1") << 1 << u"1."_s << item.arg(1) << voidItem;
        QTest::newRow("text after the number") << 2 << u"2x"_s << item.arg(2) << voidItem;
        QTest::newRow("comma ends the number") << 2 << u"2,"_s << item.arg(2) << voidItem;
        QTest::newRow("no number: 0") << 2 << u"ab"_s << item.arg(0) << voidEx.arg(0);
    }
    void sections()
    {
        QFETCH(int, receiptSection);
        QFETCH(QString, text);
        QFETCH(QString, item);
        QFETCH(QString, voidCall);
        WindowFixture f;
        auto w = openWindow(f, qint16(receiptSection));
        WindowFixture::type(w.get(), u"TxtSection"_s, text);
        // The field keeps the typed text; only the call arguments carry the parsed number.
        QCOMPARE(WindowFixture::text(w.get(), u"TxtSection"_s), text);
        QCOMPARE(f.click(w.get(), u"CmdItem"_s).calls.first(), item);
        QCOMPARE(f.click(w.get(), u"CmdVoidItem"_s).calls.first(), voidCall);
    }

    void refusedFields_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");

        // Whole-number fields refuse empty text, a lone minus, a percent sign and "9e99" with
        // notWholeNumber. VoidItem's quantity and the payment amount take notNumber instead, for
        // "1.5" under the Russian locale and for empty text. Each refusal names the field by its
        // label or the button's caption.
        QTest::newRow("item: quantity")
            << u"CmdItem"_s << u"TxtQuantity"_s << u"abc"_s << NC::notWholeNumber(u"Кол-во"_s);
        QTest::newRow("item: price") << u"CmdItem"_s << u"TxtAmount"_s << u""_s
                                     << NC::notWholeNumber(u"Цена"_s);
        QTest::newRow("void: quantity")
            << u"CmdVoidItem"_s << u"TxtQuantity"_s << u"1.5"_s << NC::notNumber(u"Кол-во"_s);
        QTest::newRow("void: price") << u"CmdVoidItem"_s << u"TxtAmount"_s << u"9e99"_s
                                     << NC::notWholeNumber(u"Цена"_s);
        QTest::newRow("absolute") << u"CmdItemChange"_s << u"TxtAbsCh"_s << u"-"_s
                                  << NC::notWholeNumber(u"Абсолютная Скидка / Наценка"_s);
        QTest::newRow("percent") << u"CmdProcChange"_s << u"TxtChProc"_s << u"10%"_s
                                 << NC::notWholeNumber(u"Процентная Скидка / Наценка"_s);
        QTest::newRow("absolute with text") << u"CmdAbsoluteChangeText"_s << u"TxtAbsChText"_s << u"x"_s
                                            << NC::notWholeNumber(u"Абсолютная Скидка / Наценка с текстом"_s);
        QTest::newRow("payment: not a number")
            << u"CmdTender"_s << u"TxtTenderAmount"_s << u""_s << NC::notNumber(u"Сумма"_s);
    }
    void refusedFields()
    {
        QFETCH(QString, control);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, status);
        WindowFixture f;
        auto w = openWindow(f);
        // checkRefused asserts that no driver call is made, that the refusal status appears and
        // that the window stays open.
        checkRefused(f, w.get(), {field, text}, control, status);
    }

    // After a payment and after an error reset the registrar says whether the receipt is still open.
    void documentCheck_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("documentOpen");

        // Built from the default fields: amount 5000 as a double, tender 8 as a short, and empty
        // card and document texts.
        const QString tender = u"Tender2(5000:double, 8:short, :QString, :QString)"_s;
        QTest::newRow("payment, still open") << u"CmdTender"_s << tender << u"Платеж..."_s << 0 << 1;
        QTest::newRow("payment ends the receipt") << u"CmdTender"_s << tender << u"Платеж..."_s << 0 << 0;
        QTest::newRow("failed payment, still open") << u"CmdTender"_s << tender << u"Платеж..."_s << 31 << 1;
        QTest::newRow("failed payment, receipt gone")
            << u"CmdTender"_s << tender << u"Платеж..."_s << 31 << 0;
        QTest::newRow("error reset, still open")
            << u"CmdResetError"_s << u"ResetError()"_s << u"Сброс ошибки..."_s << 0 << 1;
        QTest::newRow("error reset, receipt cancelled meanwhile")
            << u"CmdResetError"_s << u"ResetError()"_s << u"Сброс ошибки..."_s << 0 << 0;
    }
    void documentCheck()
    {
        QFETCH(QString, control);
        QFETCH(QString, call);
        QFETCH(QString, progress);
        QFETCH(int, result);
        QFETCH(int, documentOpen);
        WindowFixture f;
        auto w = openWindow(f);
        // Overrides the 1 that openWindow set, so this row's value is what the window reads after
        // the command.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), documentOpen);
        // Cuts the call text at its first parenthesis to get the operation name: "ResetError()"
        // gives "ResetError".
        f.driver->setResult(call.section(u'(', 0, 0), result);
        const CommandOutcome out = f.click(w.get(), control);
        const QStringList made = {call, commentCall(result), u"GetDeviceInfo(102:short)"_s};
        // The counters are refreshed only when the flag says the receipt is open. With 0 the calls
        // end at the flag read, and the window closes.
        QCOMPARE(out.calls, documentOpen ? made + refreshCalls() : made);
        QCOMPARE(out.progress.first(), progress);
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
        QCOMPARE(w->isVisible(), documentOpen != 0);
        // In this window no result, failed or not, disables the receipt's end.
        QVERIFY(WindowFixture::isEnabled(w.get(), u"CmdCloseDoc"_s));
    }

    void paymentTexts()
    {
        WindowFixture f;
        auto w = openWindow(f);
        WindowFixture::type(w.get(), u"TxtTenderAmount"_s, u"2500,75"_s);
        WindowFixture::type(w.get(), u"TxtTenderCardNum"_s, u"1234"_s);
        WindowFixture::type(w.get(), u"TxtTenderAuthCode"_s, u"77"_s);
        // "2500,75" is read in the Russian locale as 2500.75. Card and document texts pass through
        // unchanged.
        QCOMPARE(f.click(w.get(), u"CmdTender"_s).calls.first(),
                 u"Tender2(2500.75:double, 8:short, 1234:QString, 77:QString)"_s);
    }

    void endDocument_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("ended") << 0;
        QTest::newRow("not fully paid") << 14;
    }
    void endDocument()
    {
        QFETCH(int, result);
        WindowFixture f;
        auto w = openWindow(f);
        f.driver->setResult(u"EndDocument"_s, result);
        // A successful end logs only the call and its comment and closes the window. A failure
        // such as 14 also refreshes the counters and keeps the window open.
        const CommandOutcome out = f.click(w.get(), u"CmdCloseDoc"_s);
        const QStringList made = {u"EndDocument()"_s, commentCall(result)};
        QCOMPARE(out.calls, result ? made + refreshCalls() : made);
        QCOMPARE(out.progress.first(), u"Завершение чека..."_s);
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
        QCOMPARE(w->isVisible(), result != 0);
    }

    // The memory counter exists from version 3; with an older registrar the field is never filled.
    void memoryCounter_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("withMemory");
        QTest::newRow("version 2") << 2 << false;
        QTest::newRow("version 3") << 3 << true;
        QTest::newRow("version 6") << 6 << true;
    }
    void memoryCounter()
    {
        QFETCH(int, major);
        QFETCH(bool, withMemory);
        // The fixture is built for the row's major version, which decides whether counter 15 is
        // read.
        WindowFixture f(major);
        // Each counter number n answers 200 + n, so each field's text shows which number filled
        // it: TxtAllAmount shows 204.
        for (int n : {2, 3, 4, 5, 6, 9, 15})
            f.driver->setResultFor(u"GetDocInfo"_s, qint16(n), 200 + n);
        auto w = openWindow(f);
        // mid(2) skips ItemPurchase and its comment call, leaving the refresh reads.
        QCOMPARE(f.click(w.get(), u"CmdItem"_s).calls.mid(2), refreshCalls(withMemory));
        const QList<std::pair<QString, int>> shown = {
            {u"TxtAllItems"_s, 2},       {u"TxtUnicalItems"_s, 3},     {u"TxtAllAmount"_s, 4},
            {u"TxtTenders"_s, 5},        {u"TxtAllTenderAmount"_s, 6}, {u"TxtFreeDocItems"_s, 9},
            {u"TxtFreeDocMemory"_s, 15},
        };
        for (const auto &[field, number] : shown) {
            // Only TxtFreeDocMemory, number 15, depends on the version; on version 2 it stays
            // empty.
            const bool filled = number != 15 || withMemory;
            QCOMPARE(WindowFixture::text(w.get(), field), filled ? QString::number(200 + number) : QString());
        }
    }

    void statusWindow()
    {
        WindowFixture f(6);
        auto w = openWindow(f);
        QString opened;
        // Starts as true, so the check below also fails when the modal is not a dlgStatus and the
        // flag is never read.
        bool printerOnly = true;
        QWidget *owner = nullptr;
        // Registers a handler for the modal that the click opens. The handler records its class,
        // flag and parent, then closes it so that the click can return.
        whenModal([&](QWidget *modal) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            if (auto *status = qobject_cast<dlgStatus *>(modal))
                printerOnly = status->m_bPrinterOnly;
            owner = modal->parentWidget();
            modal->close();
        });
        const CommandOutcome out = f.click(w.get(), u"CmdStatus"_s);
        QCOMPARE(opened, u"dlgStatus"_s);
        QVERIFY(!printerOnly);
        // The status dialog must be parented to the purchase window.
        QCOMPARE(owner, w.get());
        // The whole status list was read, the purchase-mode flag last.
        QCOMPARE(out.calls.last(), u"GetDeviceOpt(46:short)"_s);
        QVERIFY(w->isVisible());
    }

    void escapeAndCloseBoxSendNothing()
    {
        WindowFixture f;
        auto w = openWindow(f);
        // Escape and Enter are pressed in the payment amount field; the shared check also clears
        // the driver log first.
        checkEscapeAndCloseBox(w.get(), u"TxtTenderAmount"_s, *f.driver);
    }

    void driverFailureIsShown()
    {
        WindowFixture f;
        auto w = openWindow(f);
        f.driver->setFailure(u"ItemPurchase"_s, u"Неверный тип аргумента"_s);
        const CommandOutcome out = f.click(w.get(), u"CmdItem"_s);
        QCOMPARE(out.status, u"Ошибка: Неверный тип аргумента"_s);
        // Only ItemPurchase is logged: a failed dispatch skips both the comment and the counter
        // refresh.
        QCOMPARE(out.calls.size(), 1); // no counters after a failed dispatch
        QVERIFY(w->isVisible());
    }

    void accessibleAndWhole_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("version 2") << 2;
        QTest::newRow("version 6") << 6;
    }
    void accessibleAndWhole()
    {
        QFETCH(int, major);
        WindowFixture f(major);
        // Counter 4 answers a ten-digit amount, so the layout is checked with long text in the
        // total field.
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(4), 1234567890);
        auto w = openWindow(f);
        // The click fills the counters before the checks. Both versions run, and version 2 leaves
        // the memory counter empty.
        f.click(w.get(), u"CmdItem"_s);
        checkWhole(w.get());
        auto *amount = w->findChild<QLineEdit *>(u"TxtAllAmount"_s);
        // The total field must be wider than the pixel advance of its ten-digit text in the
        // field's own font.
        QVERIFY(amount->width() > amount->fontMetrics().horizontalAdvance(amount->text()));
    }
};

// Supplies main(), which creates the application object and runs each private slot as a test.
QTEST_MAIN(tst_FormPurchase)
#include "tst_formpurchase.moc"
