#include "DeviceContext.h"
#include "FormSale.h"
#include "MainForm.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

    QString tape() const
    {
        QFile f(m_data.path() + u"/tarvik/simulator/tape.txt"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Opens a sale receipt from the main window and lets `fill` work in its window. The main window
    // opens the sale window itself once it knows it; until then the test opens it as the main window
    // would, owned by the main window, with its department.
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
        mainControl<QRadioButton>(u"Option1_1"_s)->click();
        QTest::mouseClick(mainControl<QPushButton>(u"CmdOpenDoc"_s), Qt::LeftButton);
        QCOMPARE(mainControl<QLineEdit>(u"StatusText"_s)->text(), u"Статус: Нет ошибок"_s);
        if (!filled) {
            DeviceContext context(m_driver);
            FormSale sale(context, m_main->m_nSection, m_main.get());
            sale.exec();
        }
        QVERIFY(filled);
    }

    static void addItem(FormSale *sale, const QString &name, const QString &quantity, const QString &price)
    {
        sale->OptionPosType_0->click();
        sale->TxtText->setText(name);
        sale->TxtQuantity->setText(quantity);
        sale->TxtAmount->setText(price);
        QTest::mouseClick(sale->CmdItem, Qt::LeftButton);
        QCOMPARE(sale->StatusText->text(), u"Статус: Нет ошибок"_s);
    }

    // The main window's control named `name` (the main window keeps its controls to itself).
    template <typename T> T *mainControl(const QString &name) const { return m_main->findChild<T *>(name); }
    void refreshCounters()
    {
        QTest::mouseClick(mainControl<QPushButton>(u"CmdDeviceData"_s), Qt::LeftButton);
    }
    int counter(const QString &field) const
    {
        return mainControl<QLineEdit>(field)->text().trimmed().toInt();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(m_data.isValid());
        // A fresh registrar: its database and paper tape live under this folder.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        m_driver =
            std::make_shared<ModuleDriver>(QStringLiteral(TARVIK_SIMULATOR_MODULE), u"QRM.Tarvik402TK.1"_s);

        // Initialisation as the start window makes it.
        QCOMPARE(m_driver->call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD)), 0);
        QCOMPARE(m_driver->call(u"SetStartupOpt"_s, qint32(1), qint32(1)), 0);
        QCOMPARE(m_driver->call(u"SetStartupOpt"_s, qint32(101), qint32(1)), 0);
        QCOMPARE(m_driver->call(u"InitDevice"_s), 0);

        m_main = std::make_unique<MainForm>(m_driver, false);
        m_main->show();
        QVERIFY(mainControl<QPushButton>(u"CmdOpenSession"_s)->isEnabled());
        QTest::mouseClick(mainControl<QPushButton>(u"CmdOpenSession"_s), Qt::LeftButton);
        QCOMPARE(mainControl<QLineEdit>(u"StatusText"_s)->text(), u"Статус: Нет ошибок"_s);
        QVERIFY(m_main->bSessionOpen);
        QVERIFY(mainControl<QPushButton>(u"CmdOpenDoc"_s)->isEnabled());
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
        const QString salesTotal = mainControl<QLineEdit>(u"TxtItogSale"_s)->text();

        bool closedByEnd = false;
        sellReceipt([&](FormSale *sale) {
            QCOMPARE(sale->majorVersion(), 6);
            QCOMPARE(sale->TxtSection->text(), u" 1"_s);
            QVERIFY(sale->CheckAutoCloseReceipt->isEnabled());
            QVERIFY(!sale->CheckAutoCloseReceipt->isChecked());

            addItem(sale, u"Хлеб"_s, u"1000"_s, u"4500"_s);
            addItem(sale, u"Молоко"_s, u"2000"_s, u"8900"_s);
            QCOMPARE(sale->TxtUnicalItems->text(), u"2"_s);
            QCOMPARE(sale->TxtAllAmount->text().toDouble(), 22300.0);

            sale->TxtAbsCh->setText(u"-300"_s);
            QTest::mouseClick(sale->CmdItemChange, Qt::LeftButton);
            QCOMPARE(sale->StatusText->text(), u"Статус: Нет ошибок"_s);
            QCOMPARE(sale->TxtAllAmount->text().toDouble(), 22000.0);

            QCOMPARE(sale->ComboTenderID->currentText(), u"8- Наличные"_s);
            sale->TxtTenderAmount->setText(u"25000"_s);
            QTest::mouseClick(sale->CmdTender, Qt::LeftButton);
            QCOMPARE(sale->StatusText->text(), u"Статус: Нет ошибок"_s);
            QVERIFY(sale->isVisible()); // the receipt is ended by "Завершение чека"
            QCOMPARE(sale->TxtTenders->text(), u"1"_s);
            QCOMPARE(sale->TxtAllTenderAmount->text().toDouble(), 25000.0);

            QTest::mouseClick(sale->CmdCloseDoc, Qt::LeftButton);
            closedByEnd = !sale->isVisible();
        });
        QVERIFY(closedByEnd);
        QCOMPARE(m_driver->deviceInfo(102).toInt(), 0);

        refreshCounters();
        QCOMPARE(counter(u"TxtAllDocs"_s), allDocs + 1);
        QCOMPARE(counter(u"TxtFscDocs"_s), fiscalDocs + 1);
        QVERIFY(mainControl<QLineEdit>(u"TxtItogSale"_s)->text() != salesTotal);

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
            QTest::mouseClick(sale->CheckAutoCloseReceipt, Qt::LeftButton);
            QVERIFY(sale->CheckAutoCloseReceipt->isChecked());
            QCOMPARE(m_driver->value(u"GetDriverOpt"_s, qint16(16)).toInt(), 1);

            addItem(sale, u"Кефир"_s, u"1000"_s, u"6000"_s);
            sale->TxtTenderAmount->setText(u"6000"_s);
            QTest::mouseClick(sale->CmdTender, Qt::LeftButton);
            QCOMPARE(sale->StatusText->text(), u"Статус: Нет ошибок"_s);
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
