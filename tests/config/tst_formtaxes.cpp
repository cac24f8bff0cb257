/*
 * Tests the tax settings window against a scripted registrar driver held by WindowFixture.
 * script() answers the reads the window makes when shown, and the helpers read back the four rate
 * fields, the eight chain fields and whether the rates are enabled. Each test builds a fixture for
 * a major version, scripts it, builds FormTaxes on the fixture's context and shows it. It then
 * types and clicks, and compares the recorded driver calls, progress texts and status line. Apply
 * is expected to write only what differs from the loaded values: rates, then chains, then option
 * 7.
 */
#include "ConfigSteps.h"
#include "FormTaxes.h"
#include "NumberConversions.h"
#include "StatusLine.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "dlgEditChain.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ConfigSteps;

namespace {

const QString kEmpty = u"00000000000000000000"_s;

// The chains the recording registrar holds: chain n is its letter of "abcdABCD" followed by zeros.
QString chainOf(int n)
{
    // n is taken as 1-based and expected in 1..8: chainOf(2) picks index 1 of "abcdABCD", 'b', and
    // appends 19 zeros, giving a 20-character chain; chainOf(5) gives 'A' and zeros.
    return QString(u"abcdABCD"_s[n - 1]) + QString(19, u'0');
}

// A registrar with rates 1800, 1000, 0, 50, the chains above, the shift and option 7 as given.
void script(WindowFixture &f, int sessionOpen, int useChains)
{
    // load() treats any nonzero answer here (1 or 2) as an open shift, which disables the rate
    // fields.
    f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), sessionOpen);
    const QList<int> rates = {1800, 1000, 0, 50};
    // The argument is the 1-based rate number; QList::value returns 0 for an index outside 0..3,
    // so a fifth rate would read as 0.
    f.driver->setHandler(u"GetTaxRate"_s, [rates](QVariantList &args) -> QVariant {
        return rates.value(args.value(0).toInt() - 1);
    });
    f.driver->setHandler(u"GetTaxChain"_s,
                         [](QVariantList &args) -> QVariant { return chainOf(args.value(0).toInt()); });
    // In load() only 1 ticks the box; the row answering 2 leaves it unticked yet still disables
    // the rates.
    f.driver->setResultFor(u"GetDeviceOpt"_s, qint16(7), useChains);
}

QLineEdit *field(QWidget *w, const QString &name)
{
    // findChild searches all descendants by object name and returns null when none matches.
    return w->findChild<QLineEdit *>(name);
}

QStringList rateTexts(QWidget *w)
{
    QStringList out;
    // Rate fields are numbered from 1 (Text1..Text4), chain fields from 0 (TextChain_0..7), so
    // chain field i shows chain i+1.
    for (int i = 1; i <= 4; ++i)
        out << field(w, u"Text%1"_s.arg(i))->text();
    return out;
}

QStringList chainTexts(QWidget *w)
{
    QStringList out;
    for (int i = 0; i < 8; ++i)
        out << field(w, u"TextChain_%1"_s.arg(i))->text();
    return out;
}

bool ratesEnabled(QWidget *w)
{
    // Both any and all are tracked so that a group only partly enabled fails the comparison below
    // instead of passing as disabled.
    bool any = false, all = true;
    for (int i = 1; i <= 4; ++i) {
        const bool on = WindowFixture::isEnabled(w, u"Text%1"_s.arg(i));
        any = any || on;
        all = all && on;
    }
    // QCOMPARE returns from the function it sits in when it fails; the immediately called lambda
    // keeps that return out of ratesEnabled, which must return bool, while QTest still records the
    // failure.
    [&] { QCOMPARE(any, all); }(); // the four go together
    return all;
}

