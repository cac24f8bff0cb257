/*
 * Drives the print-document-mode dialog through a fake registrar driver held by WindowFixture and
 * checks its captions, defaults, loading, applying and error paths. Once shown, the dialog reads
 * one packed integer with GetDeviceInfo(103) and spreads it over the slip check box, the side
 * radio buttons and four number fields. Apply sends SetClerk and then, if the clerk is accepted,
 * SetPrintDocumentMode with six int arguments; each of these is followed by GetErrorComment. Each
 * test builds its own fixture and dialog, sets the driver's results or failures before showing it,
 * and reads back calls, progress texts and the status line.
 */
#include "Captions.h"
#include "NumberConversions.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "dlgPrintDocumentMode.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Field object names in the order the dialog's numbers take, both in the packed value and as
// arguments three to six of SetPrintDocumentMode. fieldTexts, apply and beyond32Bits index them by
// position.
const QStringList kFields = {u"TxtNumberOfCopies"_s, u"TxtFiscalCopyNumber"_s, u"TxtRowsBefore"_s,
                             u"TxtRowsBetween"_s};
// Expected labels, index for index with kFields. beyond32Bits also builds the expected refusal
// text from them, so reordering one list without the other breaks both tests.
const QStringList kLabels = {u"Количество копий"_s, u"Номер фискальной копии"_s, u"Строк перед"_s,
                             u"Строк между"_s};

QCheckBox *slipBox(QWidget *w)
{
    return w->findChild<QCheckBox *>(u"cbSlipDocMode"_s);
}

// A true left picks opLeftSide and false picks opRightSide, so a data row's bool selects the
// button directly.
QRadioButton *side(QWidget *w, bool left)
{
    return w->findChild<QRadioButton *>(left ? u"opLeftSide"_s : u"opRightSide"_s);
}

// Collects the four field texts in kFields order, so the result compares directly against the
// four-item lists in the data tables.
QStringList fieldTexts(QWidget *w)
{
    QStringList out;
    for (const QString &f : kFields)
        out << WindowFixture::text(w, f);
    return out;
}

} // namespace

class tst_dlgPrintDocumentMode : public QObject
{
    Q_OBJECT

private slots:
    // The Russian default locale uses a comma as its decimal separator, so the "comma is no
    // separator" row proves that the dialog's number parsing does not follow the locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void window()
    {
        WindowFixture f;
        dlgPrintDocumentMode w(f.context, u"Кассир2"_s);
        QCOMPARE(w.objectName(), u"dlgPrintDocumentMode"_s);
        QCOMPARE(w.windowTitle(), u"Режим печати документа"_s);
        QCOMPARE(wrongCaptions(&w, {{u"cbSlipDocMode"_s, u"Режим печати подкладного документа"_s},
                                    {u"DocSideFrame"_s, u"Печатать"_s},
                                    {u"opLeftSide"_s, u"С левой стороны"_s},
                                    {u"opRightSide"_s, u"С правой стороны"_s},
                                    {u"ApplyButton"_s, u"Применить"_s},
                                    {u"CancelButton"_s, u"Закрыть"_s}}),
                 QStringList());
        QVERIFY(!slipBox(&w)->isChecked());
        auto *frame = w.findChild<QGroupBox *>(u"DocSideFrame"_s);
        QVERIFY(frame->isAncestorOf(side(&w, true)) && frame->isAncestorOf(side(&w, false)));
        // These are the defaults before any device read: slip off, left side, and every field "1",
        // as checked below.
        QVERIFY(side(&w, true)->isChecked());
        QVERIFY(!side(&w, false)->isChecked());
        for (int i = 0; i < kFields.size(); ++i)
            QCOMPARE(WindowFixture::labelOf(&w, kFields[i]), kLabels[i]);
        QCOMPARE(fieldTexts(&w), QStringList(4, u"1"_s));
        QCOMPARE(WindowFixture::labelOf(&w, u"StatusText"_s), u"Статус"_s);
        // No show() happened here, so an empty log means construction alone queries nothing.
        // load() sees the read once the dialog is shown.
        QVERIFY(f.driver->calls().isEmpty());
    }

