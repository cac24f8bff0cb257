/*
 * Checks one rule for the tender amount across five document windows. addWindows hands a
 * row-adding callback each window's name, a factory and how the tender type appears in a recorded
 * Tender2 call. It is "8:int" for sale, payment document and annulment, and "8:short" for purchase
 * and purchase return. sent and refused turn this into one data row per window and per typed
 * amount. Each row gets its window from open, which prepares the driver, builds the window and
 * shows it.
 */
#include "FormPay.h"
#include "FormPurchase.h"
#include "FormSale.h"
#include "FormVoidItem.h"
#include "FormVoidPurchase.h"
#include "ModalHelper.h"
#include "NumberConversions.h"
#include "WindowFixture.h"
#include "WindowHelpers.h"

#include <QDialog>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

using MakeWindow = std::function<QDialog *(WindowFixture &)>;
// Lets the std::function factory be stored in a QTest data column.
Q_DECLARE_METATYPE(MakeWindow)

// The payment amount is a floating value in every document window: one rule for what is sent and what
// is refused, whatever the document.
class tst_PaymentAmount : public QObject
{
    Q_OBJECT

    static void addWindows(const std::function<void(const char *, const MakeWindow &, const QString &)> &row)
    {
        row(
            "sale", [](WindowFixture &f) -> QDialog * { return new FormSale(f.context, 1); }, u"8:int"_s);
        row(
            "payment document", [](WindowFixture &f) -> QDialog * { return new FormPay(f.context); },
            u"8:int"_s);
        row(
            "annulment", [](WindowFixture &f) -> QDialog * { return new FormVoidItem(f.context); },
            u"8:int"_s);
        row(
            "purchase", [](WindowFixture &f) -> QDialog * { return new FormPurchase(f.context, 1); },
            u"8:short"_s);
        row(
            "purchase return",
            [](WindowFixture &f) -> QDialog * { return new FormVoidPurchase(f.context, 1); }, u"8:short"_s);
    }

    // The window, shown, with a registrar that keeps the document open.
    static std::unique_ptr<QDialog> open(WindowFixture &f, const MakeWindow &make)
    {
        // Set before the window exists, so GetDeviceInfo(102) answers 1 for any payment in any of
        // the windows and the window stays open.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        std::unique_ptr<QDialog> w(make(f));
        w->show();
        return w;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void sent_data()
    {
        QTest::addColumn<MakeWindow>("make");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Values the whole-number fields refuse are still sent. Past 2147483647 the amount goes
        // out whole as a double. The Russian "12,5" becomes 12.5, and a negative amount is
        // accepted.
        const std::pair<const char16_t *, const char16_t *> amounts[] = {
            {u"2147483648", u"2147483648"}, // one past the 32-bit whole numbers
            {u"9999999999", u"9999999999"},
            {u"12,5", u"12.5"},
            {u"-100", u"-100"},
        };
        addWindows([&](const char *window, const MakeWindow &make, const QString &type) {
            // Row names join window and typed text, for example "sale, 12,5".
            for (const auto &[typed, sent] : amounts)
                QTest::addRow("%s, %s", window, qPrintable(QString::fromUtf16(typed)))
                    << make << type << QString::fromUtf16(typed) << QString::fromUtf16(sent);
        });
    }
    void sent()
    {
        QFETCH(MakeWindow, make);
        QFETCH(QString, type);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        WindowFixture f;
        const std::unique_ptr<QDialog> w = open(f, make);
        WindowFixture::type(w.get(), u"TxtTenderAmount"_s, typed);
        // Card number and auth code are emptied so both trailing QString arguments are empty in
        // every window.
        WindowFixture::type(w.get(), u"TxtTenderCardNum"_s, QString());
        WindowFixture::type(w.get(), u"TxtTenderAuthCode"_s, QString());
        const CommandOutcome out = f.click(w.get(), u"CmdTender"_s);
        // value(0) yields an empty string when no call was made, so a refusal shows as a mismatch
        // and does not index past the end.
        QCOMPARE(out.calls.value(0), u"Tender2(%1:double, %2, :QString, :QString)"_s.arg(sent, type));
        QVERIFY2(!out.status.startsWith(u"Ошибка"_s), qPrintable(out.status));
        // Closed here so cleanup finds no window left.
        w->close();
    }

    void refused_data()
    {
        QTest::addColumn<MakeWindow>("make");
        QTest::addColumn<QString>("typed");
        // An empty amount, letters, a trailing currency letter and two full stops must each be
        // refused.
        const QStringList notNumbers = {QString(), u"abc"_s, u"1000р"_s, u"12.5.1"_s};
        addWindows([&](const char *window, const MakeWindow &make, const QString &) {
            for (const QString &typed : notNumbers)
                QTest::addRow("%s, \"%s\"", window, qPrintable(typed)) << make << typed;
        });
    }
    void refused()
    {
        QFETCH(MakeWindow, make);
        QFETCH(QString, typed);
        WindowFixture f;
        const std::unique_ptr<QDialog> w = open(f, make);
        WindowFixture::type(w.get(), u"TxtTenderAmount"_s, typed);
        const CommandOutcome out = f.click(w.get(), u"CmdTender"_s);
        // A refused amount reaches the driver with no call at all.
        QCOMPARE(out.calls, QStringList());
        QCOMPARE(out.status, NC::notNumber(u"Сумма"_s));
        QVERIFY(w->isVisible());
        w->close();
    }
};

QTEST_MAIN(tst_PaymentAmount)
#include "tst_paymentamount.moc"