// Builds the expected sequence of reads made on show: for major 6 this is 1 + 4 + 1 + 1 + 8 = 15
// calls, for major 2 it is 6.
QStringList loadCalls(int major)
{
    QStringList calls{u"GetDeviceInfo(4:short)"_s};
    for (int n = 1; n <= 4; ++n)
        calls << u"GetTaxRate(%1:short)"_s.arg(n);
    calls << u"GetDeviceInfo(201:short)"_s;
    // Option 7 and the chains are read only from version 3 up, which is why the v2 row keeps the
    // chain fields empty and the box disabled.
    if (major >= 3) {
        calls << u"GetDeviceOpt(7:short)"_s;
        for (int n = 1; n <= 8; ++n)
            calls << u"GetTaxChain(%1:short)"_s.arg(n);
    }
    return calls;
}

} // namespace

class tst_FormTaxes : public QObject
{
    Q_OBJECT

private slots:
    // Under this locale a comma is the decimal separator, so the "comma is not a separator" row in
    // rateConversion shows that rate parsing does not follow the locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Any window still open after a test, such as an editor left modal, fails that test here.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void window()
    {
        // The fixture argument is the major version; 6 takes the full path with chains and option
        // 7.
        WindowFixture f(6);
        FormTaxes w(f.context);
        QCOMPARE(w.objectName(), u"FormTaxes"_s);
        QCOMPARE(w.windowTitle(), u"Налоги"_s);
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(WindowFixture::labelOf(&w, u"Text%1"_s.arg(i)), u"Ставка %1"_s.arg(i));
        QCOMPARE(w.findChild<QCheckBox *>(u"CheckUseTaxChains"_s)->text(),
                 u"Использовать налоговые цепочки"_s);
        for (int i = 0; i < 8; ++i) {
            const QString name = u"TextChain_%1"_s.arg(i);
            // Labels number chains from 1 while object names count from 0.
            QCOMPARE(WindowFixture::labelOf(&w, name), u"Цепочка %1"_s.arg(i + 1));
            QVERIFY(field(&w, name)->isReadOnly());
            QCOMPARE(w.findChild<QPushButton *>(u"CmdEditChain_%1"_s.arg(i))->text(), u"..."_s);
        }
        QCOMPARE(w.findChild<QPushButton *>(u"CmdApply"_s)->text(), u"Применить"_s);
        // Apply starts disabled and is enabled only by an edit.
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdApply"_s));
        QCOMPARE(w.findChild<QPushButton *>(u"CmdCancel"_s)->text(), u"Закрыть"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"StatusText"_s), u"Статус"_s);
        QVERIFY(field(&w, u"StatusText"_s)->isReadOnly());
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    void load_data()
    {
        // rates and box give the expected enabling of the rate fields and the use-chains box;
        // ticked is the box's check state.
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("sessionOpen");
        QTest::addColumn<int>("useChains");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("ticked");

        QTest::newRow("v6") << 6 << 0 << 0 << true << true << false;
        QTest::newRow("v3") << 3 << 0 << 0 << true << true << false;
        QTest::newRow("chains on") << 6 << 0 << 1 << false << true << true;
        QTest::newRow("shift open") << 6 << 1 << 0 << false << true << false;
        QTest::newRow("shift flag 2") << 5 << 2 << 0 << false << true << false;
        QTest::newRow("option 7 reported as 2") << 6 << 0 << 2 << false << true << false;
        // useChains is 1 here, but version 2 never reads option 7, so the box stays unticked and
        // disabled and the rates follow the closed shift... yet the row expects them disabled too.
        QTest::newRow("v2") << 2 << 0 << 1 << false << false << false;
    }
    void load()
    {
        QFETCH(int, major);
        QFETCH(int, sessionOpen);
        QFETCH(int, useChains);
        QFETCH(bool, rates);
        QFETCH(bool, box);
        QFETCH(bool, ticked);
        WindowFixture f(major);
        script(f, sessionOpen, useChains);
        FormTaxes w(f.context);
        // record gathers the driver calls, progress texts and final status produced while the
        // callback runs.
        const CommandOutcome out = f.record(&w, [&] { w.show(); });
        QCOMPARE(out.calls, loadCalls(major));
        // Each read shows the same progress text, one entry per call.
        QCOMPARE(out.progress, QStringList(out.calls.size(), u"Initializing..."_s));
        QCOMPARE(out.status, QString());
        QCOMPARE(rateTexts(&w), (QStringList{u"1800"_s, u"1000"_s, u"0"_s, u"50"_s}));
        QStringList chains;
        for (int n = 1; n <= 8; ++n)
            chains << (major >= 3 ? chainOf(n) : QString());
        QCOMPARE(chainTexts(&w), chains);
        QCOMPARE(ratesEnabled(&w), rates);
        QCOMPARE(WindowFixture::isEnabled(&w, u"CheckUseTaxChains"_s), box);
        QCOMPARE(w.findChild<QCheckBox *>(u"CheckUseTaxChains"_s)->isChecked(), ticked);
        // Filling the fields from the registrar does not count as an edit, so Apply stays
        // disabled.
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdApply"_s));
        for (int i = 0; i < 8; ++i)
            QVERIFY(WindowFixture::isEnabled(&w, u"CmdEditChain_%1"_s.arg(i)));
    }