    // Each mode is read as decimal digits. The last two are rows between, the two before them are
    // rows before, then there is one digit each for fiscal copy and copies, and whatever remains
    // is the side. For example, 1050203 gives side 1, copies 0, fiscal 5, rows before 02 → "2" and
    // rows between 03 → "3". Only a side of 2 selects the left button; 0, 1 and 12 give right.
    void load_data()
    {
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<bool>("slip");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QStringList>("fields"); // copies, fiscal copy, rows before, rows between
        const QStringList design(4, u"1"_s);
        QTest::newRow("on, left, 1 1 1 1") << QVariant(2110101) << true << true << design;
        QTest::newRow("on, right, 0 5 2 3")
            << QVariant(1050203) << true << false << QStringList{u"0"_s, u"5"_s, u"2"_s, u"3"_s};
        QTest::newRow("two-digit rows")
            << QVariant(2399988) << true << true << QStringList{u"3"_s, u"9"_s, u"99"_s, u"88"_s};
        QTest::newRow("side digits above 2 are right")
            << QVariant(12345678) << true << false << QStringList{u"3"_s, u"4"_s, u"56"_s, u"78"_s};
        QTest::newRow("side 0 is right")
            << QVariant(54321) << true << false << QStringList{u"0"_s, u"5"_s, u"43"_s, u"21"_s};
        // A double-typed QVariant decodes the same as an int: 2110102.0 yields 1 1 1 2 on the left
        // side.
        QTest::newRow("as a double") << QVariant(2110102.0) << true << true
                                     << QStringList{u"1"_s, u"1"_s, u"1"_s, u"2"_s};
        // Zero or a negative mode leaves the slip box off, and the side and fields keep their
        // design defaults (left, four "1").
        QTest::newRow("off") << QVariant(0) << false << true << design;
        QTest::newRow("negative is off") << QVariant(-2110101) << false << true << design;
    }
    void load()
    {
        QFETCH(QVariant, mode);
        QFETCH(bool, slip);
        QFETCH(bool, left);
        QFETCH(QStringList, fields);
        WindowFixture f;
        // The answer must be set before show(), since the read has already happened when show()
        // returns.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(103), mode);
        dlgPrintDocumentMode w(f.context, u"Кассир2"_s);
        w.show();
        // Exactly one driver call is expected, with its argument logged as a short.
        QCOMPARE(f.driver->described(), QStringList{u"GetDeviceInfo(103:short)"_s});
        QCOMPARE(slipBox(&w)->isChecked(), slip);
        QCOMPARE(side(&w, true)->isChecked(), left);
        QCOMPARE(side(&w, false)->isChecked(), !left);
        QCOMPARE(fieldTexts(&w), fields);
        // A successful read leaves the status line empty.
        QCOMPARE(WindowFixture::status(&w), QString());
    }

