/*
 * Pays and prints documents through FormPay on SimulatedRegistrar, which keeps shift counters,
 * device info and a paper tape. One simulator serves the whole class: initTestCase starts it and
 * puts cash into the drawer. Each test first reads the counters and the tape length it needs. It
 * then drives the window with pay and press, and checks only the differences, so the tests do not
 * depend on each other's totals.
 */
#include "FormPay.h"
#include "SimulatedRegistrar.h"

#include <QComboBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Types the amount, picks the tender by its combo index (7 unless given), presses CmdTender and
// returns the status text that press reports.
QString pay(QWidget *w, const QString &amount, int tenderIndex = 7)
{
    WindowFixture::type(w, u"TxtTenderAmount"_s, amount);
    w->findChild<QComboBox *>(u"ComboTenderID"_s)->setCurrentIndex(tenderIndex);
    return SimulatedRegistrar::press(w, u"CmdTender"_s);
}

} // namespace

// Cash-in, cash-out and return-payment documents on the simulated registrar: each is opened as the main
// window opens it, paid and printed (or cancelled) in its window; the counters and the paper tape show
// it.
class tst_PaySimulator : public QObject
{
    Q_OBJECT

    SimulatedRegistrar m_sim;

    // The title is applied through the setup callback that openWindow receives; cashPay is passed
    // on unchanged.
    std::unique_ptr<FormPay> open(qint32 kind, const QString &title, bool cashPay = false)
    {
        return m_sim.openWindow<FormPay>(
            kind, [&](FormPay &w) { w.setWindowTitle(title); }, cashPay);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        m_sim.start();
        // When start failed, the cash-in below is not attempted.
        if (QTest::currentTestFailed())
            return;
        // Cash for the payments out of the drawer.
        QCOMPARE(m_sim.startDocument(4), 0);
        QCOMPARE(m_sim.driver->call(u"Tender2"_s, 100000.0, qint32(8), u""_s, u""_s), 0);
        QCOMPARE(m_sim.driver->call(u"EndDocument"_s), 0);
    }
    void cleanup() { m_sim.cleanup(); }

