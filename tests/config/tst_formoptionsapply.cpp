/*
 * Checks the options window's Apply command against a scripted registrar driver. The tests cover
 * which writes Apply makes and in what order, what the status line and the Apply button show after
 * accepted and refused writes, and how bound number fields, one-shot commands, closing and the tab
 * keys behave. Each test builds a WindowFixture for a driver version and scripts the option values
 * the driver reports. It then opens the window, changes controls through the click and typing
 * helpers, runs the Apply command and compares the recorded driver calls. Every expected write is
 * followed by its comment call, so expected lists are built in pairs by written.
 */
#include "ModalHelper.h"
#include "OptionsWindow.h"
#include "StatusLine.h"
#include "TestPrompts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace OptionsWindow;

namespace {

// A registrar whose values the window shows as they are: everything 0, the shift duration 24.
WindowFixture plainRegistrar(int major = 6, int minor = 1)
{
    WindowFixture f(major, minor);
    // Reporting option 37 as 24 makes the loaded duration match what the field shows, so opening
    // the window leaves nothing to write by itself.
    scriptOptions(*f.driver, {{37, 24}});
    return f;
}

CommandOutcome apply(WindowFixture &f, QWidget *w)
{
    // Runs the CmdApply command through the fixture; the outcome carries the driver calls, the
    // progress texts shown one by one and the final status text.
    return f.click(w, u"CmdApply"_s);
}

// Enables "Применить" by a box that the rows below leave alone.
void enableApply(WindowFixture &f, QWidget *w)
{
    // The second click puts the box back to its loaded value, so Apply is enabled while no value
    // differs; tests use this to show that Apply writes differences only, never just because it
    // was enabled.
    click(f, w, u"CheckUseBothPrinters"_s);
    click(f, w, u"CheckUseBothPrinters"_s);
}

void typeInto(QWidget *w, const QString &field, const QString &text)
{
    // Brings the field's page forward before the fixture types into it, so fields on any tab can
    // be reached.
    showPageOf(w, field);
    WindowFixture::type(w, field, text);
}

// The write and its comment.
QStringList written(const QString &call, int code = 0)
{
    // The code is the driver's answer to the write, e.g. written(setOpt(20, 1), 5) expects option
    // 20's write and then a comment call carrying 5.
    return {call, commentCall(code)};
}

} // namespace

