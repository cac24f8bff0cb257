/*
 * Drives the payment window through a recording driver and checks what it shows and which driver
 * calls it makes. Each test builds a fresh WindowFixture, constructs FormPay on its context, shows
 * it and clicks commands through f.click. The returned CommandOutcome holds the logged calls, the
 * progress texts and the final status. Driver results are set beforehand with setResult,
 * setResults, setResultFor or setFailure, so these set-ups must come before the click. A payment
 * is followed by a comment call and a read of registrar flag 102; that read decides whether the
 * window closes, and the payment's own result decides whether printing is enabled.
 */
#include "FormPay.h"
#include "ModalHelper.h"
#include "NumberConversions.h"
#include "TenderList.h"
#include "WindowChecks.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

namespace {

// The exact text the recording driver logs when the window reads the registrar's open-document
// flag; payments are expected to end with it.
const QString kDocumentOpen = u"GetDeviceInfo(102:short)"_s;

// Finds the tender-type combo by object name on each call, so tests need not keep a pointer across
// show and close.
QComboBox *tenders(QWidget *w)
{
    return w->findChild<QComboBox *>(u"ComboTenderID"_s);
}

} // namespace

class tst_FormPay : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the class. The Russian locale makes the comma the decimal separator, which is
    // why "12,5" is sent as 12.5 and "1.5" is refused as not a number.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Every test must leave no window open. closeLeftWindows reports how many were still open, so
    // a test that forgets to close its window fails here.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void controls()
    {
        WindowFixture f;
        // The layout is checked before show; show is then checked for driver traffic, accessible
        // names and clipping.
        FormPay w(f.context);
        QCOMPARE(w.objectName(), u"FormPay"_s);
        // The opener gives the title; the window has none of its own.
        QCOMPARE(w.windowTitle(), QString());
        // Printing the receipt starts disabled; only a payment with result 0 enables it, as
        // tenderClosing checks.
        const QList<std::tuple<QString, QString, bool>> buttons = {
            {u"CmdTender"_s, u"Платеж"_s, true},
            {u"CmdCloseDoc"_s, u"Печать чека"_s, false},
            {u"CmdCancel"_s, u"Отмена"_s, true},
        };
        for (const auto &[name, caption, enabled] : buttons) {
            auto *b = w.findChild<QPushButton *>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->text(), caption);
            QCOMPARE(b->isEnabled(), enabled);
            QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(name)); // Enter fires nothing
        }
        // Field defaults: the amount is in kopecks, as the unit label says, and the card and
        // document numbers start as "0".
        const QList<std::tuple<QString, QString, QString>> fields = {
            {u"TxtTenderAmount"_s, u"1000"_s, u"Сумма"_s},
            {u"TxtTenderCardNum"_s, u"0"_s, u"N Карты"_s},
            {u"TxtTenderAuthCode"_s, u"0"_s, u"N Документа"_s},
            {u"StatusText"_s, QString(), u"Статус"_s},
        };
        for (const auto &[name, text, label] : fields) {
            QCOMPARE(WindowFixture::text(&w, name), text);
            QCOMPARE(WindowFixture::labelOf(&w, name), label);
        }
        QVERIFY(w.findChild<QLineEdit *>(u"StatusText"_s)->isReadOnly());
        QCOMPARE(WindowFixture::labelOf(&w, u"ComboTenderID"_s), u"Тип оплаты"_s);
        QVERIFY(w.findChild<QLabel *>(u"LabelTenderAmountUnit"_s));
        QCOMPARE(w.findChild<QLabel *>(u"LabelTenderAmountUnit"_s)->text(), u"коп."_s);

        // Collects every entry in order, so the whole list must match TenderList, not just its
        // count.
        QStringList items;
        for (int i = 0; i < tenders(&w)->count(); ++i)
            items << tenders(&w)->itemText(i);
        QCOMPARE(items, TenderList::texts());
        // The preselected cash entry is index 7, which tenderArguments shows is sent to the driver
        // as tender 8.
        QCOMPARE(tenders(&w)->currentText(), u"8- Наличные"_s);

        w.show();
        // Showing the window must not read the registrar; flag 102 is read only after a payment.
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read when the window opens
        QCOMPARE(unnamedControls(&w), QStringList());
        QCOMPARE(clippedControls(&w), QStringList());
        w.close();
    }

    void titleFromTheOpener_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("cash-in") << u"Внесение"_s;
        QTest::newRow("cash-out") << u"Выплата"_s;
        QTest::newRow("return payment") << u"Возврат"_s;
    }
    // The opener sets the title before show, and showing must keep it rather than put a title of
    // the window's own.
    void titleFromTheOpener()
    {
        QFETCH(QString, title);
        WindowFixture f;
        FormPay w(f.context);
        w.setWindowTitle(title);
        w.show();
        QCOMPARE(w.windowTitle(), title);
        w.close();
    }

    // The tender sent is the combo index plus one: index 7 gives 8, 5 gives 6 and 0 gives 1. The
    // amount is trimmed and read in the Russian locale, so " 300 " gives 300 and "12,5" gives
    // 12.5. Empty card and document texts are passed as empty strings, not replaced by "0".
    void tenderArguments_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("tender");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("call");
        QTest::newRow("defaults") << u"1000"_s << 7 << u"0"_s << u"0"_s
                                  << u"Tender2(1000:double, 8:int, 0:QString, 0:QString)"_s;
        QTest::newRow("cheque, card and document")
            << u"2500"_s << 5 << u"4276 01"_s << u"A-17"_s
            << u"Tender2(2500:double, 6:int, 4276 01:QString, A-17:QString)"_s;
        QTest::newRow("regional fraction, first card")
            << u"12,5"_s << 0 << u"0"_s << u"0"_s << u"Tender2(12.5:double, 1:int, 0:QString, 0:QString)"_s;
        QTest::newRow("empty card and document") << u" 300 "_s << 6 << QString() << QString()
                                                 << u"Tender2(300:double, 7:int, :QString, :QString)"_s;
    }
    void tenderArguments()
    {
        QFETCH(QString, amount);
        QFETCH(int, tender);
        QFETCH(QString, card);
        QFETCH(QString, auth);
        QFETCH(QString, call);
        WindowFixture f;
        // Flag 102 reads 1, so the document counts as still open and the window stays after the
        // payment.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        FormPay w(f.context);
        w.show();
        WindowFixture::type(&w, u"TxtTenderAmount"_s, amount);
        tenders(&w)->setCurrentIndex(tender);
        WindowFixture::type(&w, u"TxtTenderCardNum"_s, card);
        WindowFixture::type(&w, u"TxtTenderAuthCode"_s, auth);
        const CommandOutcome out = f.click(&w, u"CmdTender"_s);
        // A payment logs three calls in this order: the payment, the comment for its result, then
        // the open-flag read.
        QCOMPARE(out.calls, (QStringList{call, commentCall(0), kDocumentOpen}));
        // No progress text before the call; the driver's text alone after it.
        QCOMPARE(out.progress.value(0), QString());
        // Only "Код" and the result appear here, with no "Статус: " prefix as in the purchase
        // window.
        QCOMPARE(out.status, u"Код 0"_s);
        // The fields keep what was typed.
        QCOMPARE(WindowFixture::text(&w, u"TxtTenderAmount"_s), amount);
        QVERIFY(w.isVisible());
        w.close();
    }

    // The window closes only when flag 102 reads 0; 2 or a 16-bit 1 keeps it open. Printing
    // depends on the payment's result alone: 0 enables it even when the window then closes, and 9
    // leaves it disabled even when the flag is 0.
    void tenderClosing_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QVariant>("documentOpen");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("closeDocEnabled");
        QTest::newRow("paid, document still open") << 0 << QVariant(1) << false << true;
        QTest::newRow("paid, open flag other than 1") << 0 << QVariant(2) << false << true;
        QTest::newRow("paid, open flag as a 16-bit value")
            << 0 << QVariant::fromValue(qint16(1)) << false << true;
        QTest::newRow("paid, registrar ended the document") << 0 << QVariant(0) << true << true;
        QTest::newRow("first payment failed") << 9 << QVariant(1) << false << false;
        QTest::newRow("failed, registrar reports no document") << 9 << QVariant(0) << true << false;
    }
    void tenderClosing()
    {
        QFETCH(int, result);
        QFETCH(QVariant, documentOpen);
        QFETCH(bool, closes);
        QFETCH(bool, closeDocEnabled);
        WindowFixture f;
        // Both answers are set before the window exists, so the first click already sees them.
        f.driver->setResult(u"Tender2"_s, result);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), documentOpen);
        FormPay w(f.context);
        w.show();
        const CommandOutcome out = f.click(&w, u"CmdTender"_s);
        // mid(1) skips the Tender2 call with its default arguments, leaving the comment and the
        // flag read.
        QCOMPARE(out.calls.mid(1), (QStringList{commentCall(result), kDocumentOpen}));
        QCOMPARE(out.status, u"Код %1"_s.arg(result)); // the last thing shown, also when the window closes
        QCOMPARE(w.isVisible(), !closes);
        QCOMPARE(WindowFixture::isEnabled(&w, u"CmdCloseDoc"_s), closeDocEnabled);
        // A window closed by flag 0 ends with the Accepted result.
        if (closes)
            QCOMPARE(w.result(), int(QDialog::Accepted));
        w.close();
    }

    void laterFailedPaymentKeepsPrinting()
    {
        WindowFixture f;
        // Tender2 answers 0 on the first call and 14 on the second. Once a payment has succeeded,
        // a later failure leaves printing enabled.
        f.driver->setResults(u"Tender2"_s, {0, 14});
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        FormPay w(f.context);
        w.show();
        QCOMPARE(f.click(&w, u"CmdTender"_s).status, u"Код 0"_s);
        QCOMPARE(f.click(&w, u"CmdTender"_s).status, u"Код 14"_s);
        QVERIFY(WindowFixture::isEnabled(&w, u"CmdCloseDoc"_s));
        QVERIFY(w.isVisible());
        w.close();
    }

    void amountThatIsNotANumber_data()
    {
        // Each text must be refused before any driver call: letters, empty text, a number with a
        // unit, and a full stop as decimal mark, which the Russian locale does not take.
        QTest::addColumn<QString>("amount");
        QTest::newRow("letters") << u"сто"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("number and unit") << u"100коп"_s;
        QTest::newRow("full stop under the regional comma") << u"1.5"_s;
    }
    void amountThatIsNotANumber()
    {
        QFETCH(QString, amount);
        WindowFixture f;
        FormPay w(f.context);
        w.show();
        WindowFixture::type(&w, u"TxtTenderAmount"_s, amount);
        const CommandOutcome out = f.click(&w, u"CmdTender"_s);
        QCOMPARE(out.calls, QStringList());
        // The refusal names the field by its label, "Сумма".
        QCOMPARE(out.status, NC::notNumber(u"Сумма"_s));
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdCloseDoc"_s));
        QVERIFY(w.isVisible());
        w.close();
    }

    // Each row names a button, the call it must make and that call's result. chopped(2) turns
    // "EndDocument()" into "EndDocument", the operation name setResult expects.
    void printAndCancel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("result");
        QTest::newRow("print") << u"CmdCloseDoc"_s << u"EndDocument()"_s << 0;
        QTest::newRow("print fails") << u"CmdCloseDoc"_s << u"EndDocument()"_s << 14;
        QTest::newRow("cancel") << u"CmdCancel"_s << u"CancelDocument()"_s << 0;
        QTest::newRow("cancel fails") << u"CmdCancel"_s << u"CancelDocument()"_s << 11;
    }
    void printAndCancel()
    {
        QFETCH(QString, button);
        QFETCH(QString, call);
        QFETCH(int, result);
        WindowFixture f;
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        f.driver->setResult(call.chopped(2), result);
        FormPay w(f.context);
        w.show();
        // A successful payment first enables the print button; the cancel rows then also run after
        // a payment.
        QCOMPARE(f.click(&w, u"CmdTender"_s).status, u"Код 0"_s);
        const CommandOutcome out = f.click(&w, button);
        // At the moment of the call the status still shows "Код 0" from the payment, which proves
        // that no progress text was set first.
        QCOMPARE(out.progress.value(0), u"Код 0"_s); // no progress text before the call
        // On success only the call is logged, with no comment call, and the window closes as
        // accepted. On failure the comment call follows and the window stays with the code shown.
        if (result == 0) {
            QCOMPARE(out.calls, QStringList{call});
            QVERIFY(!w.isVisible());
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(out.calls, (QStringList{call, commentCall(result)}));
            QCOMPARE(out.status, u"Код %1"_s.arg(result));
            QVERIFY(w.isVisible());
        }
        w.close();
    }

    void cancelBeforeAnyPayment()
    {
        WindowFixture f;
        FormPay w(f.context);
        w.show();
        // The print button is still disabled, so this click logs nothing. Cancelling needs no
        // payment and hides the window, so no close() follows.
        QCOMPARE(f.click(&w, u"CmdCloseDoc"_s).calls, QStringList()); // disabled until a payment
        QCOMPARE(f.click(&w, u"CmdCancel"_s).calls, QStringList{u"CancelDocument()"_s});
        QVERIFY(!w.isVisible());
    }

    void closeBoxMakesNoCall()
    {
        WindowFixture f;
        FormPay w(f.context);
        // Closing by the close box must not cancel anything on the registrar; the driver sees no
        // call at all.
        w.show();
        w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(f.driver->calls().isEmpty());
    }

    void keysFireNothing()
    {
        WindowFixture f;
        FormPay w(f.context);
        w.show();
        // Waits until the window is active, so that setFocus on the field takes effect before the
        // key presses.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *amount = w.findChild<QLineEdit *>(u"TxtTenderAmount"_s);
        amount->setFocus();
        // Enter in a field fires no command; Escape does not leave the document without its window.
        QTest::keyClick(amount, Qt::Key_Return);
        QTest::keyClick(amount, Qt::Key_Enter);
        QTest::keyClick(amount, Qt::Key_Escape);
        // Escape sent to the window itself, not only to the field, must not close it either.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(f.driver->calls().isEmpty());
        QVERIFY(w.isVisible());
        w.close();
    }

    void driverFailureIsShown()
    {
        WindowFixture f;
        // Tender2 now fails with a driver error instead of returning a result code.
        f.driver->setFailure(u"Tender2"_s, u"Неверный тип аргумента"_s);
        FormPay w(f.context);
        w.show();
        const CommandOutcome out = f.click(&w, u"CmdTender"_s);
        // A driver error shows as "Ошибка: " and the driver's text, not as a result code.
        QCOMPARE(out.status, u"Ошибка: Неверный тип аргумента"_s);
        // After a failed dispatch neither the comment call nor the flag 102 read is made.
        QCOMPARE(f.driver->operations(), QStringList{u"Tender2"_s});
        QVERIFY(!WindowFixture::isEnabled(&w, u"CmdCloseDoc"_s));
        QVERIFY(w.isVisible());
        w.close();
    }
};

// Supplies main(), which creates the application object the widgets need and runs each private
// slot as a test.
QTEST_MAIN(tst_FormPay)
#include "tst_formpay.moc"
