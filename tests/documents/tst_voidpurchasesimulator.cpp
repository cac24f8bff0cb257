#include "DeviceContext.h"
#include "FormPurchase.h"
#include "FormVoidItem.h"
#include "FormVoidPurchase.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "ProtocolNumbers.h"
#include "SimulatedRegistrar.h"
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

    // The device before a document: its document counts, the shift counters of one kind of document
    // (its count k and its sum k + 1), and how much tape was printed.
    struct Mark
    {
        int counter;
        int fiscal, all;
        double count, sum;
        qsizetype tape;
    };
    Mark mark(int counter) const
    {
        return {counter,
                deviceInfo(DeviceInfo::FiscalDocuments),
                deviceInfo(DeviceInfo::AllDocuments),
                shiftCounter(counter),
                shiftCounter(counter + 1),
                tape().size()};
    }
    // The document is over: one more document (`fiscal` of them fiscal), its kind counted with `sum`
    // roubles, and `printed` on the tape since the mark.
    void checkEnded(const Mark &before, int fiscal, double sum, const QStringList &printed) const
    {
        QCOMPARE(deviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(deviceInfo(DeviceInfo::AllDocuments), before.all + 1);
        QCOMPARE(deviceInfo(DeviceInfo::FiscalDocuments), before.fiscal + fiscal);
        QCOMPARE(shiftCounter(before.counter), before.count + 1);
        QCOMPARE(shiftCounter(before.counter + 1), before.sum + sum);
        const QString paper = tape().mid(before.tape);
        for (const QString &text : printed)
            QVERIFY2(paper.contains(text), qPrintable(text + u" not in:\n"_s + paper));
    }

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
            filled = w == window;
            if (filled)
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
        m_driver = SimulatedRegistrar::initialised();
        QVERIFY(m_driver);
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
        const Mark before = mark(13); // annulments: 13 count, 14 sum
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
        checkEnded(before, 1, 45.0, {u"АННУЛИРОВАНИЕ"_s, u"СТОРНО Хлеб"_s, u"ЧЕК ЗАВЕРШЕН АВТОМАТИЧЕСКИ"_s});
    }

    void annulmentWithPaymentCachingPrintedByTheWindow()
    {
        QCOMPARE(m_driver->call(u"SetStartupOpt"_s, qint32(2), qint32(1)), 0);
        m_context->m_bCashPay = true;
        const Mark before = mark(13);
        startDocument(2);
        FormVoidItem w(*m_context);
        runModal(&w, [&] {
            typeItem(&w, u"Кефир"_s, u"1000"_s, u"6000"_s);
            click(&w, u"CmdItem"_s, u"Нет ошибок"_s);
            WindowFixture::type(&w, u"TxtTenderAmount"_s, u"6000"_s);
            click(&w, u"CmdTender"_s, u"Нет ошибок"_s);
            // The payment waits in the driver: the receipt is printed from the window.
            QVERIFY(w.isVisible());
            press(&w, u"CmdCloseDoc"_s);
            QVERIFY(!w.isVisible());
        });
        m_context->m_bCashPay = false;
        QCOMPARE(m_driver->call(u"SetStartupOpt"_s, qint32(2), qint32(0)), 0);
        checkEnded(before, 1, 60.0, {u"АННУЛИРОВАНИЕ"_s, u"Кефир"_s});
    }

    void purchaseEndedByTheWindow()
    {
        const Mark before = mark(42); // purchases: 42 count, 43 sum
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
        checkEnded(before, 1, 55.0,
                   {u"ПОКУПКА"_s, u"02 Лук"_s, u"СТОРНО Лук"_s, u"Картофель"_s, u"СКИДКА"_s});
    }

    void purchaseReturnEndedByThePayment()
    {
        const Mark before = mark(46); // purchase returns: 46 count, 47 sum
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
        checkEnded(before, 1, 7.0, {u"ВОЗВРАТ ПОКУПКИ"_s, u"Гвозди"_s, u"КОРРЕКЦИЯ Шурупы"_s});
    }

    void purchaseReturnCancelled()
    {
        const Mark before = mark(27); // cancelled documents: 27 count, 28 sum
        startDocument(9);
        FormVoidPurchase w(*m_context, 1);
        runModal(&w, [&] {
            typeItem(&w, u"Краска"_s, u"1000"_s, u"25000"_s);
            WindowFixture::type(&w, u"TxtSection"_s, u"3"_s);
            click(&w, u"CmdItem"_s, u"Нет ошибок"_s);
            press(&w, u"CmdCancel"_s);
            QVERIFY(!w.isVisible());
        });
        checkEnded(before, 0, 250.0, {u"ВОЗВРАТ ПОКУПКИ"_s, u"03 Краска"_s, u"ЧЕК АННУЛИРОВАН"_s});
    }
};

QTEST_MAIN(tst_VoidPurchaseSimulator)
#include "tst_voidpurchasesimulator.moc"
