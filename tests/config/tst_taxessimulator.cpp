#include "ConfigSteps.h"
#include "DeviceContext.h"
#include "FormTaxes.h"
#include "ProtocolNumbers.h"
#include "SimulatorModels.h"
#include "WindowFixture.h"
#include "dlgPaymentMeans.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ConfigSteps;

namespace {

const QString kNoErrors = u"Нет ошибок"_s;

QCheckBox *box(QWidget *w, const QString &name)
{
    return w->findChild<QCheckBox *>(name);
}

bool ratesEnabled(QWidget *w)
{
    for (int i = 1; i <= 4; ++i)
        if (!w->findChild<QLineEdit *>(u"Text%1"_s.arg(i))->isEnabled())
            return false;
    return true;
}

const QString kCard = u"Che\u0441kIsCard"_s;

} // namespace

// The taxes and payment means windows on the simulated registrar, loaded through the driver binding:
// what they write is kept by the device, read back by the next opening, and counted where the
// registrar counts it (taxes in the totals, the change and drawer flags in payments).
class tst_TaxesSimulator : public QObject
{
    Q_OBJECT

    SimulatorModels m_models;

    std::shared_ptr<Driver> registrar(int major) { return m_models.registrar(major); }
    std::shared_ptr<Driver> connect() { return m_models.connect(); }
    QString tape() const { return m_models.tape(); }

