/*
 * Exercises the payment-means window against a scripted registrar driver, checking its layout,
 * what it reads when shown, and what it writes on Apply. The script helper answers the name
 * request for each mean and the four flag requests for each mean, plus the shift-state request
 * (info 4). The names and ticks helpers then read the window back. setCall and loadCalls build the
 * exact driver call strings each case expects. Every case builds a fresh WindowFixture and window,
 * and shows the window before expecting any reads.
 */
#include "ModalHelper.h"
#include "StatusLine.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "WindowHelpers.h"
#include "WindowPlacement.h"
#include "dlgPaymentMeans.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The flag columns' control names; the card box is spelled with a Cyrillic "с".
const QStringList kFlagNames = {u"Che\u0441kIsCard"_s, u"CheckDoCheckTotal"_s, u"CheckDrawer"_s,
                                u"CheckChange"_s};
// Names the window shows instead of read ones when the model cannot report them, in row order; the
// load and write cases compare against these for majors below 5.
const QStringList kDefaultNames = {u"КАРТА 1"_s, u"КАРТА 2"_s, u"КАРТА 3"_s, u"КАРТА 4"_s,
                                   u"КАРТА 5"_s, u"ЧЕК"_s,     u"КРЕДИТ"_s,  u"НАЛИЧНЫЕ РУБ."_s};

// Finds the check box of flag column `flag` (0 card, 1 cash, 2 drawer, 3 change) in zero-based
// `row`; for example flag 3, row 0 looks up "CheckChange_0". Returns null when no such box exists.
QCheckBox *box(QWidget *w, int flag, int row)
{
    return w->findChild<QCheckBox *>(kFlagNames[flag] + u'_' + QString::number(row));
}

// A registrar whose mean n is named "Средство n" and has the flags of `flags` (row n-1: card, cash,
// drawer, change).
void script(WindowFixture &f, int sessionOpen, const QList<QList<int>> &flags)
{
    // GetDeviceInfo(4) answers `sessionOpen`; the load cases show that a non-zero answer disables
    // the cash and change columns.
    f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), sessionOpen);
    f.driver->setHandler(u"GetTextDeviceInfo"_s, [](QVariantList &args) -> QVariant {
        // The requested mean number is echoed into the name, so row n shows "Средство n" on models
        // that report names.
        return u"Средство %1"_s.arg(args.value(0).toInt());
    });
    // Flag k of mean n is read as info 50 + 10*k + n; for example, the drawer flag (k = 2) of mean
    // 3 is info 73. Missing rows or columns in `flags` answer 0 through QList::value.
    for (int n = 1; n <= 8; ++n)
        for (int k = 0; k < 4; ++k)
            f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(50 + 10 * k + n), flags.value(n - 1).value(k));
}

// Card on for 1..5, cash and change on 8, drawer on 6 and 8.
const QList<QList<int>> kFlags = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0},
                                  {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 1, 1, 1}};

// Collects the eight name fields top to bottom, for comparison with either the read names or
// kDefaultNames.
QStringList names(QWidget *w)
{
    QStringList out;
    for (int row = 0; row < 8; ++row)
        out << WindowFixture::text(w, u"txtPMName_%1"_s.arg(row));
    return out;
}

// Reads every row's four boxes as 0/1 in the kFlags layout, so the result can be compared directly
// with the flags that were scripted.
QList<QList<int>> ticks(QWidget *w)
{
    QList<QList<int>> out;
    for (int row = 0; row < 8; ++row) {
        QList<int> r;
        for (int k = 0; k < 4; ++k)
            r << (box(w, k, row)->isChecked() ? 1 : 0);
        out << r;
    }
    return out;
}

// Formats one SetPaymentMean call as the driver records it: mean number, name, then the four flags
// in column order.
QString setCall(int n, const QString &name, const QList<int> &flags)
{
    return u"SetPaymentMean(%1:int, %2:QString, %3:int, %4:int, %5:int, %6:int)"_s.arg(n)
        .arg(name)
        .arg(flags[0], 0)
        .arg(flags[1])
        .arg(flags[2])
        .arg(flags[3]);
}