class tst_FormOptionsApply : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test, so all the Russian status and label texts compared below come
    // from one default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // No window is left open.
    void cleanup() { QCOMPARE(visibleTopLevels(), QWidgetList()); }

    void writesDifferencesInOrder()
    {
        WindowFixture f = plainRegistrar();
        // Every SetDriverOpt call answers 3, and SetDeviceOpt refuses only option 20 (its first
        // argument) with 5; every other device write answers 0.
        f.driver->setResult(u"SetDriverOpt"_s, 3);
        f.driver->setHandler(u"SetDeviceOpt"_s, [](QVariantList &args) -> QVariant {
            return args.value(0).toInt() == 20 ? 5 : 0;
        });
        auto w = opened(f);
        // Each applied box goes from its loaded 0 to 1.
        for (const auto &[n, box] : kAppliedBoxes)
            click(f, w.get(), box);
        // The third button of each of these four groups stands for value 2, giving the writes of
        // options 22, 23, 43 and 44 expected below.
        for (const QString &group :
             {u"OptionDateFormat"_s, u"OptionRounding"_s, u"OptionRoundupTaxYield"_s, u"OptionRoundUpTax"_s})
            click(f, w.get(), group + u"_2"_s);
        // The three number fields give options 37, 38 and 39 the values 5, 3 and 2.
        typeInto(w.get(), u"TxtSessionTimeLimit"_s, u"5"_s);
        typeInto(w.get(), u"TxtStartBarCodeHeight"_s, u"3"_s);
        typeInto(w.get(), u"TxtEndBarCodeHeight"_s, u"2"_s);
        click(f, w.get(), u"PaperTypeOption_4"_s);
        typeInto(w.get(), u"ClockCorrectionText"_s, u"-5"_s);
        click(f, w.get(), u"opCodePage_1"_s);
        QVERIFY(applyEnabled(w.get()));

        QStringList expected;
        // The expected order is fixed by the window, not by the order of clicks: boxes first, then
        // the three number fields, the groups, a second run of boxes, paper type, clock,
        // correction and the code page last.
        for (int n : {17, 18, 19, 20, 21, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 42, 45})
            expected << written(setOpt(n, 1), n == 20 ? 5 : 0);
        expected << written(setOpt(37, 5)) << written(setOpt(38, 3)) << written(setOpt(39, 2));
        for (int n : {22, 23, 43, 44})
            expected << written(setOpt(n, 2));
        for (int n : {4, 3, 6, 5, 10, 9, 8, 11, 12, 13, 14, 15, 16})
            expected << written(setOpt(n, 1));
        // Writing continues after option 20 is refused; the code page write is answered 3, a
        // second refusal.
        expected << written(u"SetPaperType(255:short, 0:short)"_s) << written(setOpt(47, 1))
                 << written(setOpt(48, -5)) << written(u"SetDriverOpt(11:short, 1:short)"_s, 3);
        const CommandOutcome out = apply(f, w.get());
        QCOMPARE(out.calls, expected);
        // Each answer shows as it comes, the driver's text alone; the line ends with the first refusal.
        QCOMPARE(out.progress.at(2), u"Код 0"_s);
        QCOMPARE(out.progress.at(8), u"Код 5"_s);
        // The status names the refused option by its label, and the later refusal code 3 does not
        // replace it.
        QCOMPARE(out.status, u"Не записано «Всегда открывать денежный ящик (даже если открыт)»: Код 5"_s);
        QVERIFY(StatusLine::showsError(w->findChild<QLineEdit *>(u"StatusText"_s)));
        // Apply stays enabled because two writes were refused and still differ from what the
        // registrar holds.
        QVERIFY(applyEnabled(w.get()));

        // Everything accepted is now the loaded value; the refused values are written again.
        f.driver->setResult(u"SetDriverOpt"_s, 0);
        f.driver->setHandler(u"SetDeviceOpt"_s, [](QVariantList &) -> QVariant { return 0; });
        const CommandOutcome again = apply(f, w.get());
        // Only the two refused writes are repeated: option 20 and the code page.
        QCOMPARE(again.calls, written(setOpt(20, 1)) + written(u"SetDriverOpt(11:short, 1:short)"_s));
        // With no refusal the status is just the last answer's text.
        QCOMPARE(again.status, u"Код 0"_s);
        QVERIFY(!applyEnabled(w.get()));
        enableApply(f, w.get());
        // Re-enabling Apply with no difference left writes nothing.
        QCOMPARE(apply(f, w.get()).calls, QStringList());
    }

    // On 4.1 and 4.2 the window clears the full cut itself; the cleared box is what it holds, so a change
    // elsewhere writes that change alone (the registrar would refuse option 10).
    void fullCutClearedNotWritten_data()
    {
        // Version 4 with minors 0 to 3; the window clears the full cut only on 4.1 and 4.2.
        QTest::addColumn<int>("minor");
        QTest::newRow("4.0") << 0;
        QTest::newRow("4.1") << 1;
        QTest::newRow("4.2") << 2;
        QTest::newRow("4.3") << 3;
    }
    void fullCutClearedNotWritten()
    {
        QFETCH(int, minor);
        WindowFixture f = plainRegistrar(4, minor);
        // Option 10 is reported ticked, so on 4.1 and 4.2 the loaded value differs from the
        // cleared box the window shows.
        scriptOptions(*f.driver, {{37, 24}, {10, 1}});
        auto w = opened(f);
        click(f, w.get(), u"CheckUseBothPrinters"_s);
        CommandOutcome out = apply(f, w.get());
        // On every minor only option 19 is written: on 4.0 and 4.3 the box holds the loaded 1, and
        // on 4.1 and 4.2 the cleared box counts as loaded.
        QCOMPARE(out.calls, written(setOpt(19, 1)));
        QVERIFY(!applyEnabled(w.get()));
        enableApply(f, w.get());
        out = apply(f, w.get());
        QCOMPARE(out.calls, QStringList());
    }

    void nothingChangedNothingWritten_data()
    {
        // Rows cover versions 2, 5, 6 and 7; only version 6 also runs with the shift reported
        // open.
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("shift");
        QTest::newRow("version 6") << 6 << false;
        QTest::newRow("version 6, shift open") << 6 << true;
        QTest::newRow("version 5") << 5 << false;
        QTest::newRow("version 7") << 7 << false;
        QTest::newRow("version 2") << 2 << false;
    }
    void nothingChangedNothingWritten()
    {
        QFETCH(int, major);
        QFETCH(bool, shift);
        WindowFixture f(major, 1);
        // Values of every kind, the ones the window reads only on version 6 included.
        scriptOptions(*f.driver, {{3, 1}, {22, 2}, {37, 12}, {38, 3}, {45, 1}, {47, 0}, {48, -4}, {49, 1}});
        // GetDeviceInfo for 45 and 4 and GetDriverOpt for 11 are answered per argument, so the
        // paper type, shift state and code page also load as non-zero values.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(45), 5);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), shift ? 1 : 0);
        f.driver->setResultFor(u"GetDriverOpt"_s, qint16(11), 2);
        auto w = opened(f);
        // Loading alone, with every kind of value, never enables Apply.
        QVERIFY(!applyEnabled(w.get()));
        enableApply(f, w.get());
        QVERIFY(applyEnabled(w.get()));
        const CommandOutcome out = apply(f, w.get());
        QCOMPARE(out.calls, QStringList());
        // No write means no answer to show, so the status stays empty.
        QCOMPARE(out.status, QString());
        QVERIFY(!applyEnabled(w.get()));
    }

    // A duration the registrar reports out of 1..24 shows as 24, and Apply writes 24.
    void sessionLimitOutOfRange_data()
    {
        // Each reported duration lies outside 1..24: below, far below and above.
        QTest::addColumn<int>("reported");
        QTest::newRow("0") << 0;
        QTest::newRow("-3") << -3;
        QTest::newRow("25") << 25;
    }
    void sessionLimitOutOfRange()
    {
        QFETCH(int, reported);
        WindowFixture f(6, 1);
        scriptOptions(*f.driver, {{37, reported}});
        auto w = opened(f);
        enableApply(f, w.get());
        // The shown 24 differs from the reported value, so Apply writes it although the user never
        // touched the duration; e.g. reported 25 leads to setOpt(37, 24).
        QCOMPARE(apply(f, w.get()).calls, written(setOpt(37, 24)));
    }

    // Choice made: a registrar value a check box or option group cannot show is written back only
    // when the user changes the control.
    void valueOutsideRangeKept_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("write");

        // Each row names the read operation and its argument, the odd value it reports, the
        // control to click and the single write expected after the click.
        const QString opt = u"GetDeviceOpt"_s;
        QTest::newRow("box 2") << opt << 17 << 2 << u"CheckMinuteBeep"_s << setOpt(17, 1);
        QTest::newRow("box -1") << opt << 3 << -1 << u"CheckPrintTaxesInBill"_s << setOpt(3, 1);
        QTest::newRow("group 5") << opt << 22 << 5 << u"OptionDateFormat_1"_s << setOpt(22, 1);
        // A group value of -1 selects no button, so clicking the first button is a change and
        // writes 0.
        QTest::newRow("group -1, first button")
            << opt << 44 << -1 << u"OptionRoundUpTax_0"_s << setOpt(44, 0);
        QTest::newRow("code page 4") << u"GetDriverOpt"_s << 11 << 4 << u"opCodePage_0"_s
                                     << u"SetDriverOpt(11:short, 0:short)"_s;
        QTest::newRow("paper 3") << u"GetDeviceInfo"_s << 45 << 3 << u"PaperTypeOption_0"_s
                                 << u"SetPaperType(0:short, 0:short)"_s;
        QTest::newRow("clock 2") << opt << 47 << 2 << u"ClockOnCheck"_s << setOpt(47, 0);
    }
    void valueOutsideRangeKept()
    {
        QFETCH(QString, operation);
        QFETCH(int, number);
        QFETCH(int, value);
        QFETCH(QString, control);
        QFETCH(QString, write);
        WindowFixture f = plainRegistrar();
        f.driver->setResultFor(operation, qint16(number), value);
        auto w = opened(f);
        enableApply(f, w.get());
        // Apply enabled with no change keeps the odd value: nothing is written back.
        QCOMPARE(apply(f, w.get()).calls, QStringList());
        click(f, w.get(), control);
        QVERIFY(applyEnabled(w.get()));
        // Touching the control writes exactly its own value and nothing else.
        QCOMPARE(apply(f, w.get()).calls, written(write));
    }

    // A refused write is not taken as applied: the status line names it, "Применить" stays enabled and the
    // next Apply writes it again.
    void refusedWrites_data()
    {
        QTest::addColumn<QString>("operation");
        // Zero marks rows whose operation has no option argument, so every call of it is refused.
        QTest::addColumn<int>("option"); // the refused option (SetDeviceOpt)
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("named");
        const QString set = u"SetDeviceOpt"_s;
        QTest::newRow("box") << set << 17 << u"CheckMinuteBeep"_s << setOpt(17, 1) << u"Ежеминутный сигнал"_s;
        QTest::newRow("group") << set << 43 << u"OptionRoundupTaxYield_1"_s << setOpt(43, 1)
                               << u"Округление при расчете налогооблагаемой базы"_s;
        QTest::newRow("shift duration")
            << set << 37 << u"udSessionTimeLimit"_s << setOpt(37, 23) << u"Продолжительность смены"_s;
        QTest::newRow("code page") << u"SetDriverOpt"_s << 0 << u"opCodePage_2"_s
                                   << u"SetDriverOpt(11:short, 2:short)"_s << u"Кодовая страница"_s;
        QTest::newRow("paper type") << u"SetPaperType"_s << 0 << u"PaperTypeOption_1"_s
                                    << u"SetPaperType(1:short, 0:short)"_s << u"Тип бумаги"_s;
        QTest::newRow("clock") << set << 47 << u"ClockOnCheck"_s << setOpt(47, 1) << u"Часы включены"_s;
        QTest::newRow("clock correction") << set << 48 << u"ClockCorrectionText"_s << setOpt(48, 7)
                                          << u"Поправка суточного хода часов (от -31 до 31)"_s;
    }
    void refusedWrites()
    {
        QFETCH(QString, operation);
        QFETCH(int, option);
        QFETCH(QString, control);
        QFETCH(QString, write);
        QFETCH(QString, named);
        WindowFixture f = plainRegistrar();
        if (option != 0)
            f.driver->setHandler(operation, [option](QVariantList &args) -> QVariant {
                return args.value(0).toInt() == option ? 7 : 0;
            });
        else
            f.driver->setResult(operation, 7);
        auto w = opened(f);
        // Picks how the row changes its control: arrow, typed text or a click.
        if (control == u"udSessionTimeLimit"_s)
            w->findChild<QSpinBox *>(control)->stepDown();
        else if (control == u"ClockCorrectionText"_s)
            typeInto(w.get(), control, u"7"_s);
        else
            click(f, w.get(), control);
        CommandOutcome out = apply(f, w.get());
        QCOMPARE(out.calls, written(write, 7));
        // The status puts the control's label between the quotes, followed by the driver's code
        // text.
        QCOMPARE(out.status, u"Не записано «%1»: Код 7"_s.arg(named));
        QVERIFY(applyEnabled(w.get()));

        out = apply(f, w.get());
        // The refused value is still pending, so the next Apply repeats the same single write.
        QCOMPARE(out.calls, written(write, 7));
    }

    // The correction is the leading number of its text, rounded half to even; a number beyond 16 bits
    // stops Apply before anything is written.
    void clockCorrection_data()
    {
        // Each row gives the typed text and the calls Apply must make; an empty list means no
        // write.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("negative") << u"-5"_s << written(setOpt(48, -5));
        QTest::newRow("half down to even") << u"2.5"_s << written(setOpt(48, 2));
        // Half to even: 2.5 becomes 2 but 3.5 becomes 4.
        QTest::newRow("half up to even") << u"3.5"_s << written(setOpt(48, 4));
        QTest::newRow("leading number") << u"12abc"_s << written(setOpt(48, 12));
        // The comma stops the number, so 6,9 writes 6.
        QTest::newRow("comma ends the number") << u"6,9"_s << written(setOpt(48, 6));
        QTest::newRow("no number") << u"abc"_s << written(setOpt(48, 0));
        QTest::newRow("empty") << QString() << written(setOpt(48, 0));
        // Typing the loaded 5 is no change, so nothing is written.
        QTest::newRow("as loaded") << u"5"_s << QStringList();
        // 99999 is beyond 32767, so Apply stops before any write.
        QTest::newRow("beyond 16 bits") << u"99999"_s << QStringList();
    }
    void clockCorrection()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, calls);
        WindowFixture f = plainRegistrar();
        // Option 48 loads as 5, the value the field shows before typing.
        scriptOptions(*f.driver, {{37, 24}, {48, 5}});
        auto w = opened(f);
        QCOMPARE(WindowFixture::text(w.get(), u"ClockCorrectionText"_s), u"5"_s);
        typeInto(w.get(), u"ClockCorrectionText"_s, typed);
        enableApply(f, w.get());
        const CommandOutcome out = apply(f, w.get());
        QCOMPARE(out.calls, calls);
        // A correction out of 16 bits reports the field and range in the status, and Apply stays
        // enabled so the user can correct it.
        if (typed == u"99999"_s) {
            QCOMPARE(out.status,
                     u"Ошибка: в поле «Поправка суточного хода часов (от -31 до 31)» должно быть целое "
                     u"число от -32768 до 32767."_s);
            QVERIFY(applyEnabled(w.get()));
        }
    }

    // Version 5: the printer page is inert and Apply writes none of its values nor option 45.
    void printerPageInertBelowSix()
    {
        WindowFixture f = plainRegistrar(5, 1);
        // Option 45 is reported ticked and the paper type as 4, values the window must ignore
        // below version 6.
        scriptOptions(*f.driver, {{37, 24}, {45, 1}});
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(45), 4);
        auto w = opened(f);
        // The clock box shows ticked yet disabled, the correction shows 0 and no paper button is
        // chosen, whatever the driver reports.
        QVERIFY(ticked(w.get(), u"ClockOnCheck"_s));
        QVERIFY(!enabledOnPage(w.get(), u"ClockOnCheck"_s));
        QCOMPARE(WindowFixture::text(w.get(), u"ClockCorrectionText"_s), u"0"_s);
        QVERIFY(!enabledOnPage(w.get(), u"ClockCorrectionText"_s));
        QCOMPARE(chosen(w.get(), u"PaperTypeOption"_s), -1);
        QVERIFY(!enabledOnPage(w.get(), u"fraPaperType"_s));
        QVERIFY(!ticked(w.get(), u"CheckStartSessionNotNullMoney"_s));
        enableApply(f, w.get());
        // Even with Apply enabled nothing is written, option 45 included.
        QCOMPARE(apply(f, w.get()).calls, QStringList());
    }

    // Version 7: option 45's box stays changeable but is neither loaded nor written.
    void keepMoneyAboveSix()
    {
        WindowFixture f = plainRegistrar(7, 1);
        // Option 45 is reported ticked, yet the box loads unticked on version 7.
        scriptOptions(*f.driver, {{37, 24}, {45, 1}});
        auto w = opened(f);
        QVERIFY(!ticked(w.get(), u"CheckStartSessionNotNullMoney"_s));
        click(f, w.get(), u"CheckStartSessionNotNullMoney"_s);
        QVERIFY(ticked(w.get(), u"CheckStartSessionNotNullMoney"_s));
        QVERIFY(applyEnabled(w.get()));
        // The click enabled Apply, but the box's value is never written.
        QCOMPARE(apply(f, w.get()).calls, QStringList());
    }

    // What enables "Применить": a change of a value Apply writes; never a one-shot command.
    void applyEnabling_data()
    {
        QTest::addColumn<QString>("control");
        // The typed column picks how the control is used; enables is whether that alone must
        // enable Apply.
        QTest::addColumn<QString>("typed"); // empty: a click; "+": the up-down's arrow
        QTest::addColumn<bool>("enables");
        QTest::newRow("option box") << u"CheckMinuteBeep"_s << QString() << true;
        QTest::newRow("header page box") << u"CheckCenterHeader"_s << QString() << true;
        QTest::newRow("zero total box") << u"CheckPrintZeroSumTax2"_s << QString() << true;
        QTest::newRow("option group") << u"OptionRounding_2"_s << QString() << true;
        QTest::newRow("paper type") << u"PaperTypeOption_3"_s << QString() << true;
        QTest::newRow("code page") << u"opCodePage_2"_s << QString() << true;
        QTest::newRow("clock") << u"ClockOnCheck"_s << QString() << true;
        QTest::newRow("height arrow") << u"udStartBarCodeHeight"_s << u"+"_s << true;
        QTest::newRow("typed duration") << u"TxtSessionTimeLimit"_s << u"12"_s << true;
        QTest::newRow("typed correction") << u"ClockCorrectionText"_s << u"5"_s << true;
        QTest::newRow("picture box") << u"PrintPic1Check"_s << QString() << false;
        QTest::newRow("bold header box") << u"CheckBoldHeader_0"_s << QString() << false;
        QTest::newRow("header line") << u"TxtHeader_0"_s << u"Магазин"_s << false;
        QTest::newRow("day") << u"TxtDay"_s << u"15"_s << false;
        QTest::newRow("code type") << u"opCodeType_8"_s << QString() << false;
        QTest::newRow("bar-code text box") << u"CheckPrintCodeBefore"_s << QString() << false;
        QTest::newRow("bar-code height") << u"TxtBarCodeHeight"_s << u"60"_s << false;
        QTest::newRow("image number arrow") << u"udNumImage"_s << u"+"_s << false;
        // Each one-shot command button is clicked as a row of its own and must leave Apply
        // disabled.
        for (const QString &command :
             {u"CmdSetHeader"_s, u"CmdSetDate"_s, u"CmdSetTime"_s, u"CmdProgramBarCode"_s,
              u"CmdProgramBarCodeDirect"_s, u"CmdBrowseImageFile"_s, u"CmdLoadImage"_s, u"CmdSetImage"_s,
              u"CmdDeleteImage"_s, u"cmdLoadImages"_s, u"cmdSetPrintPic"_s})
            QTest::newRow(qPrintable(command)) << command << QString() << false;
    }
    void applyEnabling()
    {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(bool, enables);
        TestPrompts prompts;
        // Answers the next file-name prompt with this path, for the commands that ask for an image
        // file.
        prompts.nextFileName(u"/tmp/logo.bmp"_s);
        WindowFixture f = plainRegistrar();
        auto w = opened(f);
        auto act = [&] {
            if (typed == u"+"_s)
                w->findChild<QSpinBox *>(control)->stepUp();
            else if (!typed.isEmpty())
                typeInto(w.get(), control, typed);
            else
                QVERIFY(!click(f, w.get(), control).status.startsWith(u'<'));
        };
        act();
        QCOMPARE(applyEnabled(w.get()), enables);
        // A one-shot command leaves an enabled "Применить" as it is, too.
        if (!enables) {
            enableApply(f, w.get());
            act();
            QVERIFY(applyEnabled(w.get()));
        }
    }

    // The number fields bound to up-downs: a number within the range moves the up-down; anything else
    // puts the up-down's value back, with a leading blank.
    void boundFields_data()
    {
        // Each row types text into a field bound to an up-down and gives the up-down's value and
        // field text that must follow.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("upDown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        const QString session = u"TxtSessionTimeLimit"_s, sessionUd = u"udSessionTimeLimit"_s;
        // 30 lies beyond the duration's range, so the up-down keeps 24 and the field shows it back
        // as " 24".
        QTest::newRow("duration 30") << session << sessionUd << u"30"_s << 24 << u" 24"_s;
        QTest::newRow("duration 12") << session << sessionUd << u"12"_s << 12 << u"12"_s;
        QTest::newRow("duration 0") << session << sessionUd << u"0"_s << 24 << u" 24"_s;
        QTest::newRow("duration cleared") << session << sessionUd << QString() << 24 << u" 24"_s;
        // 12.5 moves the up-down to 12 but the field keeps the typed text.
        QTest::newRow("duration 12.5") << session << sessionUd << u"12.5"_s << 12 << u"12.5"_s;
        QTest::newRow("start height 4")
            << u"TxtStartBarCodeHeight"_s << u"udStartBarCodeHeight"_s << u"4"_s << 0 << u" 0"_s;
        QTest::newRow("start height 3")
            << u"TxtStartBarCodeHeight"_s << u"udStartBarCodeHeight"_s << u"3"_s << 3 << u"3"_s;
        QTest::newRow("end height -1")
            << u"TxtEndBarCodeHeight"_s << u"udEndBarCodeHeight"_s << u"-1"_s << 0 << u" 0"_s;
        QTest::newRow("image 300") << u"TxtNumImage"_s << u"udNumImage"_s << u"300"_s << 0 << u" 0"_s;
        // 255 is refused as an image number while 254 is taken.
        QTest::newRow("image 255") << u"TxtNumImage"_s << u"udNumImage"_s << u"255"_s << 0 << u" 0"_s;
        QTest::newRow("image 254") << u"TxtNumImage"_s << u"udNumImage"_s << u"254"_s << 254 << u"254"_s;
        QTest::newRow("image 7") << u"TxtNumImage"_s << u"udNumImage"_s << u"7"_s << 7 << u"7"_s;
        // The bar-code height falls back to 50, and this field shows it without the leading blank.
        QTest::newRow("bar-code height 300")
            << u"TxtBarCodeHeight"_s << u"udBarCodeHeight"_s << u"300"_s << 50 << u"50"_s;
        QTest::newRow("bar-code height 0")
            << u"TxtBarCodeHeight"_s << u"udBarCodeHeight"_s << u"0"_s << 50 << u"50"_s;
        QTest::newRow("line width 3") << u"TxtWidth"_s << u"udWidth"_s << u"3"_s << 3 << u"3"_s;
        // Scaling 4 is refused and 0 comes back, again without the blank.
        QTest::newRow("scaling 4") << u"TxtScaling"_s << u"udScaling"_s << u"4"_s << 0 << u"0"_s;
    }
    void boundFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, upDown);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, shown);
        WindowFixture f = plainRegistrar();
        auto w = opened(f);
        typeInto(w.get(), field, typed);
        QCOMPARE(upDownValue(w.get(), upDown), value);
        QCOMPARE(WindowFixture::text(w.get(), field), shown);
    }

    void arrowsWriteTheField()
    {
        WindowFixture f = plainRegistrar();
        auto w = opened(f);
        // The loaded duration shows with the leading blank the up-down writes.
        QCOMPARE(WindowFixture::text(w.get(), u"TxtSessionTimeLimit"_s), u" 24"_s);
        w->findChild<QSpinBox *>(u"udSessionTimeLimit"_s)->stepDown();
        // An arrow step rewrites the field in the same form.
        QCOMPARE(WindowFixture::text(w.get(), u"TxtSessionTimeLimit"_s), u" 23"_s);
        typeInto(w.get(), u"TxtSessionTimeLimit"_s, u"12"_s);
        // The typed 12, not the arrow's 23, is what Apply writes.
        QCOMPARE(apply(f, w.get()).calls, written(setOpt(37, 12)));
    }

    void closingWritesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Закрыть") << false;
        QTest::newRow("Esc") << true;
    }
    void closingWritesNothing()
    {
        QFETCH(bool, escape);
        WindowFixture f = plainRegistrar();
        auto w = opened(f);
        // Two pending changes that closing must not write.
        click(f, w.get(), u"CheckMinuteBeep"_s);
        click(f, w.get(), u"OptionRounding_1"_s);
        // Drops the loading calls, so only calls made while closing are counted.
        f.driver->clearCalls();
        if (escape)
            QTest::keyClick(w->findChild<QLineEdit *>(u"StatusText"_s), Qt::Key_Escape);
        else
            QTest::mouseClick(w->findChild<QPushButton *>(u"CmdCancel"_s), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        // Both ways close the window as rejected.
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QVERIFY(f.driver->calls().isEmpty());
    }

    // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs, with or without Alt, whatever control has the key.
    void tabKeys_data()
    {
        // Pages are numbered 0 to 7; moving past either end wraps round.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("to");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
        QTest::newRow("next") << 0 << int(Qt::Key_Tab) << ctrl << 1;
        QTest::newRow("next from the last") << 7 << int(Qt::Key_Tab) << ctrl << 0;
        QTest::newRow("previous") << 3 << int(Qt::Key_Tab) << (ctrl | shift) << 2;
        QTest::newRow("previous from the first") << 0 << int(Qt::Key_Tab) << (ctrl | shift) << 7;
        QTest::newRow("previous as back tab") << 0 << int(Qt::Key_Backtab) << (ctrl | shift) << 7;
        QTest::newRow("next with Alt") << 7 << int(Qt::Key_Tab) << (ctrl | alt) << 0;
        QTest::newRow("previous with Alt") << 5 << int(Qt::Key_Backtab) << (ctrl | shift | alt) << 4;
        // Tab alone and Alt+Tab move focus only, never the page.
        QTest::newRow("Tab alone") << 2 << int(Qt::Key_Tab) << 0 << 2;
        QTest::newRow("Alt+Tab") << 2 << int(Qt::Key_Tab) << alt << 2;
    }
    void tabKeys()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, to);
        WindowFixture f = plainRegistrar();
        auto w = opened(f);
        selectPage(w.get(), from);
        // A field of the page has the key.
        QWidget *target = nullptr;
        // The first child of the start page that takes Tab focus receives the key.
        for (QWidget *c : w->findChild<QWidget *>(u"picOptions_%1"_s.arg(from))->findChildren<QWidget *>())
            if (c->focusPolicy() & Qt::TabFocus) {
                target = c;
                break;
            }
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->findChild<QTabBar *>(u"tbsOptions"_s)->currentIndex(), to);
        // Only the page reached is visible and enabled; all others are hidden and disabled.
        for (int page = 0; page < 8; ++page) {
            QWidget *p = w->findChild<QWidget *>(u"picOptions_%1"_s.arg(page));
            QCOMPARE(p->isVisible(), page == to);
            QCOMPARE(p->isEnabled(), page == to);
        }
    }

    // A driver failure while loading is shown; the window stays usable.
    void failureWhileLoading()
    {
        // Default fixture, with no options scripted.
        WindowFixture f;
        // Every GetDeviceOpt call fails with this message.
        f.driver->setFailure(u"GetDeviceOpt"_s, u"Нет связи с устройством"_s);
        FormOptions w(f.context);
        w.show();
        QCOMPARE(WindowFixture::status(&w), u"Ошибка: Нет связи с устройством"_s);
        // Loading stops at the first failure: two GetDeviceInfo calls and one GetDeviceOpt.
        QCOMPARE(f.driver->operations(),
                 (QStringList{u"GetDeviceInfo"_s, u"GetDeviceInfo"_s, u"GetDeviceOpt"_s}));
        // The failed load leaves Apply disabled, but a change still enables it.
        QVERIFY(!applyEnabled(&w));
        click(f, &w, u"CheckMinuteBeep"_s);
        QVERIFY(applyEnabled(&w));
    }
};

// Creates the application and runs every slot of the test class in declaration order.
QTEST_MAIN(tst_FormOptionsApply)
#include "tst_formoptionsapply.moc"