    // The expected arguments are, in order: the slip flag (2 on, 1 off), the side (2 left, 1
    // right), then copies, fiscal copy, rows before and rows between. The "off" row shows that the
    // four numbers are still sent when the slip box is unchecked.
    void apply_data()
    {
        QTest::addColumn<bool>("slip");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("call");
        QTest::newRow("on, left") << true << true << QStringList{u"2"_s, u"1"_s, u"3"_s, u"4"_s}
                                  << u"SetPrintDocumentMode(2:int, 2:int, 2:int, 1:int, 3:int, 4:int)"_s;
        QTest::newRow("off: the others as shown")
            << false << false << QStringList{u"1"_s, u"1"_s, u"1"_s, u"1"_s}
            << u"SetPrintDocumentMode(1:int, 1:int, 1:int, 1:int, 1:int, 1:int)"_s;
        // Halves round to the even integer: 2.5→2, 3.5→4, 0.5→0 and 1.5→2.
        QTest::newRow("half to even") << true << true << QStringList{u"2.5"_s, u"3.5"_s, u"0.5"_s, u"1.5"_s}
                                      << u"SetPrintDocumentMode(2:int, 2:int, 2:int, 4:int, 0:int, 2:int)"_s;
        // Reading stops at the comma, so "3,5" gives 3 and "9,9" gives 9, even under the Russian
        // locale.
        QTest::newRow("comma is no separator")
            << true << false << QStringList{u"3,5"_s, u"9,9"_s, u"1"_s, u"1"_s}
            << u"SetPrintDocumentMode(2:int, 1:int, 3:int, 9:int, 1:int, 1:int)"_s;
        // Text with no leading number becomes 0 (empty, "abc" or a lone blank), while "7x" keeps
        // its leading 7.
        QTest::newRow("empty and letters are 0")
            << true << true << QStringList{QString(), u"abc"_s, u" "_s, u"7x"_s}
            << u"SetPrintDocumentMode(2:int, 2:int, 0:int, 0:int, 0:int, 7:int)"_s;
        // Values that would not fit the one- or two-digit positions of the packed read are still
        // sent unchanged, including -1 and the largest int.
        QTest::newRow("beyond the packed ranges")
            << true << true << QStringList{u"12"_s, u"-1"_s, u"100"_s, u"2147483647"_s}
            << u"SetPrintDocumentMode(2:int, 2:int, 12:int, -1:int, 100:int, "
               "2147483647:int)"_s;
    }
    void apply()
    {
        QFETCH(bool, slip);
        QFETCH(bool, left);
        QFETCH(QStringList, fields);
        QFETCH(QString, call);
        WindowFixture f;
        dlgPrintDocumentMode w(f.context, u"Кассир2"_s);
        w.show();
        slipBox(&w)->setChecked(slip);
        side(&w, left)->click();
        for (int i = 0; i < kFields.size(); ++i)
            WindowFixture::type(&w, kFields[i], fields[i]);
        // The returned outcome holds the calls, progress texts and status produced by this one
        // click; the second click below again yields four calls, not eight.
        const CommandOutcome out = f.click(&w, u"ApplyButton"_s);
        // Each driver step is followed by GetErrorComment with that step's code, and each step's
        // progress text appears once per call, hence the pairs below.
        QCOMPARE(out.calls, (QStringList{u"SetClerk(Кассир2:QString)"_s, u"GetErrorComment(0:int)"_s, call,
                                         u"GetErrorComment(0:int)"_s}));
        QCOMPARE(out.progress, (QStringList{u"Установка кассира..."_s, u"Установка кассира..."_s,
                                            u"Установка режима подкладной печати..."_s,
                                            u"Установка режима подкладной печати..."_s}));
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        // The controls keep what was entered; "Применить" stays usable.
        QCOMPARE(fieldTexts(&w), fields);
        QVERIFY(WindowFixture::isEnabled(&w, u"ApplyButton"_s));
        // A second Apply repeats the full sequence, so nothing from the first one blocks it.
        QCOMPARE(f.click(&w, u"ApplyButton"_s).calls.size(), 4);
    }

    // A non-zero SetClerk result stops Apply before SetPrintDocumentMode, and the status shows the
    // clerk's code. An empty clerk name is passed through as an empty string.
    void refusedClerkWritesNothing()
    {
        WindowFixture f;
        f.driver->setResult(u"SetClerk"_s, 17);
        dlgPrintDocumentMode w(f.context, QString());
        w.show();
        const CommandOutcome out = f.click(&w, u"ApplyButton"_s);
        QCOMPARE(out.calls, (QStringList{u"SetClerk(:QString)"_s, u"GetErrorComment(17:int)"_s}));
        QCOMPARE(out.status, u"Статус: Код 17"_s);
    }

