/*
 * Drives the sale window's commands against the fixture's recording driver and checks, for each
 * command, the driver calls made in order, the first progress text, the final status line and
 * whether the window stays open. Each test builds a WindowFixture for a major version and opens
 * the sale window with SaleWindow::open. It then fills named fields with WindowFixture::type, may
 * script driver results with setResult or setResultFor, and clicks through f.click, whose
 * CommandOutcome carries calls, progress and status. Most commands are expected to be followed by
 * commentCall for their result code and then refreshCalls, while refused input must reach the
 * driver not at all. Every test closes the window it opened, because cleanup fails while any
 * top-level window is still visible.
 */
#include "FormSale.h"
#include "ModalHelper.h"
#include "NumberConversions.h"
#include "SaleWindow.h"
#include "TestPrompts.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;
using SaleWindow::child;
using SaleWindow::refreshCalls;

// The commands of the sale window: positions, corrections, text lines, payments, ending and
// cancelling the receipt; the calls each makes, its progress and result texts, and when it closes.
class tst_SaleCommands : public QObject
{
    Q_OBJECT

private slots:
    // The Russian locale makes the comma the decimal separator, so rows such as "2,5" rounding to
    // 2 and the refusal of "1.5" as a price depend on it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Runs after every test function and every data row, which is why each test ends with
    // form->close().
    void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

    // One row per position command: the button's object name, the OptionPosType button index as
    // the row names use it (0 goods, 1 tare, 2 tare return), the typed quantity, the first
    // progress text and the exact call string, argument types included.
    void positions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("section");   // the department the receipt was opened with
        QTest::addColumn<QString>("typed"); // TxtSection; empty: as loaded
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("call");