    // Rates, then chains, then option 7, each only when it differs; the driver's text alone.
    void applyWritesDifferencesInOrder()
    {
        WindowFixture f(6);
        script(f, 0, 0);
        // The queued answers 3 and 0 go to the two SetTaxRate calls in order; the later retry of
        // rate 2 is answered 0.
        f.driver->setResults(u"SetTaxRate"_s, {3, 0});
        FormTaxes w(f.context);
        w.show();
        // Fields are edited out of order (rate 4 before 2, chain 6 before 3), yet the writes come
        // out in field order.
        typeIn(&w, u"Text4"_s, u"5"_s);
        typeIn(&w, u"Text2"_s, u"1200"_s);
        // Chain fields are read-only to the user, so the test sets the text directly; field 5
        // holds chain 6, hence SetTaxChain(6, ...).
        field(&w, u"TextChain_5"_s)->setText(u"B0000000a00000000000"_s);
        field(&w, u"TextChain_2"_s)->setText(u"A0000000000000000000"_s);
        f.click(&w, u"CheckUseTaxChains"_s);
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdApply"_s));
        const CommandOutcome out = f.click(&w, u"CmdApply"_s);
        // Each write is followed by the comment call for its answer code, and a refused write
        // (code 3) does not stop the writes after it.
        QCOMPARE(out.calls, (QStringList{
                                u"SetTaxRate(2:short, 1200:short)"_s,
                                commentCall(3),
                                u"SetTaxRate(4:short, 5:short)"_s,
                                commentCall(0),
                                u"SetTaxChain(3:short, A0000000000000000000:QString)"_s,
                                commentCall(0),
                                u"SetTaxChain(6:short, B0000000a00000000000:QString)"_s,
                                commentCall(0),
                                u"SetDeviceOpt(7:short, 1:short)"_s,
                                commentCall(0),
                            }));
        // No progress text: each write's answer stays until the next one; the line ends with the first
        // refusal, naming the rate.
        QCOMPARE(out.progress.value(2), u"Код 3"_s);
        QCOMPARE(out.status, u"Не записано «Ставка 2»: Код 3"_s);
        QVERIFY(StatusLine::showsError(w.findChild<QLineEdit *>(u"StatusText"_s)));
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdApply"_s)); // the refused rate can be tried again
        QVERIFY(!ratesEnabled(&w));                           // chains switched on
        QVERIFY(WindowFixture::isEnabled(&w, u"CheckUseTaxChains"_s));

        // What was written is now the loaded value; the refused rate is written again.
        const CommandOutcome again = f.click(&w, u"CmdApply"_s);
        // Rate 4, both chains and option 7 were accepted and now count as loaded, so only rate 2
        // is written again.
        QCOMPARE(again.calls, (QStringList{u"SetTaxRate(2:short, 1200:short)"_s, commentCall(0)}));
        QCOMPARE(again.status, u"Код 0"_s);
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdApply"_s));
        // Ticking the box twice brings it back to the applied state; Apply then finds nothing to
        // write and disables itself.
        f.click(&w, u"CheckUseTaxChains"_s);
        f.click(&w, u"CheckUseTaxChains"_s);
        QCOMPARE(f.click(&w, u"CmdApply"_s).calls, QStringList());
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdApply"_s));
    }