    void printed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("printedTitle");
        QTest::addColumn<int>("countCounter");
        QTest::addColumn<bool>("fiscal");
        // countCounter is the shift counter of how many documents of the kind were made; the next
        // counter holds their sum. Only the return payment counts as fiscal.
        QTest::newRow("cash-in") << 4 << u"Внесение"_s << u"ВНЕСЕНИЕ"_s << 19 << false;
        QTest::newRow("cash-out") << 5 << u"Выплата"_s << u"ВЫПЛАТА"_s << 21 << false;
        QTest::newRow("return payment") << 6 << u"Возврат"_s << u"ВОЗВРАТ"_s << 11 << true;
    }
    void printed()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, printedTitle);
        QFETCH(int, countCounter);
        QFETCH(bool, fiscal);
        // Shift counters of the kind: how many documents, and their sum.
        const double count = m_sim.shiftCounter(countCounter);
        const double sum = m_sim.shiftCounter(countCounter + 1);
        const int fiscalDocs = m_sim.deviceInfo(DeviceInfo::FiscalDocuments);
        const int otherDocs = m_sim.deviceInfo(DeviceInfo::NonFiscalDocuments);
        const qsizetype tapeBefore = m_sim.tape().size();

        auto w = open(kind, title);
        QVERIFY(w);
        // Two payments: cash, then a cheque with its number.
        QCOMPARE(pay(w.get(), u"150"_s), u"Нет ошибок"_s);
        QVERIFY(w->isVisible());
        WindowFixture::type(w.get(), u"TxtTenderAuthCode"_s, u"ЧК-17"_s);
        // Tender index 5 with auth code ЧК-17, which must then appear on the tape.
        QCOMPARE(pay(w.get(), u"50"_s, 5), u"Нет ошибок"_s);
        QVERIFY(w->isVisible());
        // Ending is enabled after the successful payments.
        SimulatedRegistrar::press(w.get(), u"CmdCloseDoc"_s);
        QVERIFY(!w->isVisible());
        QVERIFY(!m_sim.documentOpen());

        // Sums in roubles: 2.00 for 150 + 50 kopecks.
        QCOMPARE(m_sim.shiftCounter(countCounter), count + 1);
        QCOMPARE(m_sim.shiftCounter(countCounter + 1), sum + 2.0);
        QCOMPARE(m_sim.deviceInfo(DeviceInfo::FiscalDocuments), fiscalDocs + (fiscal ? 1 : 0));
        QCOMPARE(m_sim.deviceInfo(DeviceInfo::NonFiscalDocuments), otherDocs + (fiscal ? 0 : 1));
        // Only the text printed since this test started.
        const QString paper = m_sim.tape().mid(tapeBefore);
        QVERIFY2(paper.contains(printedTitle), qPrintable(paper));
        QVERIFY2(paper.contains(u"1.50"_s) && paper.contains(u"0.50"_s), qPrintable(paper));
        QVERIFY2(paper.contains(u"ЧК-17"_s), qPrintable(paper));
    }

    void cancelled()
    {
        // Counter 27 counts cancelled documents, and 19 counts cash-ins as in the printed rows.
        const double cancelledDocs = m_sim.shiftCounter(27);
        const double cashIns = m_sim.shiftCounter(19);
        const qsizetype tapeBefore = m_sim.tape().size();

        auto w = open(4, u"Внесение"_s);
        QVERIFY(w);
        QCOMPARE(pay(w.get(), u"1000"_s), u"Нет ошибок"_s);
        SimulatedRegistrar::press(w.get(), u"CmdCancel"_s);
        QVERIFY(!w->isVisible());
        QVERIFY(!m_sim.documentOpen());

        QCOMPARE(m_sim.shiftCounter(27), cancelledDocs + 1);
        // A cancelled cash-in is not added to the cash-in count.
        QCOMPARE(m_sim.shiftCounter(19), cashIns);
        const QString paper = m_sim.tape().mid(tapeBefore);
        QVERIFY2(paper.contains(u"ВНЕСЕНИЕ"_s) && paper.contains(u"ЧЕК АННУЛИРОВАН"_s), qPrintable(paper));
    }

    void failedFirstPayment()
    {
        // More than the drawer holds cannot be paid out: the device's own text, without a prefix.
        auto w = open(5, u"Выплата"_s);
        QVERIFY(w);
        // 900000000 is more than the drawer holds, so the simulated device refuses the payout.
        const QString status = pay(w.get(), u"900000000"_s);
        QVERIFY2(status.startsWith(u"Недостаточно наличных в кассе"_s), qPrintable(status));
        // Ending stays disabled when no payment has succeeded, and only cancelling closes the
        // window.
        QVERIFY(!WindowFixture::isEnabled(w.get(), u"CmdCloseDoc"_s));
        QVERIFY(w->isVisible());
        SimulatedRegistrar::press(w.get(), u"CmdCancel"_s);
        QVERIFY(!w->isVisible());
        QVERIFY(!m_sim.documentOpen());
    }

    void paymentsCachedByTheDriver()
    {
        // With payment caching the payments wait in the driver and reach the device when the document
        // is printed.
        QCOMPARE(m_sim.driver->call(u"SetStartupOpt"_s, qint32(2), qint32(1)), 0);
        const double cashIns = m_sim.shiftCounter(19);
        const qsizetype tapeBefore = m_sim.tape().size();
        auto w = open(4, u"Внесение"_s, true);
        QVERIFY(w);
        QCOMPARE(pay(w.get(), u"12345"_s), u"Нет ошибок"_s);
        QVERIFY(w->isVisible());
        // 12345 is 123.45 on paper, and with caching on it is not printed yet.
        QVERIFY(!m_sim.tape().mid(tapeBefore).contains(u"123.45"_s));
        SimulatedRegistrar::press(w.get(), u"CmdCloseDoc"_s);
        QVERIFY(!w->isVisible());
        // Caching is turned off again before the checks, since later tests share this simulator.
        QCOMPARE(m_sim.driver->call(u"SetStartupOpt"_s, qint32(2), qint32(0)), 0);
        QCOMPARE(m_sim.shiftCounter(19), cashIns + 1);
        const QString paper = m_sim.tape().mid(tapeBefore);
        QVERIFY2(paper.contains(u"123.45"_s), qPrintable(paper));
    }
};

QTEST_MAIN(tst_PaySimulator)
#include "tst_paysimulator.moc"