        // add and cancel are object names of the two position buttons; q is the quantity typed in
        // most rows.
        const QString add = u"CmdItem"_s, cancel = u"CmdVoidItem"_s;
        const QString q = u"1000"_s;
        // When TxtSection is left as loaded, the plain Item call is sent without any department
        // argument.
        QTest::newRow("add goods, loaded department")
            << add << 0 << 1 << QString() << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // A negative loaded department still gives plain Item, since the loaded value is not sent.
        QTest::newRow("add goods, loaded negative department")
            << add << 0 << -4 << QString() << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // Typing the department the receipt was opened with (3) still gives Item; the Ex form
        // appears in these rows only when the typed department differs from the opened one.
        QTest::newRow("add goods, same department typed")
            << add << 0 << 3 << u"3"_s << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // Typed 2 against opened 1 selects ItemEx, which appends the department as a short.
        QTest::newRow("add goods, other department")
            << add << 0 << 1 << u"2"_s << q << u"Добавление товарной позиции..."_s
            << u"ItemEx(1000:int, 100:int, Item1:QString, 0:int, 2:short)"_s;
        // Leading digits are kept and trailing letters dropped, so "2abc" yields the same call as
        // "2".
        QTest::newRow("department 2 then letters")
            << add << 0 << 1 << u"2abc"_s << q << u"Добавление товарной позиции..."_s
            << u"ItemEx(1000:int, 100:int, Item1:QString, 0:int, 2:short)"_s;
        // Text with no leading digits reads as 0; 0 differs from the opened 1, so ItemEx carries
        // 0.
        QTest::newRow("department letters only is 0")
            << add << 0 << 1 << u"abc"_s << q << u"Добавление товарной позиции..."_s
            << u"ItemEx(1000:int, 100:int, Item1:QString, 0:int, 0:short)"_s;
        // The same text against an opened department of 0 compares equal, so plain Item is sent.
        QTest::newRow("department letters only equals 0")
            << add << 0 << 0 << u"abc"_s << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // Unlike the price field in refusedInput, the department accepts a full stop: 1.6 rounds
        // to 2, equal to the opened 2, so plain Item.
        QTest::newRow("department full stop 1.6 rounds to 2")
            << add << 0 << 2 << u"1.6"_s << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // The leading space is ignored and 2.5 rounds half to even to 2, which differs from the
        // opened 1, giving ItemEx with 2.
        QTest::newRow("department 2.5 rounds to even 2")
            << add << 0 << 1 << u" 2.5"_s << q << u"Добавление товарной позиции..."_s
            << u"ItemEx(1000:int, 100:int, Item1:QString, 0:int, 2:short)"_s;
        // The quantity's int argument is rounded half to even: "2,5" becomes 2.
        QTest::newRow("add quantity rounds half to even")
            << add << 0 << 1 << QString() << u"2,5"_s << u"Добавление товарной позиции..."_s
            << u"Item(2:int, 100:int, Item1:QString, 0:int)"_s;
        // Tare (kind 1) sends ItemTare with the same arguments Item would get.
        QTest::newRow("add tare") << add << 1 << 1 << QString() << q
                                  << u"Добавление позиции продажи тары..."_s
                                  << u"ItemTare(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // A differing department turns tare into ItemTareEx, department last as a short.
        QTest::newRow("add tare, other department")
            << add << 1 << 1 << u"7"_s << q << u"Добавление позиции продажи тары..."_s
            << u"ItemTareEx(1000:int, 100:int, Item1:QString, 0:int, 7:short)"_s;
        // Tare return (kind 2) sends only two ints, price 100 before the typed quantity 3000; the
        // typed department 7 is not sent.
        QTest::newRow("add tare return: price first")
            << add << 2 << 1 << u"7"_s << u"3000"_s << u"Добавление позиции возврата тары..."_s
            << u"ReturnTare(100:int, 3000:int)"_s;
        // Void calls pass the quantity as QString instead of int; the progress text has a space
        // before its ellipsis and must match exactly.
        QTest::newRow("void goods") << cancel << 0 << 1 << QString() << q << u"Отмена товарной позиции ..."_s
                                    << u"VoidItem(1000:QString, 100:int, Item1:QString, 0:int)"_s;
        // The void quantity goes out verbatim, leading space and comma included, with no rounding.
        QTest::newRow("void goods, quantity as typed")
            << cancel << 0 << 1 << QString() << u" 2,5"_s << u"Отмена товарной позиции ..."_s
            << u"VoidItem( 2,5:QString, 100:int, Item1:QString, 0:int)"_s;
        // A full stop is kept as typed as well.
        QTest::newRow("void goods, quantity with a full stop as typed")
            << cancel << 0 << 1 << QString() << u"1.5"_s << u"Отмена товарной позиции ..."_s
            << u"VoidItem(1.5:QString, 100:int, Item1:QString, 0:int)"_s;
        // A differing department selects VoidItemEx, with the same department rule as adding.
        QTest::newRow("void goods, other department")
            << cancel << 0 << 1 << u"2"_s << q << u"Отмена товарной позиции ..."_s
            << u"VoidItemEx(1000:QString, 100:int, Item1:QString, 0:int, 2:short)"_s;
        // Voiding tare sends VoidItemTare with the quantity as text.
        QTest::newRow("void tare") << cancel << 1 << 1 << QString() << q
                                   << u"Отмена позиции продажи тары..."_s
                                   << u"VoidItemTare(1000:QString, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("void tare, other department")
            << cancel << 1 << 1 << u"9"_s << q << u"Отмена позиции продажи тары..."_s
            << u"VoidItemTareEx(1000:QString, 100:int, Item1:QString, 0:int, 9:short)"_s;
        // Voiding a tare return sends the price first and the quantity as text; its progress text
        // starts with the same word as the adding texts.
        QTest::newRow("void tare return: price first, quantity as text")
            << cancel << 2 << 1 << u"9"_s << u"3000"_s << u"Добавление позиции отмены возврата тары..."_s
            << u"VoidReturnTare(100:int, 3000:QString)"_s;
    }
    // Opens version 6 with the row's department, picks the position kind, overwrites TxtSection
    // only when the row gives text, types the quantity and clicks the button.
    void positions()
    {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(int, section);
        QFETCH(QString, typed);
        QFETCH(QString, quantity);
        QFETCH(QString, progress);
        QFETCH(QString, call);

        WindowFixture f(6);
        // The department is opened as a 16-bit value, matching the short the Ex calls carry.
        auto form = SaleWindow::open(f, qint16(section));
        child<QButtonGroup>(form, u"OptionPosType"_s)->button(kind)->click();
        // isNull rather than isEmpty: a QString() row leaves the loaded department, while an empty
        // but non-null string would be typed.
        if (!typed.isNull())
            WindowFixture::type(form.get(), u"TxtSection"_s, typed);
        WindowFixture::type(form.get(), u"TxtQuantity"_s, quantity);

        const CommandOutcome out = f.click(form.get(), button);
        // The list comparison is order-sensitive: the position call, then the comment for result
        // 0, then the refresh sequence.
        QCOMPARE(out.calls, (QStringList{call, commentCall(0)} + refreshCalls()));
        // value(0) returns an empty string when no progress was recorded, so a missing progress
        // text fails the comparison instead of crashing.
        QCOMPARE(out.progress.value(0), progress);
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        QVERIFY(form->isVisible());
        form->close();
    }

    // A failing position call still fetches the error comment and refreshes the window's figures.
    void positionFailureRefreshes()
    {
        WindowFixture f(4);
        auto form = SaleWindow::open(f);
        f.driver->setResult(u"Item"_s, 12);
        // The refresh is seen working through GetDocInfo for 2, whose 777 must land in
        // TxtAllItems.
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(2), 777);
        const CommandOutcome out = f.click(form.get(), u"CmdItem"_s);
        QCOMPARE(out.calls,
                 (QStringList{u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s, commentCall(12)} +
                  refreshCalls()));
        QCOMPARE(out.status, u"Статус: Код 12"_s);
        QCOMPARE(WindowFixture::text(form.get(), u"TxtAllItems"_s), u"777"_s);
        // The quantity field keeps its value of 1000 after the failure.
        QCOMPARE(WindowFixture::text(form.get(), u"TxtQuantity"_s), u"1000"_s);
        QVERIFY(form->isVisible());
        form->close();
    }

    // Each row types one invalid text into one field of a version 6 window and expects the
    // NumberConversions message built from that field's label.
    void refusedInput_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        QTest::newRow("add: quantity letters")
            << 6 << u"CmdItem"_s << u"TxtQuantity"_s << u"abc"_s << NC::notWholeNumber(u"Кол-во"_s);
        // A null row types an empty text, which is refused as not a whole number.
        QTest::newRow("add: quantity empty")
            << 6 << u"CmdItem"_s << u"TxtQuantity"_s << QString() << NC::notWholeNumber(u"Кол-во"_s);
        QTest::newRow("add: price with full stop (comma locale)")
            << 6 << u"CmdItem"_s << u"TxtAmount"_s << u"1.5"_s << NC::notWholeNumber(u"Цена"_s);
        // 3000000000 is above the 32-bit int maximum of 2147483647, so the price is refused.
        QTest::newRow("add: price beyond 32 bits")
            << 6 << u"CmdItem"_s << u"TxtAmount"_s << u"3000000000"_s << NC::notWholeNumber(u"Цена"_s);
        QTest::newRow("add: tax group letters")
            << 6 << u"CmdItem"_s << u"TxtTaxGroup"_s << u"A"_s << NC::notWholeNumber(u"Налог"_s);
        // 40000 is above the qint16 maximum of 32767, so the 16-bit message is used.
        QTest::newRow("add: department beyond 16 bits")
            << 6 << u"CmdItem"_s << u"TxtSection"_s << u"40000"_s << NC::notWholeNumber16(u"Отдел"_s);
        // The void quantity is checked only as a number (notNumber), in line with positions
        // sending "1.5" and " 2,5" verbatim.
        QTest::newRow("void: quantity letters")
            << 6 << u"CmdVoidItem"_s << u"TxtQuantity"_s << u"много"_s << NC::notNumber(u"Кол-во"_s);
        QTest::newRow("void: price letters")
            << 6 << u"CmdVoidItem"_s << u"TxtAmount"_s << u"x"_s << NC::notWholeNumber(u"Цена"_s);
        QTest::newRow("void: tax group empty")
            << 6 << u"CmdVoidItem"_s << u"TxtTaxGroup"_s << QString() << NC::notWholeNumber(u"Налог"_s);
        // -40000 is below the qint16 minimum of -32768.
        QTest::newRow("void: department beyond 16 bits")
            << 6 << u"CmdVoidItem"_s << u"TxtSection"_s << u"-40000"_s << NC::notWholeNumber16(u"Отдел"_s);
        // "-1o0" contains the letter o, so it is not a whole number.
        QTest::newRow("absolute correction") << 6 << u"CmdItemChange"_s << u"TxtAbsCh"_s << u"-1o0"_s
                                             << NC::notWholeNumber(u"Абсолютная Скидка / Наценка"_s);
        QTest::newRow("percent correction") << 6 << u"CmdProcChange"_s << u"TxtChProc"_s << u"%"_s
                                            << NC::notWholeNumber(u"Процентная Скидка / Наценка"_s);
        // The text correction's amount lives in TxtAbsChText, a different field from the
        // TxtAbsoluteChangeText used for its text in commands_data.
        QTest::newRow("correction with text")
            << 6 << u"CmdAbsoluteChangeText"_s << u"TxtAbsChText"_s << QString()
            << NC::notWholeNumber(u"Абсолютная Скидка / Наценка с текстом"_s);
        // Tender amounts are checked with notNumber because they accept fractions such as the 12,5
        // in tender_data.
        QTest::newRow("tender amount")
            << 6 << u"CmdTender"_s << u"TxtTenderAmount"_s << u"пятьсот"_s << NC::notNumber(u"Сумма"_s);
        QTest::newRow("text line number")
            << 6 << u"cmdText"_s << u"TxtNumTextLine"_s << u"второй"_s << NC::notNumber(u"№"_s);
    }
    // Types the row's text, clicks, and checks that the command was refused before any driver call
    // and disturbed no other input.
    void refusedInput()
    {
        QFETCH(int, major);
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);

        WindowFixture f(major);
        auto form = SaleWindow::open(f);
        // Fails here if the field's name does not match a line edit, before type is given an
        // unknown name.
        QVERIFY(child<QLineEdit>(form, field));
        WindowFixture::type(form.get(), field, text);
        // The three position fields are concatenated so that any change a refused command makes to
        // them shows up as one inequality.
        auto positionInputs = [&form] {
            return WindowFixture::text(form.get(), u"TxtQuantity"_s) +
                   WindowFixture::text(form.get(), u"TxtAmount"_s) +
                   WindowFixture::text(form.get(), u"TxtSection"_s);
        };
        const QString before = positionInputs();
        const CommandOutcome out = f.click(form.get(), button);
        // Refused input reaches the driver not at all, not even for an error comment.
        QCOMPARE(out.calls.size(), 0);
        QCOMPARE(out.status, message);
        // The refused text stays in its field.
        QCOMPARE(WindowFixture::text(form.get(), field), text);
        QCOMPARE(positionInputs(), before);
        QVERIFY(form->isVisible());
        form->close();
    }

    // Commands without position arguments: the trigger's name, an optional field and text to type
    // first, the first progress text, the exact call, and whether the refresh sequence follows the
    // comment.
    void commands_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("refresh");

        // With nothing typed, the default in TxtAbsCh gives an absolute correction of -100.
        QTest::newRow("absolute") << u"CmdItemChange"_s << QString() << QString()
                                  << u"Абсолютная скидка/наценка..."_s << u"AbsoluteCorrection(-100:int)"_s
                                  << true;
        QTest::newRow("absolute surcharge")
            << u"CmdItemChange"_s << u"TxtAbsCh"_s << u"250"_s << u"Абсолютная скидка/наценка..."_s
            << u"AbsoluteCorrection(250:int)"_s << true;
        // The percent field's default gives -10.
        QTest::newRow("percent default")
            << u"CmdProcChange"_s << QString() << QString() << u"Процентная скидка/наценка..."_s
            << u"PercentCorrection(-10:int)"_s << true;
        // -2,5 rounds half to even to -2.
        QTest::newRow("percent -2,5 to even")
            << u"CmdProcChange"_s << u"TxtChProc"_s << u"-2,5"_s << u"Процентная скидка/наценка..."_s
            << u"PercentCorrection(-2:int)"_s << true;
        // 3,5 rounds half to even to 4.
        QTest::newRow("percent 3,5 to even")
            << u"CmdProcChange"_s << u"TxtChProc"_s << u"3,5"_s << u"Процентная скидка/наценка..."_s
            << u"PercentCorrection(4:int)"_s << true;
        // Only the text is typed; the amount -100 comes from its own field's default.
        QTest::newRow("absolute with text")
            << u"CmdAbsoluteChangeText"_s << u"TxtAbsoluteChangeText"_s << u"Скидка постоянному"_s
            << u"Абсолютная скидка/наценка с текстом..."_s
            << u"AbsoluteCorrectionText(-100:int, Скидка постоянному:QString)"_s << true;
        QTest::newRow("correct last") << u"CmdCorrection"_s << QString() << QString()
                                      << u"Отмена последней операции..."_s << u"CorrectLastItem()"_s << true;
        QTest::newRow("repeat") << u"CmdRepeat"_s << QString() << QString()
                                << u"Повтор последней операции..."_s << u"RepeatItem()"_s << true;
        // Printing the subtotal is followed by the comment only, with no refresh.
        QTest::newRow("subtotal") << u"CmdItog"_s << QString() << QString()
                                  << u"Печать промежуточного итога..."_s << u"PrintResult()"_s << false;
        // Clearing extra lines is likewise not followed by a refresh.
        QTest::newRow("clear extra lines")
            << u"mnClearExtraStrings"_s << QString() << QString() << u"Очистка строк в конце чека..."_s
            << u"ClearExtraStrings2()"_s << false;
        QTest::newRow("reset payments") << u"CmdTenderReset"_s << QString() << QString()
                                        << u"Сброс данных оплаты..."_s << u"ResetPayInfo()"_s << true;
    }
    void commands()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, progress);
        QFETCH(QString, call);
        QFETCH(bool, refresh);

        // Runs every row with result 0 and with 3 to show the call sequence is the same either way
        // and only the status code differs.
        for (int result : {0, 3}) {
            // A fresh fixture per pass, so calls recorded in the first pass are not counted in the
            // second.
            WindowFixture f(6);
            auto form = SaleWindow::open(f);
            if (!field.isEmpty())
                WindowFixture::type(form.get(), field, text);
            // The operation name is the call string cut at its first parenthesis:
            // "AbsoluteCorrection(-100:int)" gives "AbsoluteCorrection".
            f.driver->setResult(call.left(call.indexOf(u'(')), result);
            const CommandOutcome out = f.click(form.get(), trigger);
            QCOMPARE(out.calls,
                     (QStringList{call, commentCall(result)} + (refresh ? refreshCalls() : QStringList())));
            QCOMPARE(out.progress.value(0), progress);
            QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
            QVERIFY(form->isVisible());
            form->close();
        }
    }

    // Per these rows the window closes exactly when device information 102 reads 0, whatever the
    // reset returned.
    void resetError_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("documentOpen");
        QTest::addColumn<bool>("closes");
        QTest::newRow("still open") << 0 << 1 << false;
        QTest::newRow("no document any more") << 0 << 0 << true;
        QTest::newRow("failed, still open") << 5 << 1 << false;
        QTest::newRow("failed, no document any more") << 5 << 0 << true;
    }
    void resetError()
    {
        QFETCH(int, result);
        QFETCH(int, documentOpen);
        QFETCH(bool, closes);
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        // 13 is left unscripted here, so the reset goes ahead without a question.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), documentOpen);
        f.driver->setResult(u"ResetError"_s, result);
        const CommandOutcome out = f.click(form.get(), u"CmdResetError"_s);
        // Whether the reset would cancel the receipt is read first; the progress text comes with the reset.
        QCOMPARE(out.progress.value(1), u"Сброс ошибки..."_s);
        // After the comment, 102 is read; the refresh calls follow only when the window stays
        // open.
        QCOMPARE(out.calls, (QStringList{u"GetDeviceInfo(13:short)"_s, u"ResetError()"_s, commentCall(result),
                                         u"GetDeviceInfo(102:short)"_s} +
                             (closes ? QStringList() : refreshCalls())));
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
        QCOMPARE(form->isVisible(), !closes);
        form->close();
    }

    // A reset that would cancel the receipt (caught by a failure, device information 13) asks first; Enter
    // answers "Нет", which sends nothing.
    void resetErrorCancellingReceipt_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("reset");
        // Closing the box, like answering No, sends no reset.
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("box closed") << int(QMessageBox::Cancel) << false;
    }
    void resetErrorCancellingReceipt()
    {
        QFETCH(int, answer);
        QFETCH(bool, reset);
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        // Device information 13 set to 1 makes the reset ask first.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(13), 1);
        // 102 is set to 1 so that, after a Yes, the window stays open.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        // TestPrompts records each message box asked and answers it with the queued button.
        TestPrompts prompts;
        prompts.nextAnswer(QMessageBox::StandardButton(answer));
        const CommandOutcome out = f.click(form.get(), u"CmdResetError"_s);
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().kind, u"question"_s);
        // The default button is No, so Enter declines.
        QCOMPARE(prompts.asked.first().defaultButton, QMessageBox::No);
        QVERIFY(prompts.asked.first().text.contains(u"отменит"_s));
        QCOMPARE(out.calls.value(0), u"GetDeviceInfo(13:short)"_s);
        QCOMPARE(out.calls.contains(u"ResetError()"_s), reset);
        // On refusal only the 13 read happened, and the status explains that the document stays
        // open.
        if (!reset) {
            QCOMPARE(out.calls.size(), 1);
            QCOMPARE(out.status, u"Сброс ошибки не выполнен: документ остается открытым."_s);
        }
        QVERIFY(form->isVisible());
        form->close();
    }

    // The text line command depends on the major version: the number field is ignored by v5, sent
    // by v6, and v7 makes no call.
    void textLine_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("call");
        QTest::newRow("v5 prints the line")
            << 5 << u"2"_s << u"Печать текстовой строки..."_s << u"TextLine(Спасибо за покупку:QString)"_s;
        // Version 6 sends AddExtraString2 with the line and the number, both as text.
        QTest::newRow("v6 adds an extra line")
            << 6 << u"2"_s << u"Добавление текстовой строки в конце чека..."_s
            << u"AddExtraString2(Спасибо за покупку:QString, 2:QString)"_s;
        // An empty number is not refused here and goes out as an empty string.
        QTest::newRow("v6 empty number sent as typed")
            << 6 << QString() << u"Добавление текстовой строки в конце чека..."_s
            << u"AddExtraString2(Спасибо за покупку:QString, :QString)"_s;
        // Empty progress and call mark the version 7 row, in which only the refresh calls are
        // made.
        QTest::newRow("v7 only refreshes") << 7 << u"2"_s << QString() << QString();
    }
    void textLine()
    {
        QFETCH(int, major);
        QFETCH(QString, number);
        QFETCH(QString, progress);
        QFETCH(QString, call);
        WindowFixture f(major);
        auto form = SaleWindow::open(f);
        WindowFixture::type(form.get(), u"TxtTextLine"_s, u"Спасибо за покупку"_s);
        WindowFixture::type(form.get(), u"TxtNumTextLine"_s, number);
        // The status is preset so the version 7 row can show that the command leaves it untouched.
        WindowFixture::type(form.get(), u"StatusText"_s, u"прежний текст"_s);
        const CommandOutcome out = f.click(form.get(), u"cmdText"_s);
        if (call.isEmpty()) {
            QCOMPARE(out.calls, refreshCalls());
            QCOMPARE(out.status, u"прежний текст"_s);
        } else {
            QCOMPARE(out.calls, (QStringList{call, commentCall(0)} + refreshCalls()));
            QCOMPARE(out.progress.value(0), progress);
            QCOMPARE(out.status, u"Статус: Код 0"_s);
        }
        form->close();
    }

    // tenderIndex -1 keeps the combo's default selection; a null amount keeps the default amount.
    void tender_data()
    {
        QTest::addColumn<int>("tenderIndex");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("call");
        // The defaults give amount 5000 and tender code 8.
        QTest::newRow("cash, defaults") << -1 << QString() << QString() << QString()
                                        << u"Tender2(5000:double, 8:int, :QString, :QString)"_s;
        // Combo index 5 sends code 6, as the row name says.
        QTest::newRow("cheque is 6") << 5 << u"1500"_s << QString() << QString()
                                     << u"Tender2(1500:double, 6:int, :QString, :QString)"_s;
        // "12,5" is read with the comma and sent as the double 12.5; card and authorisation go out
        // as typed text.
        QTest::newRow("card 1 with numbers")
            << 0 << u"12,5"_s << u"4000 1234"_s << u"A77"_s
            << u"Tender2(12.5:double, 1:int, 4000 1234:QString, A77:QString)"_s;
        // 0,01 is sent as 0.01 with no scaling.
        QTest::newRow("credit, no scaling") << 6 << u"0,01"_s << QString() << QString()
                                            << u"Tender2(0.01:double, 7:int, :QString, :QString)"_s;
    }
    void tender()
    {
        QFETCH(int, tenderIndex);
        QFETCH(QString, amount);
        QFETCH(QString, card);
        QFETCH(QString, auth);
        QFETCH(QString, call);
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        // 102 reads 1, so the window stays open and refreshes after paying.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        if (tenderIndex >= 0)
            child<QComboBox>(form, u"ComboTenderID"_s)->setCurrentIndex(tenderIndex);
        if (!amount.isNull())
            WindowFixture::type(form.get(), u"TxtTenderAmount"_s, amount);
        // Card and authorisation are always typed, empty in most rows, and arrive as empty
        // strings.
        WindowFixture::type(form.get(), u"TxtTenderCardNum"_s, card);
        WindowFixture::type(form.get(), u"TxtTenderAuthCode"_s, auth);
        const CommandOutcome out = f.click(form.get(), u"CmdTender"_s);
        QCOMPARE(out.calls,
                 (QStringList{call, commentCall(0), u"GetDeviceInfo(102:short)"_s} + refreshCalls()));
        QCOMPARE(out.progress.value(0), u"Платеж..."_s);
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        QVERIFY(form->isVisible());
        form->close();
    }

    // Only 0 from 102 closes the window; 1 and 2 keep it open. The end button is re-enabled only
    // after a successful payment.
    void tenderClosing_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("documentOpen");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("closeDocEnabled");
        QTest::newRow("paid, receipt still open") << 0 << 1 << false << true;
        QTest::newRow("paid, open flag other than 1") << 0 << 2 << false << true;
        QTest::newRow("paid, registrar ended the receipt") << 0 << 0 << true << true;
        QTest::newRow("failed, receipt still open") << 9 << 1 << false << false;
        QTest::newRow("failed, registrar reports no receipt") << 9 << 0 << true << false;
    }
    void tenderClosing()
    {
        QFETCH(int, result);
        QFETCH(int, documentOpen);
        QFETCH(bool, closes);
        QFETCH(bool, closeDocEnabled);
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        // The end button is disabled first so the test can see whether the payment enables it
        // again.
        child<QWidget>(form, u"CmdCloseDoc"_s)->setEnabled(false);
        f.driver->setResult(u"Tender2"_s, result);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), documentOpen);
        // GetDocInfo 5 and 6 supply the counts the refresh writes to TxtTenders and
        // TxtAllTenderAmount.
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(5), 1);
        f.driver->setResultFor(u"GetDocInfo"_s, qint16(6), 5000);
        const CommandOutcome out = f.click(form.get(), u"CmdTender"_s);
        // operations() holds names only; the first three are fixed whatever the row.
        QCOMPARE(f.driver->operations().mid(0, 3),
                 (QStringList{u"Tender2"_s, u"GetErrorComment"_s, u"GetDeviceInfo"_s}));
        // When the window closes, nothing follows the 102 read; otherwise the whole refresh
        // sequence does.
        QCOMPARE(f.driver->operations().size(), closes ? 3 : 3 + refreshCalls().size());
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
        QCOMPARE(form->isVisible(), !closes);
        QCOMPARE(WindowFixture::isEnabled(form.get(), u"CmdCloseDoc"_s), closeDocEnabled);
        if (closes) {
            // The window closes through acceptance, leaving the Accepted result.
            QCOMPARE(form->result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(WindowFixture::text(form.get(), u"TxtTenders"_s), u"1"_s);
            QCOMPARE(WindowFixture::text(form.get(), u"TxtAllTenderAmount"_s), u"5000"_s);
        }
        form->close();
    }

    // A successful end or cancel makes one call with no comment, keeps the progress text as status
    // and accepts the window. A failed end adds the comment and a refresh, and a failed cancel
    // adds the comment only.
    void endAndCancel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("closes");
        QTest::newRow("end") << u"CmdCloseDoc"_s << 0 << u"Завершение чека..."_s
                             << QStringList{u"EndDocument()"_s} << u"Завершение чека..."_s << true;
        QTest::newRow("end fails") << u"CmdCloseDoc"_s << 4 << u"Завершение чека..."_s
                                   << (QStringList{u"EndDocument()"_s, commentCall(4)} + refreshCalls())
                                   << u"Статус: Код 4"_s << false;
        QTest::newRow("cancel") << u"CmdCancel"_s << 0 << u"Отмена чека..."_s
                                << QStringList{u"CancelDocument()"_s} << u"Отмена чека..."_s << true;
        QTest::newRow("cancel fails: no refresh")
            << u"CmdCancel"_s << 4 << u"Отмена чека..."_s
            << QStringList{u"CancelDocument()"_s, commentCall(4)} << u"Статус: Код 4"_s << false;
    }
    void endAndCancel()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(QString, progress);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        QFETCH(bool, closes);
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        // chopped(2) drops the trailing "()", turning "EndDocument()" into the operation name
        // "EndDocument".
        f.driver->setResult(calls.first().chopped(2), result);
        const CommandOutcome out = f.click(form.get(), button);
        QCOMPARE(out.progress.value(0), progress);
        QCOMPARE(out.calls, calls);
        QCOMPARE(out.status, status);
        QCOMPARE(form->isVisible(), !closes);
        if (closes)
            QCOMPARE(form->result(), int(QDialog::Accepted));
        form->close();
    }

    // A driver failure with a message is shown as "Ошибка: " plus that message instead of a status
    // code, and the window stays open.
    void driverFailureIsShown()
    {
        WindowFixture f(6);
        auto form = SaleWindow::open(f);
        f.driver->setFailure(u"Item"_s, u"Неверный тип аргумента"_s);
        const CommandOutcome out = f.click(form.get(), u"CmdItem"_s);
        QCOMPARE(out.status, u"Ошибка: Неверный тип аргумента"_s);
        QVERIFY(form->isVisible());
        form->close();
    }
};

// Creates the application object and runs every private slot in declaration order.
QTEST_MAIN(tst_SaleCommands)
#include "tst_salecommands.moc"
