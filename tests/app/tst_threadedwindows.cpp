#include "FormOptions.h"
#include "FormReports.h"
#include "FormSale.h"
#include "MainForm.h"
#include "ModalHelper.h"
#include "TestPrompts.h"
#include "WindowFixture.h"
#include "dlgEKLZ.h"
#include "dlgExtraInfo2.h"

#include <QCheckBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

// A window and what is done in it: the load (no control) or a command.
struct Scenario
{
    std::function<QWidget *(WindowFixture &)> make;
    QString control; // empty: the showing (the load)
    std::function<void(QWidget *)> prepare;
};
Q_DECLARE_METATYPE(Scenario)

// The windows on the driver's own thread, as the program runs them, with slow calls among their commands:
// every call, every progress text seen at each call and the final status are those of the same window
// on a driver called directly. A window written on the kit needs nothing of its own for that.
class tst_ThreadedWindows : public QObject
{
    Q_OBJECT

    static CommandOutcome play(WindowFixture &f, const Scenario &s)
    {
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), 1);
        f.driver->setResultFor(u"GetTextDeviceInfo"_s, qint16(-3), QString());
        std::unique_ptr<QWidget> w(s.make(f));
        CommandOutcome out;
        if (s.control.isEmpty()) {
            out = f.record(w.get(), [&w] { w->show(); });
        } else {
            w->show();
            if (s.prepare)
                s.prepare(w.get());
            out = f.click(w.get(), s.control);
        }
        w->close();
        return out;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QStandardPaths::setTestModeEnabled(true);
    }

    void sameOutcome_data()
    {
        QTest::addColumn<Scenario>("scenario");
        const auto main = [](WindowFixture &f) -> QWidget * {
            return new MainForm(f.context.GetTarvik(), false);
        };
        const auto sale = [](WindowFixture &f) -> QWidget * { return new FormSale(f.context, 1); };
        QTest::newRow("main window: load") << Scenario{main, {}, {}};
        QTest::newRow("main window: shift") << Scenario{main, u"CmdCloseSession"_s, {}};
        QTest::newRow("main window: drawer") << Scenario{main, u"CmdOpenDrawer"_s, {}};
        QTest::newRow("main window: counters") << Scenario{main, u"CmdDeviceData"_s, {}};
        QTest::newRow("sale: load") << Scenario{sale, {}, {}};
        QTest::newRow("sale: item") << Scenario{sale, u"CmdItem"_s, {}};
        QTest::newRow("sale: payment") << Scenario{sale, u"CmdTender"_s, {}};
        QTest::newRow("sale: end") << Scenario{
            sale, u"CmdCloseDoc"_s,
            [](QWidget *w) { w->findChild<QWidget *>(u"CmdCloseDoc"_s)->setEnabled(true); }};
        QTest::newRow("settings: load")
            << Scenario{[](WindowFixture &f) -> QWidget * { return new FormOptions(f.context); }, {}, {}};
        QTest::newRow("settings: header") << Scenario{
            [](WindowFixture &f) -> QWidget * { return new FormOptions(f.context); }, u"CmdSetHeader"_s,
            [](QWidget *w) { // the header's page in front
                w->findChild<QTabBar *>(u"tbsOptions"_s)->setCurrentIndex(1);
            }};
        QTest::newRow("statistics: load")
            << Scenario{[](WindowFixture &f) -> QWidget * { return new dlgExtraInfo2(f.context); }, {}, {}};
        QTest::newRow("reports: Z report") << Scenario{
            [](WindowFixture &f) -> QWidget * { return new FormReports(f.context, true, u"К"_s); },
            u"CmdZ1Report"_s,
            {}};
        QTest::newRow("ЭКЛЗ: electronic report") << Scenario{
            [](WindowFixture &f) -> QWidget * { return new dlgEKLZ(f.context); }, u"CmdCheckBand"_s,
            [](QWidget *w) { w->findChild<QCheckBox *>(u"cbElectronic"_s)->setChecked(true); }};
    }
    void sameOutcome()
    {
        QFETCH(Scenario, scenario);
        TestPrompts prompts;
        WindowFixture direct(6, 1);
        const CommandOutcome expected = play(direct, scenario);
        QVERIFY2(!expected.calls.isEmpty(), qPrintable(expected.status));

        WindowFixture threaded(6, 1, WindowFixture::OnDriverThread);
        // Slow enough to be waited for in the event loop.
        for (const QString &operation : {u"PrintReport"_s, u"Item"_s, u"Tender2"_s, u"EndDocument"_s,
                                         u"SetOrderHeader"_s, u"StartSession"_s, u"OpenDrawer"_s})
            threaded.driver->setDelay(operation, 40);
        threaded.driver->setDelay(u"GetDocInfo"_s, 25);
        const CommandOutcome seen = play(threaded, scenario);
        QCOMPARE(seen.calls, expected.calls);
        QCOMPARE(seen.progress, expected.progress);
        QCOMPARE(seen.status, expected.status);
        QCOMPARE(closeLeftWindows(), 0);
    }
};

QTEST_MAIN(tst_ThreadedWindows)
#include "tst_threadedwindows.moc"