// The expected read sequence on show: one shift-state query, then, per mean, its name followed by
// its four flag queries in column order (info 51, 61, 71, 81 for mean 1). That makes 1 + 8 × 5 =
// 41 calls.
QStringList loadCalls()
{
    QStringList calls{u"GetDeviceInfo(4:short)"_s};
    for (int n = 1; n <= 8; ++n) {
        calls << u"GetTextDeviceInfo(%1:short)"_s.arg(n);
        for (int k = 0; k < 4; ++k)
            calls << u"GetDeviceInfo(%1:short)"_s.arg(50 + 10 * k + n);
    }
    return calls;
}

} // namespace

class tst_dlgPaymentMeans : public QObject
{
    Q_OBJECT

private slots:
    // The default locale is switched to Russian before any case runs, so locale-dependent
    // formatting does not follow the host machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        // Each case opens the window afresh, at its own size, not where an earlier case left it.
        QSettings(u"tarvik"_s, QCoreApplication::applicationName())
            .remove(QString::fromUtf16(WindowPlacement::kSettingsGroup));
    }
    // Each case must close everything it opened; a non-zero count of windows left open fails the
    // case.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void window()
    {
        WindowFixture f(6);
        dlgPaymentMeans w(f.context);
        // Checks the static layout before the window is shown: every column heading is among the
        // label texts, each of the eight rows has its number label, name field and four flag
        // boxes, and both buttons are present.
        QCOMPARE(w.objectName(), u"dlgPaymentMeans"_s);
        QCOMPARE(w.windowTitle(), u"Платежные средства"_s);
        QStringList headings;
        for (QLabel *l : w.findChildren<QLabel *>())
            headings << l->text();
        for (const QString &h : {u"Наименование"_s, u"Карта"_s, u"Наличные"_s, u"Д. ящик"_s, u"Сдача"_s})
            QVERIFY2(headings.contains(h), qPrintable(h));
        for (int row = 0; row < 8; ++row) {
            QCOMPARE(w.findChild<QLabel *>(u"lblPMNun_%1"_s.arg(row))->text(), QString::number(row + 1));
            QVERIFY(w.findChild<QLineEdit *>(u"txtPMName_%1"_s.arg(row)));
            for (int k = 0; k < 4; ++k)
                QVERIFY2(box(&w, k, row), qPrintable(kFlagNames[k]));
        }
        QCOMPARE(w.findChild<QPushButton *>(u"CmdApply"_s)->text(), u"Применить"_s);
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdApply"_s));
        QCOMPARE(w.findChild<QPushButton *>(u"CmdClose"_s)->text(), u"Закрыть"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"StatusText"_s), u"Статус"_s);
        QCOMPARE(
            w.findChild<QLabel *>(u"lblInfo"_s)->text(),
            u"Данная версия принтера не поддерживает получение наименований платежных средств и признака "
            u"\"Карта\". Показаны значения по умолчанию."_s);
        // Checks the static layout before the window is shown: the eight rows are already built,
        // but the registrar has not been queried.
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    void load_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("sessionOpen");
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<bool>("cashAndChange");

        // Majors 5 and up show the read names; 4 and below show the defaults with the info note.
        // Any non-zero shift answer (1 or 2 here) disables the cash and change boxes.
        QTest::newRow("v6") << 6 << 0 << false << true;
        QTest::newRow("v5") << 5 << 0 << false << true;
        QTest::newRow("v4") << 4 << 0 << true << true;
        QTest::newRow("v1") << 1 << 0 << true << true;
        QTest::newRow("v6 shift open") << 6 << 1 << false << false;
        QTest::newRow("v4 shift flag 2") << 4 << 2 << true << false;
    }
    void load()
    {
        QFETCH(int, major);
        QFETCH(int, sessionOpen);
        QFETCH(bool, defaults);
        QFETCH(bool, cashAndChange);
        WindowFixture f(major);
        script(f, sessionOpen, kFlags);
        dlgPaymentMeans w(f.context);
        // record captures the driver calls and the status line produced while the window is shown.
        const CommandOutcome out = f.record(&w, [&] { w.show(); });
        QCOMPARE(out.calls, loadCalls());
        QCOMPARE(out.status, QString());
        QStringList read;
        for (int n = 1; n <= 8; ++n)
            read << u"Средство %1"_s.arg(n);
        QCOMPARE(names(&w), defaults ? kDefaultNames : read);
        // The note about unsupported name reading is visible exactly when the defaults are shown.
        QCOMPARE(w.findChild<QLabel *>(u"lblInfo"_s)->isVisible(), defaults);
        QCOMPARE(ticks(&w), kFlags); // the flags as read, on every version
        for (int row = 0; row < 8; ++row) {
            // Card and drawer boxes and the name fields stay editable even with a shift open; only
            // columns 1 and 3 follow cashAndChange.
            QVERIFY(box(&w, 0, row)->isEnabled());
            QCOMPARE(box(&w, 1, row)->isEnabled(), cashAndChange);
            QVERIFY(box(&w, 2, row)->isEnabled());
            QCOMPARE(box(&w, 3, row)->isEnabled(), cashAndChange);
            QVERIFY(WindowFixture::isEnabled(&w, u"txtPMName_%1"_s.arg(row)));
        }
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdApply"_s));
    }

    // A box is ticked only for a value of exactly 1.
    void tickOnlyForOne_data() { addFlagValueRows(); }
    void tickOnlyForOne()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, on);
        WindowFixture f(6);
        script(f, 0, {});
        // Overrides only the drawer flag of mean 3 (row 2), leaving its neighbour row 1 at the
        // script's 0, which serves as the control.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(73), value); // drawer flag of mean 3
        dlgPaymentMeans w(f.context);
        w.show();
        QCOMPARE(box(&w, 2, 2)->isChecked(), on);
        QCOMPARE(box(&w, 2, 1)->isChecked(), false);
    }

    // All eight rows in order, changed or not, each with its progress text and its own answer.
    void applyWritesAllRows()
    {
        WindowFixture f(6);
        script(f, 0, kFlags);
        // Queued answers, one per SetPaymentMean call in order: mean 3 refuses with 7 and mean 8
        // with 3, and all other means accept.
        f.driver->setResults(u"SetPaymentMean"_s, {0, 0, 7, 0, 0, 0, 0, 3});
        dlgPaymentMeans w(f.context);
        w.show();
        // Edits touch row 2's name and clear row 7's, tick change on row 1, and untick drawer on
        // row 8. The expected flags below mirror these clicks on a copy of kFlags.
        WindowFixture::type(&w, u"txtPMName_1"_s, u"VISA"_s);
        WindowFixture::type(&w, u"txtPMName_6"_s, QString());
        box(&w, 3, 0)->click();
        box(&w, 2, 7)->click();
        const CommandOutcome out = f.click(&w, u"CmdApply"_s);
        QStringList expected;
        QList<QList<int>> flags = kFlags;
        flags[0][3] = 1;
        flags[7][2] = 0;
        const QList<int> results = {0, 0, 7, 0, 0, 0, 0, 3};
        // Each of the eight writes is followed by a GetErrorComment carrying that write's answer,
        // including answers of 0; unchanged rows are written too.
        for (int n = 1; n <= 8; ++n) {
            const QString name = n == 2 ? u"VISA"_s : (n == 7 ? QString() : u"Средство %1"_s.arg(n));
            expected << setCall(n, name, flags[n - 1]) << u"GetErrorComment(%1:int)"_s.arg(results[n - 1]);
        }
        QCOMPARE(out.calls, expected);
        // Progress entries alternate, so the even positions 0, 2, …, 14 are the eight
        // "Программирование..." texts, one per row.
        for (int n = 0; n < 8; ++n)
            QCOMPARE(out.progress.value(2 * n), u"Программирование..."_s);
        // The line ends with the first refusal, naming the payment mean, though later rows were accepted.
        QCOMPARE(out.status, u"Статус: Не записано «Платежное средство 3»: Код 7"_s);
        // The status field is styled as an error after a refusal, while Apply stays enabled for
        // another try.
        QVERIFY(StatusLine::showsError(w.findChild<QLineEdit *>(u"StatusText"_s)));
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdApply"_s));

        // Pressed again: the same eight calls.
        f.driver->setResult(u"SetPaymentMean"_s, 0);
        // With the queue emptied, every write answers the plain result 0. The second pass
        // therefore repeats the same SetPaymentMean calls, each now followed by
        // GetErrorComment(0).
        f.driver->setResults(u"SetPaymentMean"_s, {});
        QStringList again;
        // The expected list alternates set call and comment, so stepping by 2 picks out just the
        // eight SetPaymentMean strings.
        for (qsizetype i = 0; i < expected.size(); i += 2)
            again << expected[i] << u"GetErrorComment(0:int)"_s;
        QCOMPARE(f.click(&w, u"CmdApply"_s).calls, again);
    }

    // With a shift open the disabled boxes are sent as loaded.
    void shiftOpenSendsLoadedFlags()
    {
        WindowFixture f(6);
        script(f, 1, kFlags);
        dlgPaymentMeans w(f.context);
        w.show();
        // The fixture's click reports a disabled control instead of toggling it, so the cash box
        // of row 8 keeps its loaded value.
        QCOMPARE(f.click(&w, u"CheckDoCheckTotal_7"_s).status,
                 u"<disabled or hidden: CheckDoCheckTotal_7>"_s);
        box(&w, 0, 7)->click(); // the card flag stays changeable
        const QStringList calls = f.click(&w, u"CmdApply"_s).calls;
        // Eight writes plus eight comment queries make 16 calls. The set call for mean n sits at
        // index 2*(n-1), so index 14 is mean 8 and index 10 is mean 6.
        QCOMPARE(calls.size(), 16);
        // Row 8 was loaded as {0,1,1,1}; only the card click changes it, to {1,1,1,1}. The
        // disabled cash and change values go out unchanged.
        QCOMPARE(calls.value(14), setCall(8, u"Средство 8"_s, {1, 1, 1, 1}));
        QCOMPARE(calls.value(10), setCall(6, u"Средство 6"_s, {0, 0, 1, 0}));
    }

    // Below version 5 the default names are shown and written unless edited.
    void version4WritesDefaultNames()
    {
        WindowFixture f(4);
        script(f, 0, kFlags);
        dlgPaymentMeans w(f.context);
        w.show();
        // Row index 5 is mean 6, so only that write carries the typed name; the other seven send
        // their default names.
        WindowFixture::type(&w, u"txtPMName_5"_s, u"ПОДАРОЧНЫЙ"_s);
        const QStringList calls = f.click(&w, u"CmdApply"_s).calls;
        QCOMPARE(calls.size(), 16);
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(calls.value(2 * (n - 1)),
                     setCall(n, n == 6 ? u"ПОДАРОЧНЫЙ"_s : kDefaultNames[n - 1], kFlags[n - 1]));
    }

    // A dispatch failure of one row is shown and the rows after it are still written.
    void failureOfOneRowDoesNotStop()
    {
        WindowFixture f(6);
        script(f, 0, kFlags);
        int calls = 0;
        // The handler throws on its eighth call, that is, on mean 8, the last row; every other
        // call returns 0.
        f.driver->setHandler(u"SetPaymentMean"_s, [&calls](QVariantList &) -> QVariant {
            if (++calls == 8)
                throw DriverError(u"Неверный тип аргумента"_s);
            return 0;
        });
        dlgPaymentMeans w(f.context);
        w.show();
        CommandOutcome out = f.click(&w, u"CmdApply"_s);
        // All eight writes are still attempted, and the status names the mean whose dispatch
        // threw, with the driver's error text after "Ошибка:".
        QCOMPARE(f.driver->callsOf(u"SetPaymentMean"_s).size(), 8);
        QCOMPARE(out.status, u"Статус: Не записано «Платежное средство 8»: Ошибка: Неверный тип аргумента"_s);
        calls = 0;
        // This time the third write throws, so rows 4–8 are written after it, yet the status keeps
        // naming mean 3.
        f.driver->setHandler(u"SetPaymentMean"_s, [&calls](QVariantList &) -> QVariant {
            if (++calls == 3)
                throw DriverError(u"Неверный тип аргумента"_s);
            return 0;
        });
        out = f.click(&w, u"CmdApply"_s);
        QCOMPARE(f.driver->callsOf(u"SetPaymentMean"_s).size(), 8);
        // A row that failed is not written, and the line says so at the end.
        QCOMPARE(out.status, u"Статус: Не записано «Платежное средство 3»: Ошибка: Неверный тип аргумента"_s);
        // All accepted: the last answer stays.
        f.driver->setHandler(u"SetPaymentMean"_s, [](QVariantList &) -> QVariant { return 0; });
        // With every write accepted, the status shows the last answer's code.
        QCOMPARE(f.click(&w, u"CmdApply"_s).status, u"Статус: Код 0"_s);
    }

    void loadFailureShown()
    {
        WindowFixture f(6);
        script(f, 0, kFlags);
        // A failure of the name read makes the status show the driver's message after "Ошибка:",
        // with no "Статус:" prefix.
        f.driver->setFailure(u"GetTextDeviceInfo"_s, u"Нет связи с устройством"_s);
        dlgPaymentMeans w(f.context);
        w.show();
        QCOMPARE(WindowFixture::status(&w), u"Ошибка: Нет связи с устройством"_s);
    }

    void closing()
    {
        WindowFixture f(6);
        script(f, 0, kFlags);
        dlgPaymentMeans w(f.context);
        w.show();
        // The load reads are cleared so that only calls caused by Close would remain.
        f.driver->clearCalls();
        QTest::mouseClick(w.findChild<QPushButton *>(u"CmdClose"_s), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(f.driver->calls().isEmpty());
    }

    void accessibleAndUnclipped_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("v6") << 6;
        QTest::newRow("v4 with the note") << 4;
    }
    void accessibleAndUnclipped()
    {
        QFETCH(int, major);
        WindowFixture f(major);
        script(f, 0, kFlags);
        dlgPaymentMeans w(f.context);
        w.show();
        // The window is checked on v6 and on v4, where the default-name note is shown. Checks
        // cover: every control has an accessible name, focus order and clipping, a size equal to
        // the size hint, and per-row accessible names.
        QCOMPARE(unnamedControls(&w), QStringList());
        // Keyboard order: the table row by row, then the buttons.
        QCOMPARE(w.focusWidget()->objectName(), u"txtPMName_0"_s);
        // Tab order runs along a row, from the name to the first flag box. The last row's change
        // box hands focus to Apply.
        QCOMPARE(w.findChild<QWidget *>(u"txtPMName_0"_s)->nextInFocusChain()->objectName(),
                 kFlagNames[0] + u"_0"_s);
        QCOMPARE(box(&w, 3, 7)->nextInFocusChain()->objectName(), u"CmdApply"_s);
        QCOMPARE(clippedControls(&w), QStringList());
        QCOMPARE(w.size(), w.sizeHint()); // no room kept for a hidden note
        for (int row = 0; row < 8; ++row) {
            QLineEdit *name = w.findChild<QLineEdit *>(u"txtPMName_%1"_s.arg(row));
            QCOMPARE(accessibleName(name), u"Наименование %1"_s.arg(row + 1));
            // Each name field must fit the widest default, "НАЛИЧНЫЕ РУБ.", with at least 8 pixels
            // to spare.
            QVERIFY(name->width() >= name->fontMetrics().horizontalAdvance(kDefaultNames[7]) + 8);
            QCOMPARE(accessibleName(box(&w, 3, row)), u"Сдача %1"_s.arg(row + 1));
        }
        // Setting TARVIK_SHOTS to a folder saves a picture of the window per major version; when
        // it is unset nothing is written.
        const QString shots = qEnvironmentVariable("TARVIK_SHOTS");
        if (!shots.isEmpty())
            w.grab().save(shots + u"/dlgPaymentMeans_v%1.png"_s.arg(major));
    }
};

QTEST_MAIN(tst_dlgPaymentMeans)
#include "tst_dlgpaymentmeans.moc"
