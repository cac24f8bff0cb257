#include "FormSale.h"
#include "MainForm.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "SimulatedRegistrar.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A whole sale receipt on the simulated registrar, from the main window's side: the shift is opened,
// a sale receipt is opened and filled in its window, paid and closed; the counters and the paper tape
// show it.
class tst_SaleSimulator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    std::shared_ptr<Driver> m_driver;
    std::unique_ptr<MainForm> m_main;
    // Works the windows' controls by name. The windows call the simulated registrar, not the
    // fixture's recording driver, so only the status of an outcome tells something here.
    WindowFixture m_ui;

    QString tape() const
    {
        QFile f(m_data.path() + u"/tarvik/simulator/tape.txt"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Opens a sale receipt from the main window and lets `fill` work in the sale window the main window
    // opens for it.
    void sellReceipt(const std::function<void(FormSale *)> &fill)
    {
        bool filled = false;
        whenModal([&](QWidget *w) {
            auto *sale = qobject_cast<FormSale *>(w);
            QVERIFY2(sale, qPrintable(w->objectName()));
            filled = true;
            fill(sale);
            if (sale->isVisible())
                sale->close(); // a failed step above leaves the receipt's window open
        });
        m_main->findChild<QAbstractButton *>(u"Option1_1"_s)->click();
        QCOMPARE(m_ui.click(m_main.get(), u"CmdOpenDoc"_s).status, u"Статус: Нет ошибок"_s);
        QVERIFY(filled);
    }

    void addItem(FormSale *sale, const QString &name, const QString &quantity, const QString &price)
    {
        sale->findChild<QAbstractButton *>(u"OptionPosType_0"_s)->click();
        WindowFixture::type(sale, u"TxtText"_s, name);
        WindowFixture::type(sale, u"TxtQuantity"_s, quantity);
        WindowFixture::type(sale, u"TxtAmount"_s, price);
        QCOMPARE(m_ui.click(sale, u"CmdItem"_s).status, u"Статус: Нет ошибок"_s);
    }

    void refreshCounters() { m_ui.click(m_main.get(), u"CmdDeviceData"_s); }
    int counter(const QString &field) const
    {
        return WindowFixture::text(m_main.get(), field).trimmed().toInt();
    }
    static QCheckBox *autoCloseBox(FormSale *sale)
    {
        return sale->findChild<QCheckBox *>(u"CheckAutoCloseReceipt"_s);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(m_data.isValid());
        // A fresh registrar: its database and paper tape live under this folder.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        // Initialisation as the start window makes it.
        m_driver = SimulatedRegistrar::initialised();
        QVERIFY(m_driver);

        m_main = std::make_unique<MainForm>(m_driver, false);
        m_main->show();
        QVERIFY(WindowFixture::isEnabled(m_main.get(), u"CmdOpenSession"_s));
        QCOMPARE(m_ui.click(m_main.get(), u"CmdOpenSession"_s).status, u"Статус: Нет ошибок"_s);
        QVERIFY(m_main->bSessionOpen);
        QVERIFY(WindowFixture::isEnabled(m_main.get(), u"CmdOpenDoc"_s));
    }

    void cleanupTestCase()
    {
        if (m_main)
            m_main->close();
        m_main.reset();
        QVERIFY(visibleTopLevels().isEmpty());
    }

    void twoItemsWithDiscountPaidInCash()
    {
        refreshCounters();
        const int allDocs = counter(u"TxtAllDocs"_s);
        const int fiscalDocs = counter(u"TxtFscDocs"_s);
        const QString salesTotal = WindowFixture::text(m_main.get(), u"TxtItogSale"_s);

        bool closedByEnd = false;
        sellReceipt([&](FormSale *sale) {
            QCOMPARE(sale->majorVersion(), 6);
            QCOMPARE(WindowFixture::text(sale, u"TxtSection"_s), u" 1"_s);
            QVERIFY(autoCloseBox(sale)->isEnabled());
            QVERIFY(!autoCloseBox(sale)->isChecked());

            addItem(sale, u"Хлеб"_s, u"1000"_s, u"4500"_s);
            addItem(sale, u"Молоко"_s, u"2000"_s, u"8900"_s);
            QCOMPARE(WindowFixture::text(sale, u"TxtUnicalItems"_s), u"2"_s);
            QCOMPARE(WindowFixture::text(sale, u"TxtAllAmount"_s).toDouble(), 22300.0);

            WindowFixture::type(sale, u"TxtAbsCh"_s, u"-300"_s);
            QCOMPARE(m_ui.click(sale, u"CmdItemChange"_s).status, u"Статус: Нет ошибок"_s);
            QCOMPARE(WindowFixture::text(sale, u"TxtAllAmount"_s).toDouble(), 22000.0);

            QCOMPARE(sale->findChild<QComboBox *>(u"ComboTenderID"_s)->currentText(), u"8- Наличные"_s);
            WindowFixture::type(sale, u"TxtTenderAmount"_s, u"25000"_s);
            QCOMPARE(m_ui.click(sale, u"CmdTender"_s).status, u"Статус: Нет ошибок"_s);
            QVERIFY(sale->isVisible()); // the receipt is ended by "Завершение чека"
            QCOMPARE(WindowFixture::text(sale, u"TxtTenders"_s), u"1"_s);
            QCOMPARE(WindowFixture::text(sale, u"TxtAllTenderAmount"_s).toDouble(), 25000.0);

            m_ui.click(sale, u"CmdCloseDoc"_s);
            closedByEnd = !sale->isVisible();
        });
        QVERIFY(closedByEnd);
        QCOMPARE(m_driver->deviceInfo(102).toInt(), 0);

        refreshCounters();
        QCOMPARE(counter(u"TxtAllDocs"_s), allDocs + 1);
        QCOMPARE(counter(u"TxtFscDocs"_s), fiscalDocs + 1);
        QVERIFY(WindowFixture::text(m_main.get(), u"TxtItogSale"_s) != salesTotal);

        const QString paper = tape();
        QVERIFY2(paper.contains(u"Хлеб"_s), qPrintable(paper));
        QVERIFY(paper.contains(u"Молоко"_s));
        QVERIFY(paper.indexOf(u"Хлеб"_s) < paper.indexOf(u"Молоко"_s));
    }

    void receiptClosedByTheAutomaticClosingOption()
    {
        refreshCounters();
        const int fiscalDocs = counter(u"TxtFscDocs"_s);
        const qsizetype tapeBefore = tape().size();

        bool closedByPayment = false;
        sellReceipt([&](FormSale *sale) {
            m_ui.click(sale, u"CheckAutoCloseReceipt"_s);
            QVERIFY(autoCloseBox(sale)->isChecked());
            QCOMPARE(m_driver->value(u"GetDriverOpt"_s, qint16(16)).toInt(), 1);

            addItem(sale, u"Кефир"_s, u"1000"_s, u"6000"_s);
            WindowFixture::type(sale, u"TxtTenderAmount"_s, u"6000"_s);
            QCOMPARE(m_ui.click(sale, u"CmdTender"_s).status, u"Статус: Нет ошибок"_s);
            closedByPayment = !sale->isVisible();
        });
        QVERIFY(closedByPayment);

        refreshCounters();
        QCOMPARE(counter(u"TxtFscDocs"_s), fiscalDocs + 1);
        QVERIFY(tape().mid(tapeBefore).contains(u"Кефир"_s));

        // The option stays with the driver; switch it off again for whoever sells next.
        QCOMPARE(m_driver->call(u"SetDriverOpt"_s, qint16(16), qint16(0)), 0);
    }
};

QTEST_MAIN(tst_SaleSimulator)
#include "tst_salesimulator.moc"
