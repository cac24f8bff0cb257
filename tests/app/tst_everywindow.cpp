/*
 * Builds each listed window of both programs from a table of factory functions on a WindowFixture
 * at the given major version. Each window is shown and checked for its class name, its objectName,
 * no unnamed reachable controls and no clipped controls. A second test visits each page of each
 * tab bar in selected windows and asks detachedArrows for spin controls whose arrows sit away from
 * their digits. TestPrompts answers any prompt raised while a window loads.
 */
#include "CallJournal.h"
#include "CallLogWindow.h"
#include "DSMain.h"
#include "FormExtraDocData.h"
#include "FormOptions.h"
#include "FormPay.h"
#include "FormPurchase.h"
#include "FormReports.h"
#include "FormSale.h"
#include "FormTaxes.h"
#include "FormTextDoc.h"
#include "FormVoidItem.h"
#include "FormVoidPurchase.h"
#include "MainForm.h"
#include "StartForm.h"
#include "TestPrompts.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "dlgBaudRate.h"
#include "dlgEKLZ.h"
#include "dlgEditChain.h"
#include "dlgExtraInfo2.h"
#include "dlgInfo.h"
#include "dlgLineDisplay.h"
#include "dlgPaymentMeans.h"
#include "dlgPrintDocumentMode.h"
#include "dlgStatus.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

// Registers the factory type for the data columns; `Make` below is the same type.
Q_DECLARE_METATYPE(std::function<QWidget *(WindowFixture &)>)

// Every window of both programs, built alone on a recording driver: its objectName is its class name,
// and every control a person can reach with the keyboard has a name a screen reader announces (its
// caption, its label's text, or a name of its own).
class tst_EveryWindow : public QObject
{
    Q_OBJECT

    using Make = std::function<QWidget *(WindowFixture &)>;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QStandardPaths::setTestModeEnabled(true);
    }

    void named_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("major");
        QTest::addColumn<Make>("make");
        // A row is named after its class, and the expected objectName is the class name unless one
        // is given.
        auto row = [](const char *name, int major, Make make, const char *objectName = nullptr) {
            QTest::newRow(name) << QString::fromLatin1(name)
                                << QString::fromLatin1(objectName ? objectName : name) << major << make;
        };
        row("StartForm", 6, [](WindowFixture &f) {
            // StartForm receives a factory that yields a driver, not the driver itself.
            return new StartForm([d = f.driver] { return std::shared_ptr<Driver>(d); });
        });
        row("MainForm", 6, [](WindowFixture &f) { return new MainForm(f.driver, false); });
        row("dlgBaudRate", 6, [](WindowFixture &) { return new dlgBaudRate; });
        row("FormSale", 6, [](WindowFixture &f) { return new FormSale(f.context, 1); });
        row("FormPay", 6, [](WindowFixture &f) { return new FormPay(f.context); });
        row("FormTextDoc", 6, [](WindowFixture &f) { return new FormTextDoc(f.context); });
        row("FormVoidItem", 6, [](WindowFixture &f) { return new FormVoidItem(f.context); });
        row("FormPurchase", 6, [](WindowFixture &f) { return new FormPurchase(f.context, 1); });
        row("FormVoidPurchase", 6, [](WindowFixture &f) { return new FormVoidPurchase(f.context, 1); });
        row("FormReports", 6,
            [](WindowFixture &f) { return new FormReports(f.context, true, u"Кассир1"_s); });
        row("dlgEKLZ", 6, [](WindowFixture &f) { return new dlgEKLZ(f.context); });
        // The only row built at major version 3 rather than 6.
        row("dlgLineDisplay", 3, [](WindowFixture &f) { return new dlgLineDisplay(f.context); });
        row("dlgPrintDocumentMode", 6,
            [](WindowFixture &f) { return new dlgPrintDocumentMode(f.context, u"Кассир2"_s); });
        row("dlgStatus", 6, [](WindowFixture &f) { return new dlgStatus(f.context); });
        row("dlgInfo", 6, [](WindowFixture &f) { return new dlgInfo(f.context); });
        row("dlgExtraInfo2", 6, [](WindowFixture &f) { return new dlgExtraInfo2(f.context); });
        row("FormExtraDocData", 6, [](WindowFixture &f) { return new FormExtraDocData(f.context); });
        row("FormOptions", 6, [](WindowFixture &f) { return new FormOptions(f.context); });
        row("FormTaxes", 6, [](WindowFixture &f) { return new FormTaxes(f.context); });
        row("dlgEditChain", 6, [](WindowFixture &) { return new dlgEditChain; });
        row("dlgPaymentMeans", 6, [](WindowFixture &f) { return new dlgPaymentMeans(f.context); });
        row("CallLogWindow", 6, [](WindowFixture &) { return new CallLogWindow(CallJournal::program()); });
        // The settings utility's window keeps its own documented name: the form DSMainForm of TDSMainForm.
        row(
            "TDSMainForm", 6, [](WindowFixture &) { return new TDSMainForm; }, "DSMainForm");
    }
    void named()
    {
        QFETCH(QString, className);
        QFETCH(QString, objectName);
        QFETCH(int, major);
        QFETCH(Make, make);
        TestPrompts prompts; // a window that asks at load gets no answer
        WindowFixture f(major);
        // unique_ptr deletes the window when the case ends, even if a comparison fails early.
        std::unique_ptr<QWidget> window(make(f));
        window->show();
        QCOMPARE(QString::fromLatin1(window->metaObject()->className()), className);
        QCOMPARE(window->objectName(), objectName);
        QCOMPARE(unnamedControls(window.get()), QStringList());
        QCOMPARE(clippedControls(window.get()), QStringList());
        window->close();
    }

    // Every spin control on every page sized to its digits, the arrows against them.
    void arrowsAgainstTheirDigits_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<Make>("make");
        QTest::newRow("FormOptions") << 6
                                     << Make([](WindowFixture &f) { return new FormOptions(f.context); });
        // The same options window again at major version 2, so the pages it gets at that version
        // are checked too.
        QTest::newRow("FormOptions, version 2")
            << 2 << Make([](WindowFixture &f) { return new FormOptions(f.context); });
        QTest::newRow("dlgEKLZ") << 6 << Make([](WindowFixture &f) { return new dlgEKLZ(f.context); });
        QTest::newRow("dlgInfo") << 6 << Make([](WindowFixture &f) { return new dlgInfo(f.context); });
    }
    void arrowsAgainstTheirDigits()
    {
        QFETCH(int, major);
        QFETCH(Make, make);
        TestPrompts prompts;
        WindowFixture f(major);
        std::unique_ptr<QWidget> window(make(f));
        window->show();
        const QList<QTabBar *> tabBars = window->findChildren<QTabBar *>();
        // A window with no tab bars gets one null entry, so the loop runs once over the window as
        // it is.
        QList<QTabBar *> strips = tabBars.isEmpty() ? QList<QTabBar *>{nullptr} : tabBars;
        for (QTabBar *strip : strips) {
            for (int page = 0; page < (strip ? strip->count() : 1); ++page) {
                if (strip)
                    strip->setCurrentIndex(page);
                // Processing events lets the newly chosen page lay out before its arrows are
                // measured.
                QApplication::processEvents();
                const QStringList detached = detachedArrows(window.get());
                // The failure message names the page counted from 1, such as "page 2: ", followed
                // by the detached controls.
                QVERIFY2(detached.isEmpty(),
                         qPrintable(u"page %1: "_s.arg(page + 1) + detached.join(u", "_s)));
            }
        }
        window->close();
    }
};

QTEST_MAIN(tst_EveryWindow)
#include "tst_everywindow.moc"
