/*
 * Checks the reports dialog against a fake registrar driver from WindowFixture. It covers the
 * captions and layout, which buttons depend on the open-shift flag given to the constructor, the
 * driver calls each button makes, and how results and failures reach the status line. The flag and
 * clerk name are fixed at construction. The X1, X2 and Z1 buttons first send SetClerk with that
 * name and stop if it is refused, and a command that gets a result code ends with GetErrorComment
 * carrying it. The tax chain report reads two text fields as 16-bit numbers and refuses
 * out-of-range input before any call.
 */
#include "Captions.h"
#include "FormReports.h"
#include "NumberConversions.h"
#include "WindowChecks.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// These buttons are enabled only when the constructor's shift flag is true.
const QStringList kNeedShift = {u"CmdX1Report"_s, u"CmdX2Report"_s, u"CmdZ1Report"_s, u"CmdTest"_s,
                                u"CmdFullTestPrint"_s};
// These buttons are enabled whatever the flag; enabledByTheShift checks both lists against the
// flag.
const QStringList kAlwaysEnabled = {u"CmdProgReport"_s, u"CmdTaxChainsReport"_s, u"CmdTaxChainReport"_s,
                                    u"CmdTestDevice"_s, u"CmdClose"_s};

} // namespace

class tst_FormReports : public QObject
{
    Q_OBJECT

private slots:
    // The Russian default locale makes the "comma is no separator" row prove that field parsing
    // ignores the locale's decimal comma.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void window()
    {
        WindowFixture f;
        FormReports w(f.context, true, u"Кассир1"_s);
        QCOMPARE(w.objectName(), u"FormReports"_s);
        QCOMPARE(w.windowTitle(), u"Отчеты"_s);
        const QList<std::pair<QString, QString>> captions = {
            {u"CmdX1Report"_s, u"X1 Отчет"_s},
            {u"CmdX2Report"_s, u"X2 Отчет"_s},
            {u"CmdZ1Report"_s, u"Z1 Отчет"_s},
            {u"CmdProgReport"_s, u"Отчет по программированию"_s},
            {u"CmdTaxChainsReport"_s, u"Отчет по налоговым цепочкам"_s},
            {u"CmdTaxChainReport"_s, u"Отчет по налоговой цепочке"_s},
            {u"CmdTest"_s, u"Пробный чек"_s},
            {u"CmdFullTestPrint"_s, u"Тест печати"_s},
            {u"CmdTestDevice"_s, u"Тест принтера"_s},
            {u"CmdClose"_s, u"Закрыть"_s},
        };
        QCOMPARE(wrongCaptions(&w, captions), QStringList());
        QCOMPARE(WindowFixture::labelOf(&w, u"TextChainNum"_s), u"№ цепочки"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"TextSum"_s), u"Сумма"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"StatusText"_s), u"Статус"_s);
        QCOMPARE(WindowFixture::text(&w, u"TextChainNum"_s), QString());
        QCOMPARE(WindowFixture::text(&w, u"TextSum"_s), QString());
        QCOMPARE(WindowFixture::status(&w), QString());
        QVERIFY(w.findChild<QLineEdit *>(u"StatusText"_s)->isReadOnly());
        // The chain number sits to the right of its button, the amount below it.
        auto *chainButton = w.findChild<QPushButton *>(u"CmdTaxChainReport"_s);
        auto *chain = w.findChild<QLineEdit *>(u"TextChainNum"_s);
        auto *sum = w.findChild<QLineEdit *>(u"TextSum"_s);
        // Layout geometry is only settled once the dialog is shown, so the position checks follow
        // show().
        w.show();
        QVERIFY(chain->x() > chainButton->x() + chainButton->width());
        QVERIFY(qAbs(chain->geometry().center().y() - chainButton->geometry().center().y()) <
                chain->height());
        QVERIFY(sum->y() > chain->y());
        // Opening reads nothing from the registrar.
        QVERIFY(f.driver->calls().isEmpty());
    }

    void enabledByTheShift_data()
    {
        QTest::addColumn<bool>("sessionOpen");
        QTest::newRow("shift open") << true;
        QTest::newRow("no shift") << false;
    }
    void enabledByTheShift()
    {
        QFETCH(bool, sessionOpen);
        WindowFixture f;
        FormReports w(f.context, sessionOpen, u"Кассир1"_s);
        w.show();
        for (const QString &name : kNeedShift)
            QVERIFY2(WindowFixture::isEnabled(&w, name) == sessionOpen, qPrintable(name));
        for (const QString &name : kAlwaysEnabled)
            QVERIFY2(WindowFixture::isEnabled(&w, name), qPrintable(name));
        // The flag is not read again: commands leave the buttons as they were.
        f.click(&w, u"CmdTestDevice"_s);
        f.click(&w, u"CmdProgReport"_s);
        for (const QString &name : kNeedShift)
            QVERIFY2(WindowFixture::isEnabled(&w, name) == sessionOpen, qPrintable(name));
        // No GetDeviceInfo was sent, so the buttons' state comes only from the constructor's flag.
        QVERIFY(!f.driver->operations().contains(u"GetDeviceInfo"_s));
    }

    // X1, X2 and Z1 set the clerk and then call PrintReport with 1, 2 and 3. The programming
    // report uses PrintReport(11) with no clerk step, and the three test buttons call TestPrinter
    // with 1, 2 and 3. Empty chain and amount fields give TaxChainReport(0, 0).
    void commands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("progress");

        const QString clerk = u"SetClerk(Кассир1:QString)"_s;
        const QString ok = u"GetErrorComment(0:int)"_s;
        QTest::newRow("X1") << u"CmdX1Report"_s << QStringList{clerk, u"PrintReport(1:short)"_s, ok}
                            << u"Получение X1 отчета..."_s;
        QTest::newRow("X2") << u"CmdX2Report"_s << QStringList{clerk, u"PrintReport(2:short)"_s, ok}
                            << u"Получение X2 отчета..."_s;
        QTest::newRow("Z1") << u"CmdZ1Report"_s << QStringList{clerk, u"PrintReport(3:short)"_s, ok}
                            << u"Получение Z1 отчета..."_s;
        QTest::newRow("programming") << u"CmdProgReport"_s << QStringList{u"PrintReport(11:short)"_s, ok}
                                     << u"Получение отчета по программированию..."_s;
        QTest::newRow("tax chains") << u"CmdTaxChainsReport"_s << QStringList{u"TaxChainsReport()"_s, ok}
                                    << u"Получение отчета по налоговым цепочкам..."_s;
        QTest::newRow("tax chain") << u"CmdTaxChainReport"_s
                                   << QStringList{u"TaxChainReport(0:short, 0:short)"_s, ok}
                                   << u"Получение отчета по налоговой цепочке..."_s;
        QTest::newRow("test receipt")
            << u"CmdTest"_s << QStringList{u"TestPrinter(1:short)"_s, ok} << u"Печать пробного чека..."_s;
        QTest::newRow("print test") << u"CmdFullTestPrint"_s << QStringList{u"TestPrinter(2:short)"_s, ok}
                                    << u"Тест печати..."_s;
        QTest::newRow("printer test")
            << u"CmdTestDevice"_s << QStringList{u"TestPrinter(3:short)"_s, ok} << u"Тест принтера..."_s;
    }
    void commands()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        QFETCH(QString, progress);
        WindowFixture f;
        FormReports w(f.context, true, u"Кассир1"_s);
        w.show();
        const CommandOutcome out = f.click(&w, button);
        QCOMPARE(out.calls, calls);
        // The command's progress text is reported once for each driver call, so a three-call row
        // expects it three times.
        QCOMPARE(out.progress, QStringList(calls.size(), progress));
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        // No command closes the window or touches the fields.
        QVERIFY(w.isVisible());
        QCOMPARE(WindowFixture::text(&w, u"TextChainNum"_s), QString());
    }

    // The status shows the result of the last call made.
    void resultOfTheLastCall_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("clerkResult");
        QTest::addColumn<int>("reportResult");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QString>("status");
        // A refused clerk (non-zero SetClerk) ends the command before PrintReport, while a failed
        // report still runs GetErrorComment with the report's code.
        const QStringList both = {u"SetClerk"_s, u"PrintReport"_s, u"GetErrorComment"_s};
        const QStringList clerkOnly = {u"SetClerk"_s, u"GetErrorComment"_s};
        QTest::newRow("X1 report fails") << u"CmdX1Report"_s << 0 << 21 << both << u"Статус: Код 21"_s;
        QTest::newRow("X1 clerk refused") << u"CmdX1Report"_s << 17 << 0 << clerkOnly << u"Статус: Код 17"_s;
        QTest::newRow("X2 clerk refused") << u"CmdX2Report"_s << 5 << 0 << clerkOnly << u"Статус: Код 5"_s;
        QTest::newRow("Z1 clerk refused") << u"CmdZ1Report"_s << 17 << 0 << clerkOnly << u"Статус: Код 17"_s;
        QTest::newRow("Z1 report fails") << u"CmdZ1Report"_s << 0 << 9 << both << u"Статус: Код 9"_s;
    }
    void resultOfTheLastCall()
    {
        QFETCH(QString, button);
        QFETCH(int, clerkResult);
        QFETCH(int, reportResult);
        QFETCH(QStringList, operations);
        QFETCH(QString, status);
        WindowFixture f;
        f.driver->setResult(u"SetClerk"_s, clerkResult);
        f.driver->setResult(u"PrintReport"_s, reportResult);
        FormReports w(f.context, true, u"Кассир1"_s);
        w.show();
        const CommandOutcome out = f.click(&w, button);
        QCOMPARE(f.driver->operations(), operations);
        // GetErrorComment is the last call, and its only argument is the result of the call before
        // it: the report's code when three operations ran, the clerk's otherwise.
        QCOMPARE(f.driver->calls().last().arguments,
                 QVariantList{QVariant(operations.size() == 3 ? reportResult : clerkResult)});
        QCOMPARE(out.status, status);
        QVERIFY(w.isVisible());
    }

    // The clerk name is sent exactly as given, blanks included, and an empty one still travels as
    // a QString.
    void clerkAsGiven_data()
    {
        QTest::addColumn<QString>("clerk");
        QTest::newRow("name") << u"Иванова"_s;
        QTest::newRow("blanks kept") << u" Кассир 1 "_s;
        QTest::newRow("empty") << QString();
    }
    void clerkAsGiven()
    {
        QFETCH(QString, clerk);
        WindowFixture f;
        FormReports w(f.context, true, clerk);
        w.show();
        f.click(&w, u"CmdZ1Report"_s);
        // value(0) gives a default DriverCall if SetClerk never ran, so the size check below fails
        // instead of crashing.
        const DriverCall call = f.driver->callsOf(u"SetClerk"_s).value(0);
        QCOMPARE(call.arguments.size(), 1);
        QCOMPARE(call.arguments.first().typeId(), QMetaType::QString);
        QCOMPARE(call.arguments.first().toString(), clerk);
    }

    // Each field is read from its leading number. Leading blanks are skipped, trailing text is
    // ignored, a leading letter gives 0, and halves round to even (2.5→2, 3.5→4). For example,
    // 32767.4 rounds to 32767 and -32768.5 rounds to the even -32768, so both stay within the
    // 16-bit range.
    void taxChainNumbers_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("call");
        QTest::newRow("empty") << QString() << QString() << u"TaxChainReport(0:short, 0:short)"_s;
        QTest::newRow("whole") << u"3"_s << u"1500"_s << u"TaxChainReport(3:short, 1500:short)"_s;
        QTest::newRow("half to even, down") << u"2.5"_s << u"1"_s << u"TaxChainReport(2:short, 1:short)"_s;
        QTest::newRow("half to even, up") << u"1"_s << u"3.5"_s << u"TaxChainReport(1:short, 4:short)"_s;
        QTest::newRow("letters after the number")
            << u"7abc"_s << u"5 руб"_s << u"TaxChainReport(7:short, 5:short)"_s;
        QTest::newRow("letter first") << u"a7"_s << u"x"_s << u"TaxChainReport(0:short, 0:short)"_s;
        QTest::newRow("comma is no separator")
            << u"2,5"_s << u"9,9"_s << u"TaxChainReport(2:short, 9:short)"_s;
        QTest::newRow("leading blanks") << u"  4"_s << u" 12"_s << u"TaxChainReport(4:short, 12:short)"_s;
        QTest::newRow("negative") << u"-3"_s << u"-1"_s << u"TaxChainReport(-3:short, -1:short)"_s;
        QTest::newRow("16-bit limits")
            << u"-32768"_s << u"32767"_s << u"TaxChainReport(-32768:short, 32767:short)"_s;
        QTest::newRow("rounds into range")
            << u"32767.4"_s << u"-32768.5"_s << u"TaxChainReport(32767:short, -32768:short)"_s;
    }
    void taxChainNumbers()
    {
        QFETCH(QString, chain);
        QFETCH(QString, sum);
        QFETCH(QString, call);
        WindowFixture f;
        // The shift flag is false here, which shows that the tax chain report works without a
        // shift and sends no SetClerk.
        FormReports w(f.context, false, u"Кассир1"_s);
        w.show();
        WindowFixture::type(&w, u"TextChainNum"_s, chain);
        WindowFixture::type(&w, u"TextSum"_s, sum);
        const CommandOutcome out = f.click(&w, u"CmdTaxChainReport"_s);
        QCOMPARE(out.calls, (QStringList{call, u"GetErrorComment(0:int)"_s}));
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        // The fields keep their text.
        QCOMPARE(WindowFixture::text(&w, u"TextChainNum"_s), chain);
        QCOMPARE(WindowFixture::text(&w, u"TextSum"_s), sum);
    }

    // A number outside the 16-bit range is refused before any call, and the progress is never shown.
    void taxChainOutOfRange_data()
    {
        // 32767.5 rounds to the even 32768 and -32768.6 to -32769, each one past a limit, so
        // rounding happens before the range check. When both fields are out of range only the
        // chain's message appears, because the chain is checked first.
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("status");
        const QString chainText = NumberConversions::notWholeNumber16(u"№ цепочки"_s);
        const QString sumText = NumberConversions::notWholeNumber16(u"Сумма"_s);
        QTest::newRow("chain above") << u"32768"_s << u"1"_s << chainText;
        QTest::newRow("chain rounds above") << u"32767.5"_s << u"1"_s << chainText;
        QTest::newRow("chain below") << u"-32769"_s << u"1"_s << chainText;
        QTest::newRow("chain huge") << u"1e12"_s << u"1"_s << chainText;
        QTest::newRow("sum above") << u"1"_s << u"40000"_s << sumText;
        QTest::newRow("sum below") << u"1"_s << u"-32768.6"_s << sumText;
        QTest::newRow("both: the chain first") << u"99999"_s << u"99999"_s << chainText;
    }
    void taxChainOutOfRange()
    {
        QFETCH(QString, chain);
        QFETCH(QString, sum);
        QFETCH(QString, status);
        WindowFixture f;
        FormReports w(f.context, true, u"Кассир1"_s);
        w.show();
        WindowFixture::type(&w, u"TextChainNum"_s, chain);
        WindowFixture::type(&w, u"TextSum"_s, sum);
        const CommandOutcome out = f.click(&w, u"CmdTaxChainReport"_s);
        QCOMPARE(out.calls, QStringList());
        QCOMPARE(out.status, status);
        // The refusal text must carry "Ошибка", marking it as an error rather than a result code.
        QVERIFY(status.contains(u"Ошибка"_s));
    }

    // A driver failure on PrintReport skips GetErrorComment and puts the failure text in the
    // status line with an "Ошибка:" prefix.
    void dispatchFailureInTheStatusLine()
    {
        WindowFixture f;
        f.driver->setFailure(u"PrintReport"_s, u"Нет связи с устройством"_s);
        FormReports w(f.context, true, u"Кассир1"_s);
        w.show();
        const CommandOutcome out = f.click(&w, u"CmdX1Report"_s);
        QCOMPARE(out.calls, (QStringList{u"SetClerk(Кассир1:QString)"_s, u"PrintReport(1:short)"_s}));
        QCOMPARE(out.status, u"Ошибка: Нет связи с устройством"_s);
        QVERIFY(w.isVisible());
    }

    // Enter in a field fires no report: no button is a default one.
    void enterFiresNothing()
    {
        WindowFixture f;
        FormReports w(f.context, true, u"Кассир1"_s);
        w.show();
        // Waiting for the window to be exposed lets the key events reach a visible window that can
        // hold focus.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const QString &field : {u"TextChainNum"_s, u"TextSum"_s}) {
            auto *edit = w.findChild<QLineEdit *>(field);
            edit->setFocus();
            // Both Return and Enter are pressed, since a QDialog default button reacts to either.
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Enter);
        }
        QVERIFY(f.driver->calls().isEmpty());
        QVERIFY(w.isVisible());
    }

    void closeAndEscape_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Закрыть") << false;
        QTest::newRow("Esc") << true;
    }
    void closeAndEscape()
    {
        QFETCH(bool, escape);
        WindowFixture f;
        FormReports w(f.context, true, u"Кассир1"_s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(w.findChild<QPushButton *>(u"CmdClose"_s), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        // Esc and the Закрыть button both end with the Rejected result, without any driver call.
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(f.driver->calls().isEmpty());
    }

    void accessibleAndWhole()
    {
        WindowFixture f;
        FormReports w(f.context, true, u"Кассир1"_s);
        w.show();
        // Each WindowChecks helper must return an empty list for the shown dialog.
        QCOMPARE(unnamedControls(&w), QStringList());
        QCOMPARE(clippedControls(&w), QStringList());
    }
};

QTEST_MAIN(tst_FormReports)
#include "tst_formreports.moc"
