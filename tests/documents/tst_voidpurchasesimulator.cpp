#include "DeviceContext.h"
#include "FormPurchase.h"
#include "FormVoidItem.h"
#include "FormVoidPurchase.h"
#include "InfoNumbers.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "WindowFixture.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Annulment, purchase and purchase-return receipts on the simulated registrar: each document is opened
// with StartDocument as the main window opens it, filled and paid in its window, and ended by the
// registrar, by the window or by cancelling; the device's counters and the paper tape show it.
class tst_VoidPurchaseSimulator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    std::shared_ptr<Driver> m_driver;
    std::unique_ptr<DeviceContext> m_context;

    QString tape() const
    {
        QFile f(m_data.path() + u"/tarvik/simulator/tape.txt"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Counter k of the open shift (sums in roubles).
    double shiftCounter(int k) const
    {
        return m_driver->value(u"GetDoubleDeviceInfo"_s, qint16(CounterInfo::SessionBase + k)).toDouble();
    }
    int deviceInfo(qint16 n) const { return m_driver->deviceInfo(n).toInt(); }

    // Opens a document of `kind` in department 1 as the main window does.
    void startDocument(qint32 kind)
    {
        QCOMPARE(m_driver->call(u"StartDocument"_s, kind, qint16(1), u"1"_s, u"Кассир2"_s), 0);
        QCOMPARE(deviceInfo(DeviceInfo::DocumentOpen), 1);
    }

    // Runs the window modally, as its opener does, and lets `fill` work in it; a step that fails leaves
    // the window open, and it is closed so that the test goes on.
    void runModal(QDialog *window, const std::function<void()> &fill)
    {
        bool filled = false;
        whenModal([&](QWidget *w) {
            QCOMPARE(w, window);
            filled = true;
            fill();
            if (window->isVisible())
                window->reject();
        });
        window->exec();
        QVERIFY(filled);
    }

    // Clicks the button as a user would; it must be there and enabled.
    static void press(QDialog *window, const QString &control)
    {
        auto *button = window->findChild<QPushButton *>(control);
        QVERIFY2(button && button->isEnabled(), qPrintable(control));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void click(QDialog *window, const QString &control, const QString &status)
    {
        press(window, control);
        QCOMPARE(WindowFixture::status(window), status);
    }

    static void typeItem(QDialog *window, const QString &name, const QString &quantity, const QString &amount)
    {
        WindowFixture::type(window, u"TxtText"_s, name);
        WindowFixture::type(window, u"TxtQuantity"_s, quantity);
        WindowFixture::type(window, u"TxtAmount"_s, amount);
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
        QCOMPARE(m_driver->call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD)), 0);
        QCOMPARE(m_driver->call(u"SetStartupOpt"_s, qint32(1), qint32(1)), 0);
        QCOMPARE(m_driver->call(u"SetStartupOpt"_s, qint32(101), qint32(1)), 0);
        QCOMPARE(m_driver->call(u"InitDevice"_s), 0);
        QCOMPARE(m_driver->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        m_context = std::make_unique<DeviceContext>(m_driver, ModelVersion::read(*m_driver));
        QCOMPARE(m_context->version.m_MajorVersion, 6);

        // Money for the documents that pay out: a cash-in of 1000.00.
        startDocument(4);
        QCOMPARE(m_driver->call(u"Tender2"_s, 100000.0, qint32(8), QString(), QString()), 0);
        QCOMPARE(m_driver->call(u"EndDocument"_s), 0);
    }

    void cleanupTestCase()
    {
        if (m_driver)
            QCOMPARE(m_driver->call(u"DeinitDevice"_s), 0);
        QCOMPARE(closeLeftWindows(), 0);
    }

    void annulmentEndedByThePayment()
    {
        const int fiscal = deviceInfo(DeviceInfo::FiscalDocuments);
        const double annulments = shiftCounter(13), annulled = shiftCounter(14);
        const qsizetype tapeBefore = tape().size();

        startDocument(2);
        FormVoidItem w(*m_context);
        runModal(&w, [&] {
            typeItem(&w, u"Хлеб"_s, u"2000"_s, u"4500"_s);
            click(&w, u"CmdItem"_s, u"Нет ошибок"_s);
            QCOMPARE(WindowFixture::text(&w, u"TxtAllAmount"_s), u"9000"_s);
            WindowFixture::type(&w, u"TxtQuantity"_s, u"1000"_s);
            click(&w, u"CmdVoidItem"_s, u"Нет ошибок"_s);
            QCOMPARE(WindowFixture::text(&w, u"TxtAllAmount"_s), u"4500"_s);
            QVERIFY(WindowFixture::isEnabled(&w, u"CmdExtraInfo"_s));

            WindowFixture::type(&w, u"TxtTenderAmount"_s, u"4500"_s);
            click(&w, u"CmdTender"_s, u"Нет ошибок"_s);
            QVERIFY(!w.isVisible()); // the registrar ended the annulment with its payment
        });
        QCOMPARE(deviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(deviceInfo(DeviceInfo::FiscalDocuments), fiscal + 1);
        QCOMPARE(shiftCounter(13), annulments + 1);
        QCOMPARE(shiftCounter(14), annulled + 45.0);
        const QString printed = tape().mid(tapeBefore);
        QVERIFY2(printed.contains(u"АННУЛИРОВАНИЕ"_s), qPrintable(printed));
        QVERIFY(printed.contains(u"СТОРНО Хлеб"_s));
    }

    void annulmentWithPaymentCachingPrintedByTheWindow()
    {
        QCOMPARE(m_driver->call(u"SetStartupOpt"_s, qint32(2), qint32(1)), 0);
        m_context->m_bCashPay = true;
        const double annulled = shiftCounter(14);
        const qsizetype tapeBefore = tape().size();

        startDocument(2);
        FormVoidItem w(*m_context);
        runModal(&w, [&] {
            typeItem(&w, u"Кефир"_s, u"1000"_s, u"6000"_s);
            click(&w, u"CmdItem"_s, u"Нет ошибок"_s);
            WindowFixture::type(&w, u"TxtTenderAmount"_s, u"6000"_s);
            click(&w, u"CmdTender"_s, u"Нет ошибок"_s);
            // The payment waits in the driver: the receipt is printed from the window.
            QVERIFY(w.isVisible());
            QVERIFY(WindowFixture::isEnabled(&w, u"CmdCloseDoc"_s));
            press(&w, u"CmdCloseDoc"_s);
            QVERIFY(!w.isVisible());
        });
        m_context->m_bCashPay = false;
        QCOMPARE(m_driver->call(u"SetStartupOpt"_s, qint32(2), qint32(0)), 0);
        QCOMPARE(deviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(shiftCounter(14), annulled + 60.0);
        QVERIFY(tape().mid(tapeBefore).contains(u"Кефир"_s));
    }

    void purchaseEndedByTheWindow()
    {
        const int fiscal = deviceInfo(DeviceInfo::FiscalDocuments);
        const double purchases = shiftCounter(42), bought = shiftCounter(43);
        const qsizetype tapeBefore = tape().size();

        startDocument(8);
        FormPurchase w(*m_context, 1);
        runModal(&w, [&] {
            typeItem(&w, u"Лук"_s, u"1000"_s, u"1500"_s);
            WindowFixture::type(&w, u"TxtSection"_s, u"2"_s);
            click(&w, u"CmdItem"_s, u"Статус: Нет ошибок"_s);
            click(&w, u"CmdVoidItem"_s, u"Статус: Нет ошибок"_s); // the same item, from department 2
            QCOMPARE(WindowFixture::text(&w, u"TxtUnicalItems"_s), u"0"_s);
            typeItem(&w, u"Картофель"_s, u"3000"_s, u"2000"_s);
            WindowFixture::type(&w, u"TxtSection"_s, u"1"_s);
            click(&w, u"CmdItem"_s, u"Статус: Нет ошибок"_s);
            QCOMPARE(WindowFixture::text(&w, u"TxtUnicalItems"_s), u"1"_s);
            WindowFixture::type(&w, u"TxtAbsCh"_s, u"-500"_s);
            click(&w, u"CmdItemChange"_s, u"Статус: Нет ошибок"_s);
            QCOMPARE(WindowFixture::text(&w, u"TxtAllAmount"_s), u"5500"_s);
            QVERIFY(!WindowFixture::text(&w, u"TxtFreeDocMemory"_s).isEmpty());

            WindowFixture::type(&w, u"TxtTenderAmount"_s, u"5500"_s);
            click(&w, u"CmdTender"_s, u"Статус: Нет ошибок"_s);
            QVERIFY(w.isVisible()); // a purchase is ended by "Завершение чека"
            QCOMPARE(WindowFixture::text(&w, u"TxtAllTenderAmount"_s), u"5500"_s);
            click(&w, u"CmdCloseDoc"_s, u"Статус: Нет ошибок"_s);
            QVERIFY(!w.isVisible());
        });
        QCOMPARE(deviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(deviceInfo(DeviceInfo::FiscalDocuments), fiscal + 1);
        QCOMPARE(shiftCounter(42), purchases + 1);
        QCOMPARE(shiftCounter(43), bought + 55.0);
        const QString printed = tape().mid(tapeBefore);
        QVERIFY2(printed.contains(u"ПОКУПКА"_s), qPrintable(printed));
        QVERIFY(printed.contains(u"Картофель"_s));
        QVERIFY(printed.contains(u"СТОРНО Лук"_s));
    }

    void purchaseReturnEndedByThePayment()
    {
        const int fiscal = deviceInfo(DeviceInfo::FiscalDocuments);
        const double returns = shiftCounter(46), returned = shiftCounter(47);
        const qsizetype tapeBefore = tape().size();

        startDocument(9);
        FormVoidPurchase w(*m_context, 1);
        runModal(&w, [&] {
            typeItem(&w, u"Гвозди"_s, u"1000"_s, u"700"_s);
            click(&w, u"CmdItem"_s, u"Нет ошибок"_s);
            typeItem(&w, u"Шурупы"_s, u"1000"_s, u"900"_s);
            click(&w, u"CmdItem"_s, u"Нет ошибок"_s);
            click(&w, u"CmdCorrectLastItem"_s, u"Статус: Нет ошибок"_s);
            QCOMPARE(m_driver->docInfo(DocInfo::Amount).toInt(), 700);

            WindowFixture::type(&w, u"TxtTenderAmount"_s, u"700"_s);
            click(&w, u"CmdTender"_s, u"Нет ошибок"_s);
            QVERIFY(!w.isVisible()); // the registrar ended the return with its payment
        });
        QCOMPARE(deviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(deviceInfo(DeviceInfo::FiscalDocuments), fiscal + 1);
        QCOMPARE(shiftCounter(46), returns + 1);
        QCOMPARE(shiftCounter(47), returned + 7.0);
        const QString printed = tape().mid(tapeBefore);
        QVERIFY2(printed.contains(u"ВОЗВРАТ ПОКУПКИ"_s), qPrintable(printed));
        QVERIFY(printed.contains(u"Гвозди"_s));
    }

    void purchaseReturnCancelled()
    {
        const int documents = deviceInfo(DeviceInfo::AllDocuments);
        const int fiscal = deviceInfo(DeviceInfo::FiscalDocuments);
        const double cancelled = shiftCounter(27);
        const qsizetype tapeBefore = tape().size();

        startDocument(9);
        FormVoidPurchase w(*m_context, 1);
        runModal(&w, [&] {
            typeItem(&w, u"Краска"_s, u"1000"_s, u"25000"_s);
            WindowFixture::type(&w, u"TxtSection"_s, u"3"_s);
            click(&w, u"CmdItem"_s, u"Нет ошибок"_s);
            press(&w, u"CmdCancel"_s);
            QVERIFY(!w.isVisible());
        });
        QCOMPARE(deviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(deviceInfo(DeviceInfo::AllDocuments), documents + 1);
        QCOMPARE(deviceInfo(DeviceInfo::FiscalDocuments), fiscal);
        QCOMPARE(shiftCounter(27), cancelled + 1);
        const QString printed = tape().mid(tapeBefore);
        QVERIFY2(printed.contains(u"03 Краска"_s), qPrintable(printed));
        QVERIFY(printed.contains(u"ЧЕК АННУЛИРОВАН"_s));
    }
};

QTEST_MAIN(tst_VoidPurchaseSimulator)
#include "tst_voidpurchasesimulator.moc"