    void refusedModeKeepsTheControls()
    {
        WindowFixture f;
        f.driver->setResult(u"SetPrintDocumentMode"_s, 7);
        dlgPrintDocumentMode w(f.context, u"Кассир2"_s);
        w.show();
        slipBox(&w)->setChecked(true);
        side(&w, false)->click();
        WindowFixture::type(&w, u"TxtRowsBefore"_s, u"12"_s);
        // Refusal code 7 from SetPrintDocumentMode reaches the status line, and the slip, the side
        // and the typed field stay as entered.
        QCOMPARE(f.click(&w, u"ApplyButton"_s).status, u"Статус: Код 7"_s);
        QVERIFY(slipBox(&w)->isChecked());
        QVERIFY(side(&w, false)->isChecked());
        QCOMPARE(WindowFixture::text(&w, u"TxtRowsBefore"_s), u"12"_s);
        QCOMPARE(f.driver->callsOf(u"GetDeviceInfo"_s).size(), 0);
    }

    // A number beyond 32 bits is refused, naming its field, before anything reaches the driver.
    void beyond32Bits_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("copies") << 0 << u"2147483648"_s;
        QTest::newRow("fiscal copy") << 1 << u"-2147483649"_s;
        QTest::newRow("rows before") << 2 << u"1e10"_s;
        // "1e10" shows that exponent notation is read as a number. "2147483647.5" rounds half to
        // even to 2147483648, one past the int maximum.
        QTest::newRow("rows between") << 3 << u"2147483647.5"_s;
    }
    void beyond32Bits()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        WindowFixture f;
        dlgPrintDocumentMode w(f.context, u"Кассир2"_s);
        w.show();
        WindowFixture::type(&w, kFields[field], typed);
        const CommandOutcome out = f.click(&w, u"ApplyButton"_s);
        // Not even SetClerk is sent, because the number check runs before the first driver call.
        QCOMPARE(out.calls, QStringList());
        // The refusal text comes from NumberConversions with the field's label, so the row's index
        // must match kLabels.
        QCOMPARE(out.status, NumberConversions::notWholeNumber(kLabels[field]));
        QCOMPARE(WindowFixture::text(&w, kFields[field]), typed);
    }

    void failures()
    {
        WindowFixture f;
        // Both operations are made to fail, so one dialog covers the load failure and the apply
        // failure.
        f.driver->setFailure(u"GetDeviceInfo"_s, u"Нет связи с устройством"_s);
        f.driver->setFailure(u"SetPrintDocumentMode"_s, u"Неверные аргументы"_s);
        dlgPrintDocumentMode w(f.context, u"Кассир2"_s);
        w.show();
        // A failed read shows "Ошибка:" with the driver's message instead of a code, and the
        // defaults stay in place.
        QCOMPARE(WindowFixture::status(&w), u"Ошибка: Нет связи с устройством"_s);
        QVERIFY(!slipBox(&w)->isChecked());
        QCOMPARE(fieldTexts(&w), QStringList(4, u"1"_s));
        // An apply failure also goes to the status line and does not close the dialog.
        QCOMPARE(f.click(&w, u"ApplyButton"_s).status, u"Ошибка: Неверные аргументы"_s);
        QVERIFY(w.isVisible());
    }

    void closes()
    {
        WindowFixture f;
        dlgPrintDocumentMode w(f.context, u"Кассир2"_s);
        w.show();
        QTest::mouseClick(w.findChild<QPushButton *>(u"CancelButton"_s), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        // Closing makes no driver call beyond the read done on show.
        QCOMPARE(f.driver->described(), QStringList{u"GetDeviceInfo(103:short)"_s});
    }

    void accessibleAndWhole()
    {
        WindowFixture f;
        dlgPrintDocumentMode w(f.context, u"Кассир2"_s);
        w.show();
        // Each WindowChecks helper must return an empty list for the shown dialog.
        QCOMPARE(unnamedControls(&w), QStringList());
        QCOMPARE(clippedControls(&w), QStringList());
    }
};

QTEST_MAIN(tst_dlgPrintDocumentMode)
#include "tst_dlgprintdocumentmode.moc"