    static void openShift(Driver &driver)
    {
        QCOMPARE(driver.call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
    }

    // Opens a sale receipt with one position of `price` kopecks in tax group `tax`.
    static void startSale(Driver &driver, qint32 price, qint16 tax)
    {
        QCOMPARE(driver.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 0);
        QCOMPARE(driver.call(u"Item"_s, qint32(1000), price, u"Товар"_s, tax), 0);
    }

    static int tender(Driver &driver, double kopecks, qint32 mean)
    {
        return driver.call(u"Tender2"_s, kopecks, mean, u"0"_s, u"0"_s);
    }

    static void endSale(Driver &driver)
    {
        if (driver.deviceInfo(DeviceInfo::DocumentOpen).toInt() != 0)
            QCOMPARE(driver.call(u"EndDocument"_s), 0);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        m_models.init();
    }

    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    // Rates, chains and the use of chains applied in the window are kept by the registrar and shown by
    // the window of the next run.
    void taxesKeptByTheDevice()
    {
        {
            auto driver = registrar(6);
            DeviceContext context(driver, ModelVersion::read(*driver));
            FormTaxes w(context);
            w.show();
            QCOMPARE(WindowFixture::text(&w, u"Text1"_s), u"1800"_s);
            QCOMPARE(WindowFixture::text(&w, u"Text2"_s), u"1000"_s);
            QCOMPARE(WindowFixture::text(&w, u"TextChain_0"_s), u"a0000000000000000000"_s);
            QCOMPARE(WindowFixture::text(&w, u"TextChain_2"_s), u"00000000000000000000"_s);
            QVERIFY(!box(&w, u"CheckUseTaxChains"_s)->isChecked());
            QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), QString());

            typeIn(&w, u"Text3"_s, u"700"_s);
            press(&w, u"CmdApply"_s);
            QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), kNoErrors);

            editChain(&w, 2, {u"CmdDirect_0"_s, u"select A"_s, u"CmdReverse_1"_s});
            QCOMPARE(WindowFixture::text(&w, u"TextChain_2"_s), u"A000b000000000000000"_s);
            press(&w, u"CheckUseTaxChains"_s);
            press(&w, u"CmdApply"_s);
            QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), kNoErrors);
            QVERIFY(!ratesEnabled(&w));
            driver->call(u"DeinitDevice"_s); // the program ends
        }
        auto driver = connect();
        DeviceContext context(driver, ModelVersion::read(*driver));
        FormTaxes w(context);
        w.show();
        QCOMPARE(WindowFixture::text(&w, u"Text3"_s), u"700"_s);
        QCOMPARE(WindowFixture::text(&w, u"TextChain_2"_s), u"A000b000000000000000"_s);
        QVERIFY(box(&w, u"CheckUseTaxChains"_s)->isChecked());
        QVERIFY(!ratesEnabled(&w));
    }

    // Without chains a position's tax group is the rate included in its price.
    void rateCountedInTheTotals()
    {
        auto driver = registrar(6);
        DeviceContext context(driver, ModelVersion::read(*driver));
        {
            FormTaxes w(context);
            w.show();
            typeIn(&w, u"Text1"_s, u"2000"_s);
            press(&w, u"CmdApply"_s);
            QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), kNoErrors);
        }
        openShift(*driver);
        const qsizetype printed = tape().size();
        startSale(*driver, 12000, 1);
        QCOMPARE(tender(*driver, 12000, 8), 0);
        endSale(*driver);
        const QString receipt = tape().mid(printed);
        QVERIFY2(receipt.contains(QRegularExpression(u"В Т.Ч. НАЛОГ А +20\\.00\n"_s)), qPrintable(receipt));
        // Shift counter 23: tax A of the shift, in roubles.
        QCOMPARE(driver->value(u"GetDoubleDeviceInfo"_s, qint16(CounterInfo::SessionBase + 23)).toDouble(),
                 20.0);

        // With a shift open the window leaves the rates alone.
        FormTaxes w(context);
        w.show();
        QCOMPARE(WindowFixture::text(&w, u"Text1"_s), u"2000"_s);
        QVERIFY(!ratesEnabled(&w));
    }

    // With chains on, a position's tax group names a chain; a capital letter adds its tax to the amount.
    void chainCountedInTheTotals()
    {
        auto driver = registrar(6);
        DeviceContext context(driver, ModelVersion::read(*driver));
        {
            FormTaxes w(context);
            w.show();
            editChain(&w, 2, {u"CmdDirect_0"_s});
            press(&w, u"CheckUseTaxChains"_s);
            press(&w, u"CmdApply"_s);
            QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), kNoErrors);
        }
        openShift(*driver);
        startSale(*driver, 10000, 3);
        // 100.00 and 18 % of tax A added.
        QCOMPARE(driver->docInfo(DocInfo::Amount).toInt(), 11800);
        QCOMPARE(driver->call(u"CancelDocument"_s), 0);

        // Chain 1 ("a", the tax included) in a receipt: the amount stays the price.
        startSale(*driver, 11800, 1);
        QCOMPARE(driver->docInfo(DocInfo::Amount).toInt(), 11800);
        QCOMPARE(tender(*driver, 11800, 8), 0);
        endSale(*driver);
        QCOMPARE(driver->value(u"GetDoubleDeviceInfo"_s, qint16(CounterInfo::SessionBase + 23)).toDouble(),
                 18.0);
    }

    // A model below version 3 has no chains: the window reads none, and a chain written anyway is refused
    // by the registrar with its own answer.
    void version2RefusesChains()
    {
        auto driver = registrar(2);
        DeviceContext context(driver, ModelVersion::read(*driver));
        FormTaxes w(context);
        w.show();
        QCOMPARE(WindowFixture::text(&w, u"TextChain_0"_s), QString());
        QVERIFY(!ratesEnabled(&w));
        QVERIFY(!box(&w, u"CheckUseTaxChains"_s)->isEnabled());
        editChain(&w, 0, {u"CmdDirect_0"_s});
        press(&w, u"CmdApply"_s);
        QCOMPARE(WindowFixture::text(&w, u"StatusText"_s),
                 u"Не записано «Цепочка 1»: "_s + driver->errorComment(8));
        QVERIFY(WindowFixture::text(&w, u"StatusText"_s) != kNoErrors);
    }

    // Names and flags applied are kept by the registrar, read back by the next opening, and used in
    // payments: the name on the receipt, change only from a mean with the change flag.
    void paymentMeansKeptAndUsed()
    {
        {
            auto driver = registrar(6);
            DeviceContext context(driver, ModelVersion::read(*driver));
            dlgPaymentMeans w(context);
            w.show();
            QCOMPARE(WindowFixture::text(&w, u"txtPMName_0"_s), u"КАРТА 1"_s);
            QCOMPARE(WindowFixture::text(&w, u"txtPMName_7"_s), u"НАЛИЧНЫЕ РУБ."_s);
            QVERIFY(!w.findChild<QLabel *>(u"lblInfo"_s)->isVisible());
            QVERIFY(box(&w, kCard + u"_0"_s)->isChecked());
            QVERIFY(box(&w, u"CheckChange_7"_s)->isChecked());
            QVERIFY(!box(&w, u"CheckChange_0"_s)->isChecked());

            WindowFixture::type(&w, u"txtPMName_5"_s, u"СЕРТИФИКАТ"_s);
            press(&w, u"CheckChange_0"_s); // the card gives change
            press(&w, u"CheckChange_7"_s); // cash does not
            press(&w, u"CmdApply"_s);
            QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), u"Статус: "_s + kNoErrors);
            driver->call(u"DeinitDevice"_s);
        }
        auto driver = connect();
        DeviceContext context(driver, ModelVersion::read(*driver));
        {
            dlgPaymentMeans w(context);
            w.show();
            QCOMPARE(WindowFixture::text(&w, u"txtPMName_5"_s), u"СЕРТИФИКАТ"_s);
            QVERIFY(box(&w, u"CheckChange_0"_s)->isChecked());
            QVERIFY(!box(&w, u"CheckChange_7"_s)->isChecked());
        }
        openShift(*driver);
        qsizetype printed = tape().size();
        startSale(*driver, 10000, 1);
        QCOMPARE(tender(*driver, 15000, 1), 0);
        endSale(*driver);
        QString receipt = tape().mid(printed);
        QVERIFY2(receipt.contains(QRegularExpression(u"СДАЧА +50\\.00"_s)), qPrintable(receipt));

        printed = tape().size();
        startSale(*driver, 10000, 1);
        QCOMPARE(tender(*driver, 15000, 8), 15); // no change from this mean any more
        QCOMPARE(tender(*driver, 10000, 6), 0);
        endSale(*driver);
        receipt = tape().mid(printed);
        QVERIFY2(receipt.contains(QRegularExpression(u"СЕРТИФИКАТ +100\\.00"_s)), qPrintable(receipt));
    }

    // A receipt paid with a mean that has the drawer flag opens the cash drawer when it ends; one paid
    // with a mean without it leaves the drawer shut.
    void drawerFlagOpensTheDrawer()
    {
        auto driver = registrar(6);
        DeviceContext context(driver, ModelVersion::read(*driver));
        {
            dlgPaymentMeans w(context);
            w.show();
            QVERIFY(!box(&w, u"CheckDrawer_6"_s)->isChecked());
            QVERIFY(!box(&w, u"CheckDrawer_1"_s)->isChecked());
            press(&w, u"CheckDrawer_6"_s);
            press(&w, u"CmdApply"_s);
            QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), u"Статус: "_s + kNoErrors);
        }
        openShift(*driver);
        const qint16 drawerOpen = DeviceInfo::FirstHardwareState + 2;
        startSale(*driver, 10000, 1);
        QCOMPARE(tender(*driver, 10000, 2), 0);
        endSale(*driver);
        QCOMPARE(driver->deviceInfo(drawerOpen).toInt(), 0);

        startSale(*driver, 10000, 1);
        QCOMPARE(tender(*driver, 10000, 7), 0);
        endSale(*driver);
        QCOMPARE(driver->deviceInfo(drawerOpen).toInt(), 1);
    }

    // Below version 5 the registrar reports no names: the window shows the defaults with its note and
    // writes them back; the registrar prints the names it was given.
    void version4DefaultNames()
    {
        auto driver = registrar(4);
        DeviceContext context(driver, ModelVersion::read(*driver));
        {
            dlgPaymentMeans w(context);
            w.show();
            QVERIFY(w.findChild<QLabel *>(u"lblInfo"_s)->isVisible());
            QCOMPARE(WindowFixture::text(&w, u"txtPMName_6"_s), u"КРЕДИТ"_s);
            WindowFixture::type(&w, u"txtPMName_6"_s, u"В КРЕДИТ"_s);
            press(&w, u"CmdApply"_s);
            QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), u"Статус: "_s + kNoErrors);
        }
        openShift(*driver);
        const qsizetype printed = tape().size();
        startSale(*driver, 10000, 1);
        QCOMPARE(tender(*driver, 10000, 7), 0);
        endSale(*driver);
        const QString receipt = tape().mid(printed);
        QVERIFY2(receipt.contains(QRegularExpression(u"В КРЕДИТ +100\\.00"_s)), qPrintable(receipt));
    }

    // With a shift open the cash and change boxes are disabled; Apply sends them as loaded and the
    // registrar takes all eight rows.
    void shiftOpenPaymentMeans()
    {
        auto driver = registrar(6);
        openShift(*driver);
        DeviceContext context(driver, ModelVersion::read(*driver));
        dlgPaymentMeans w(context);
        w.show();
        QVERIFY(!box(&w, u"CheckDoCheckTotal_7"_s)->isEnabled());
        QVERIFY(!box(&w, u"CheckChange_7"_s)->isEnabled());
        QVERIFY(box(&w, u"CheckDrawer_7"_s)->isEnabled());
        WindowFixture::type(&w, u"txtPMName_0"_s, u"МИР"_s);
        press(&w, u"CmdApply"_s);
        QCOMPARE(WindowFixture::text(&w, u"StatusText"_s), u"Статус: "_s + kNoErrors);
        QCOMPARE(driver->textDeviceInfo(1), u"МИР"_s);
    }
};

QTEST_MAIN(tst_TaxesSimulator)
#include "tst_taxessimulator.moc"