    void applyWithoutChangesWritesNothing()
    {
        WindowFixture f(6);
        script(f, 0, 0);
        FormTaxes w(f.context);
        w.show();
        // Typing enables Apply even when the text equals the loaded value; the comparison happens
        // only on Apply.
        typeIn(&w, u"Text1"_s, u"1800"_s); // the loaded rate typed again
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdApply"_s));
        const CommandOutcome out = f.click(&w, u"CmdApply"_s);
        QCOMPARE(out.calls, QStringList());
        // With nothing written the status line stays empty.
        QCOMPARE(out.status, QString());
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdApply"_s));
    }

    // Each rate field is read as its leading number, full stop as the separator, halves to even.
    void rateConversion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("calls");
        // The expected outcome of a rate differing from the loaded 1800: one write of rate 1 and
        // its comment call.
        const auto written = [](int rate) {
            return QStringList{u"SetTaxRate(1:short, %1:short)"_s.arg(rate), commentCall(0)};
        };
        QTest::newRow("whole") << u"1200"_s << written(1200);
        // Empty and non-numeric text read as 0, which differs from 1800 and so is written.
        QTest::newRow("empty") << QString() << written(0);
        QTest::newRow("not a number") << u"abc"_s << written(0);
        QTest::newRow("leading number") << u"12%"_s << written(12);
        QTest::newRow("blanks first") << u"  7"_s << written(7);
        QTest::newRow("negative") << u"-3"_s << written(-3);
        QTest::newRow("fraction up") << u"12.6"_s << written(13);
        // 12.5 lies halfway between 12 and 13 and goes to the even 12; 12.6 goes up to 13.
        QTest::newRow("half to even") << u"12.5"_s << written(12);
        // The comma ends the leading number, so "13,9" reads as 13 even under the Russian locale.
        QTest::newRow("comma is not a separator") << u"13,9"_s << written(13);
        QTest::newRow("largest") << u"32767"_s << written(32767);
        // 1800.2 rounds to 1800, the loaded rate 1, so nothing is written.
        QTest::newRow("same as loaded") << u"1800.2"_s << QStringList();
    }
    void rateConversion()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, calls);
        WindowFixture f(6);
        script(f, 0, 0);
        FormTaxes w(f.context);
        w.show();
        typeIn(&w, u"Text1"_s, typed);
        QCOMPARE(f.click(&w, u"CmdApply"_s).calls, calls);
    }

    // A rate beyond 16 bits reaches nothing: the field is named and no write is made.
    void rateOutOfRangeRefused()
    {
        WindowFixture f(6);
        script(f, 0, 0);
        FormTaxes w(f.context);
        w.show();
        typeIn(&w, u"Text1"_s, u"1900"_s);
        // 40000 is above 32767, the largest value a short holds.
        typeIn(&w, u"Text3"_s, u"40000"_s);
        field(&w, u"TextChain_0"_s)->setText(u"A0000000000000000000"_s);
        const CommandOutcome out = f.click(&w, u"CmdApply"_s);
        // The range check runs before any write, so the valid rate 1 and chain 1 are not written
        // either.
        QCOMPARE(out.calls, QStringList());
        // The status is the conversion message built from the field's label.
        QCOMPARE(out.status, NumberConversions::notWholeNumber16(u"Ставка 3"_s));
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdApply"_s));
        // Corrected, everything goes.
        typeIn(&w, u"Text3"_s, u"400"_s);
        QCOMPARE(f.click(&w, u"CmdApply"_s).calls,
                 (QStringList{u"SetTaxRate(1:short, 1900:short)"_s, commentCall(0),
                              u"SetTaxRate(3:short, 400:short)"_s, commentCall(0),
                              u"SetTaxChain(1:short, A0000000000000000000:QString)"_s, commentCall(0)}));
    }

    // A refused write is not taken as applied: the status line ends with the first refusal, whatever came
    // after it, "Применить" stays enabled and the next Apply writes the refused values again.
    void refusedWriteRetried_data()
    {
        // Queued answers for the two rate writes, in the order rate 2 then rate 4.
        QTest::addColumn<QVariantList>("rateResults");  // SetTaxRate 2, 4
        QTest::addColumn<QVariantList>("chainResults"); // SetTaxChain 3
        QTest::addColumn<int>("optionResult");          // SetDeviceOpt 7
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("retried");
        QTest::newRow("first rate") << QVariantList{7, 0} << QVariantList{0} << 0
                                    << u"Не записано «Ставка 2»: Код 7"_s
                                    << QStringList{u"SetTaxRate(2:short, 1100:short)"_s};
        // Rate 4 (code 5) and chain 3 (code 9) are both refused; the status names only rate 4, the
        // first, and both are retried.
        QTest::newRow("two refused, the first shown")
            << QVariantList{0, 5} << QVariantList{9} << 0 << u"Не записано «Ставка 4»: Код 5"_s
            << QStringList{u"SetTaxRate(4:short, 6:short)"_s,
                           u"SetTaxChain(3:short, A0000000000000000000:QString)"_s};
        // Only option 7 is refused, so the retry writes only it.
        QTest::newRow("use of chains") << QVariantList{0, 0} << QVariantList{0} << 2
                                       << u"Не записано «Использовать налоговые цепочки»: Код 2"_s
                                       << QStringList{u"SetDeviceOpt(7:short, 1:short)"_s};
    }
    void refusedWriteRetried()
    {
        QFETCH(QVariantList, rateResults);
        QFETCH(QVariantList, chainResults);
        QFETCH(int, optionResult);
        QFETCH(QString, status);
        QFETCH(QStringList, retried);
        WindowFixture f(6);
        script(f, 0, 0);
        f.driver->setResults(u"SetTaxRate"_s, rateResults);
        f.driver->setResults(u"SetTaxChain"_s, chainResults);
        f.driver->setResult(u"SetDeviceOpt"_s, optionResult);
        FormTaxes w(f.context);
        w.show();
        typeIn(&w, u"Text2"_s, u"1100"_s);
        typeIn(&w, u"Text4"_s, u"6"_s);
        field(&w, u"TextChain_2"_s)->setText(u"A0000000000000000000"_s);
        f.click(&w, u"CheckUseTaxChains"_s);
        const CommandOutcome out = f.click(&w, u"CmdApply"_s);
        // Four writes (rate 2, rate 4, chain 3, option 7), each followed by its comment call.
        QCOMPARE(out.calls.size(), 8); // every changed value written
        QCOMPARE(out.status, status);
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdApply"_s));
        // A refused use of chains leaves the rates as the loaded value has them.
        QCOMPARE(ratesEnabled(&w), optionResult != 0);

        // For each write method the single answer is set to 0 and the queue emptied, so every
        // retried write is answered 0.
        f.driver->setResult(u"SetTaxRate"_s, 0);
        f.driver->setResults(u"SetTaxRate"_s, {});
        f.driver->setResult(u"SetTaxChain"_s, 0);
        f.driver->setResults(u"SetTaxChain"_s, {});
        f.driver->setResult(u"SetDeviceOpt"_s, 0);
        QStringList expected;
        for (const QString &call : retried)
            expected << call << commentCall(0);
        const CommandOutcome again = f.click(&w, u"CmdApply"_s);
        QCOMPARE(again.calls, expected);
        QCOMPARE(again.status, u"Код 0"_s);
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdApply"_s));
        // The retried rate keeps the text that was typed.
        QCOMPARE(rateTexts(&w).value(1), u"1100"_s);
    }

    void switchingChainsOffEnablesRates()
    {
        WindowFixture f(6);
        script(f, 0, 1);
        FormTaxes w(f.context);
        w.show();
        QVERIFY(!ratesEnabled(&w));
        f.click(&w, u"CheckUseTaxChains"_s);
        QVERIFY(!ratesEnabled(&w)); // only Apply changes the enabling
        // Clearing the box writes option 7 as 0.
        QCOMPARE(f.click(&w, u"CmdApply"_s).calls,
                 (QStringList{u"SetDeviceOpt(7:short, 0:short)"_s, commentCall(0)}));
        // The rates become editable only once the cleared box is written and accepted.
        QVERIFY(ratesEnabled(&w));
    }

    // A disabled field tells why in its tooltip, and the window in a note; enabled again, neither does.
    void disabledReasons_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("sessionOpen");
        QTest::addColumn<int>("useChains");
        QTest::addColumn<bool>("switchChains"); // tick or clear the use-chains box and apply
        QTest::addColumn<QString>("rateReason");
        QTest::addColumn<QString>("boxReason");
        // With both reasons present the rate tooltip joins them with ". ", shift first.
        const QString shift = u"Изменяется только при закрытой смене"_s;
        const QString chains = u"Изменяется только при выключенных налоговых цепочках"_s;
        QTest::newRow("shift closed, chains off") << 6 << 0 << 0 << false << QString() << QString();
        QTest::newRow("shift open") << 6 << 1 << 0 << false << shift << QString();
        QTest::newRow("chains on") << 6 << 0 << 1 << false << chains << QString();
        QTest::newRow("chains switched on") << 6 << 0 << 0 << true << chains << QString();
        QTest::newRow("chains switched off") << 6 << 0 << 1 << true << QString() << QString();
        QTest::newRow("shift open, chains on")
            << 6 << 1 << 1 << false << (shift + u". "_s + chains) << QString();
        // Below version 3 the box gets the same reason as the rates.
        QTest::newRow("model 2.0") << 2 << 0 << 0 << false << u"Не поддерживается моделью 2.0"_s
                                   << u"Не поддерживается моделью 2.0"_s;
    }
    void disabledReasons()
    {
        QFETCH(int, major);
        QFETCH(int, sessionOpen);
        QFETCH(int, useChains);
        QFETCH(bool, switchChains);
        QFETCH(QString, rateReason);
        QFETCH(QString, boxReason);
        WindowFixture f(major);
        script(f, sessionOpen, useChains);
        FormTaxes w(f.context);
        w.show();
        // Clicking the box and applying flips option 7 from its loaded value, covering both
        // directions.
        if (switchChains) {
            f.click(&w, u"CheckUseTaxChains"_s);
            f.click(&w, u"CmdApply"_s);
        }
        QCOMPARE(ratesEnabled(&w), rateReason.isEmpty());
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(field(&w, u"Text%1"_s.arg(i))->toolTip(), rateReason);
        QCOMPARE(w.findChild<QWidget *>(u"CheckUseTaxChains"_s)->toolTip(), boxReason);
        auto *note = w.findChild<QLabel *>(u"lblDisabledNote"_s);
        QVERIFY(note);
        // The note is shown exactly when the rates carry a reason, and shows the same text as
        // their tooltip.
        QCOMPARE(note->isVisibleTo(&w), !rateReason.isEmpty());
        if (!rateReason.isEmpty())
            QCOMPARE(note->text(), rateReason);
        // Longer tooltips or the note must not push any control out of view.
        QCOMPARE(clippedControls(&w), QStringList());
    }

    // With a shift open the rates stay as they are; chains and option 7 still change.
    void shiftOpenKeepsChainsChangeable()
    {
        WindowFixture f(6);
        script(f, 1, 0);
        FormTaxes w(f.context);
        w.show();
        QVERIFY(!ratesEnabled(&w));
        // Field 7 holds chain 8, hence SetTaxChain(8, ...).
        field(&w, u"TextChain_7"_s)->setText(u"d0000000000000000000"_s);
        f.click(&w, u"CheckUseTaxChains"_s);
        QCOMPARE(f.click(&w, u"CmdApply"_s).calls,
                 (QStringList{u"SetTaxChain(8:short, d0000000000000000000:QString)"_s, commentCall(0),
                              u"SetDeviceOpt(7:short, 1:short)"_s, commentCall(0)}));
        // The shift is still open, so ticking chains adds a second reason and the rates stay
        // disabled.
        QVERIFY(!ratesEnabled(&w));
    }

    // The editor opens on the field's chain under the title "Цепочка №" and the number, owned by the
    // window; it calls nothing.
    void editorOpensOnTheField()
    {
        WindowFixture f(6);
        script(f, 0, 0);
        FormTaxes w(f.context);
        w.show();
        // Load calls are cleared so that any call made by the editor would show.
        f.driver->clearCalls();
        QString title, shown;
        // The callback is registered before the press because opening the editor blocks until it
        // is closed.
        whenModal([&](QWidget *editor) {
            QVERIFY(qobject_cast<dlgEditChain *>(editor));
            QCOMPARE(editor->parentWidget(), &w);
            title = editor->windowTitle();
            shown = outline(editor);
            press(editor, u"OKButton"_s);
        });
        // Button 4 edits chain 5, which is 'A' followed by zeros, outlined as a root with the
        // single node A.
        press(&w, u"CmdEditChain_4"_s);
        QCOMPARE(title, u"Цепочка № 5"_s);
        QCOMPARE(shown, u"Корень(A)"_s);
        QVERIFY(f.driver->calls().isEmpty());
    }

    // What the editor returns goes into the field and, on Apply, to the registrar when it differs from
    // the loaded chain (exact comparison). Cancelled, nothing changes.
    void editedChainWritten_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("loaded"); // chain 2 as the registrar has it
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("applyEnabled");

        // b is chain 2 as loaded: 'b' and 19 zeros.
        const QString b = chainOf(2);
        QTest::newRow("tax added") << 6 << b << QStringList{u"CmdDirect_2"_s} << u"OKButton"_s
                                   << u"bC000000000000000000"_s << true;
        QTest::newRow("cancelled") << 6 << b << QStringList{u"CmdDirect_2"_s} << u"CancelButton"_s << b
                                   << false;
        // OK on an unchanged tree still counts as an edit; the rebuilt text decides what is written.
        QTest::newRow("OK unchanged") << 6 << b << QStringList() << u"OKButton"_s << b << true;
        // The editor rebuilds the text without gaps, so OK alone turns A0b0C... into Ab00C...,
        // which differs and is written.
        QTest::newRow("gap closed") << 6 << u"A0b0C000000000000000"_s << QStringList() << u"OKButton"_s
                                    << u"Ab00C000000000000000"_s << true;
        QTest::newRow("case changed")
            << 6 << b << QStringList{u"select b"_s, u"CmdDelete"_s, u"CmdDirect_1"_s} << u"OKButton"_s
            << u"B0000000000000000000"_s << true;
        // Version 2 reads no chain: whatever is accepted differs from the empty loaded one.
        QTest::newRow("version 2") << 2 << QString() << QStringList{u"CmdReverse_1"_s} << u"OKButton"_s
                                   << u"b0000000000000000000"_s << true;
        // An empty tree is rebuilt as 20 zeros, which still differs from the empty loaded text and
        // so is written.
        QTest::newRow("version 2, empty tree")
            << 2 << QString() << QStringList() << u"OKButton"_s << u"00000000000000000000"_s << true;
    }
    void editedChainWritten()
    {
        QFETCH(int, major);
        QFETCH(QString, loaded);
        QFETCH(QStringList, steps);
        QFETCH(QString, end);
        QFETCH(QString, shown);
        QFETCH(bool, applyEnabled);
        WindowFixture f(major);
        script(f, 0, 0);
        // Only chain 2 is answered with the row's value; the rest keep the usual chains.
        f.driver->setHandler(u"GetTaxChain"_s, [loaded](QVariantList &args) -> QVariant {
            return args.value(0).toInt() == 2 ? loaded : chainOf(args.value(0).toInt());
        });
        FormTaxes w(f.context);
        w.show();
        QCOMPARE(field(&w, u"TextChain_1"_s)->text(), loaded);
        // Index 1 is the field of chain 2.
        editChain(&w, 1, steps, end);
        QCOMPARE(field(&w, u"TextChain_1"_s)->text(), shown);
        QCOMPARE(WindowFixture::isEnabled(&w, u"CmdApply"_s), applyEnabled);
        if (!applyEnabled)
            return;
        // When OK leaves the text equal to the loaded chain, Apply is enabled but writes nothing.
        const QStringList written =
            shown == loaded ? QStringList()
                            : QStringList{u"SetTaxChain(2:short, %1:QString)"_s.arg(shown), commentCall(0)};
        QCOMPARE(f.click(&w, u"CmdApply"_s).calls, written);
    }

    void loadFailureShown()
    {
        WindowFixture f(6);
        script(f, 0, 0);
        // The failure hits the chain reads, after the rates have been read.
        f.driver->setFailure(u"GetTaxChain"_s, u"Нет связи с устройством"_s);
        FormTaxes w(f.context);
        w.show();
        // The driver's message is shown in the status with the error prefix.
        QCOMPARE(WindowFixture::status(&w), u"Ошибка: Нет связи с устройством"_s);
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdApply"_s));
        // Rates read before the failure stay in their fields.
        QCOMPARE(rateTexts(&w), (QStringList{u"1800"_s, u"1000"_s, u"0"_s, u"50"_s}));
    }

    void closing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Закрыть") << false;
        QTest::newRow("Escape") << true;
    }
    void closing()
    {
        QFETCH(bool, escape);
        WindowFixture f(6);
        script(f, 0, 0);
        FormTaxes w(f.context);
        w.show();
        // An unapplied edit neither prompts nor gets written on closing.
        typeIn(&w, u"Text1"_s, u"1"_s);
        // Load calls are cleared so that any write on closing would show.
        f.driver->clearCalls();
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            press(&w, u"CmdCancel"_s);
        QVERIFY(!w.isVisible());
        // Both Escape and the Close button end the dialog as rejected.
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(f.driver->calls().isEmpty());
    }

    void accessibleAndUnclipped()
    {
        WindowFixture f(6);
        script(f, 0, 0);
        f.driver->setHandler(u"GetTaxChain"_s,
                             [](QVariantList &) -> QVariant { return u"ABCD0000000000000000"_s; });
        FormTaxes w(f.context);
        w.show();
        QCOMPARE(unnamedControls(&w), QStringList());
        // Keyboard order: rates, the box, each chain with its button, then the buttons below.
        QStringList order{u"Text1"_s};
        // Walks the focus chain until it comes back to Text1; the cap of 40 ends the walk if the
        // chain never closes.
        for (QWidget *next = w.findChild<QWidget *>(u"Text1"_s)->nextInFocusChain();
             next->objectName() != u"Text1"_s && order.size() < 40; next = next->nextInFocusChain())
            if (next->focusPolicy() & Qt::TabFocus)
                order << next->objectName();
        QStringList expected{u"Text1"_s, u"Text2"_s, u"Text3"_s, u"Text4"_s, u"CheckUseTaxChains"_s};
        for (int i = 0; i < 8; ++i)
            expected << u"TextChain_%1"_s.arg(i) << u"CmdEditChain_%1"_s.arg(i);
        // The read-only status field still takes Tab focus and comes last.
        expected << u"CmdApply"_s << u"CmdCancel"_s << u"StatusText"_s;
        QCOMPARE(order, expected);
        QCOMPARE(clippedControls(&w), QStringList());
        // The whole chain is in view.
        QLineEdit *chain = field(&w, u"TextChain_0"_s);
        // The field must be at least the text's pixel width plus 8 pixels, so the 20 characters
        // are not cut off.
        QVERIFY(chain->width() >= chain->fontMetrics().horizontalAdvance(chain->text()) + 8);
        // When TARVIK_SHOTS names a directory, a picture of the window is saved there.
        const QString shots = qEnvironmentVariable("TARVIK_SHOTS");
        if (!shots.isEmpty())
            w.grab().save(shots + u"/FormTaxes.png"_s);
    }
};

// QTEST_MAIN supplies main(), creating the application object the widgets need and running every
// private slot as a test.
QTEST_MAIN(tst_FormTaxes)
#include "tst_formtaxes.moc"
