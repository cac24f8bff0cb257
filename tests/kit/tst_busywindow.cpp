#include "BusyWindow.h"
#include "CommandRunner.h"
#include "FirstShow.h"
#include "StatusLine.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A window with a status line, a field and two buttons, on the runner, over a recording driver on the
// driver's own thread.
struct Window
{
    explicit Window(const std::shared_ptr<Driver> &driver)
        : status(new QLineEdit(&dialog)), field(new QLineEdit(&dialog)),
          go(new QPushButton(u"Go"_s, &dialog)), other(new QPushButton(u"Other"_s, &dialog)),
          run(status, driver)
    {
        status->setObjectName(u"StatusText"_s);
        status->setReadOnly(true);
        field->setObjectName(u"TxtField"_s);
        go->setObjectName(u"CmdGo"_s);
        other->setObjectName(u"CmdOther"_s);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(field);
        layout->addWidget(go);
        layout->addWidget(other);
        layout->addWidget(status);
        dialog.resize(400, 160);
    }
    QDialog dialog;
    QLineEdit *status;
    QLineEdit *field;
    QPushButton *go;
    QPushButton *other;
    CommandRunner run;
};

// Runs `check` `afterMs` into whatever the event loop is doing.
void at(int afterMs, std::function<void()> check)
{
    QTimer::singleShot(afterMs, std::move(check));
}

// The user's close box: a spontaneous close event, as the window system sends it.
void closeBox(QWidget *window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(window, &event); // sendEvent() would take the mark off
}

QWidget *indicator(const Window &w)
{
    return w.status->findChild<QWidget *>(u"BusyIndicator"_s);
}

} // namespace

class tst_BusyWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // While a slow call runs, the window paints on but is disabled, its status line showing the
    // progress text; a click on its buttons starts nothing. Afterwards it is as it was, the focus back.
    void slowCallDisablesTheWindow()
    {
        WindowFixture f(6, 0, WindowFixture::OnDriverThread);
        f.driver->setDelay(u"PrintReport"_s, 400);
        Window w(f.threaded);
        w.other->setEnabled(false);
        int otherRuns = 0;
        w.run.bind(w.go, [&] { w.run.command(u"Печать отчета..."_s, u"PrintReport"_s, qint16(3)); });
        w.run.bind(w.other, [&] { ++otherRuns; });
        w.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
        w.field->setFocus();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        bool seenDisabled = false;
        QString seenStatus;
        at(200, [&] {
            seenDisabled = !w.dialog.isEnabled() && !w.go->isEnabled() && !w.field->isEnabled();
            seenStatus = w.status->text();
            QTest::mouseClick(w.go, Qt::LeftButton); // a second report: refused, the button is disabled
            QCOMPARE(w.field->text(), QString());
            QTest::keyClicks(w.field, u"12"_s);
        });
        // Started from the field (Enter on a default button, a shortcut): the focus stays there.
        const CommandOutcome out = f.record(&w.dialog, [&] { w.go->click(); });
        QCOMPARE(out.calls, (QStringList{u"PrintReport(3:short)"_s, commentCall(0)}));
        QCOMPARE(out.progress.value(0), u"Печать отчета..."_s);
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        QVERIFY(seenDisabled);
        QCOMPARE(seenStatus, u"Печать отчета..."_s);
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QCOMPARE(w.field->text(), QString()); // typing reached nothing
        QVERIFY(w.dialog.isEnabled());
        QVERIFY(w.go->isEnabled());
        QVERIFY(!w.other->isEnabled()); // disabled before, disabled after
        QCOMPARE(otherRuns, 0);
        QCOMPARE(QApplication::focusWidget(), w.field);
    }

    // What a command enables between two slow calls stays unclickable until the second has answered.
    void enabledMeanwhileStaysInert()
    {
        WindowFixture f(6, 0, WindowFixture::OnDriverThread);
        f.driver->setDelay(u"Tender2"_s, 200);
        f.driver->setDelay(u"GetDeviceInfo"_s, 200);
        Window w(f.threaded);
        w.other->setEnabled(false);
        int otherRuns = 0;
        w.run.bind(w.other, [&] { ++otherRuns; });
        w.run.bind(w.go, [&] {
            w.run.command(u"Платеж..."_s, u"Tender2"_s, 100.0, qint32(8), QString(), QString());
            w.other->setEnabled(true);
            w.run.documentOpen();
        });
        w.dialog.show();
        bool inert = false;
        at(300, [&] {
            inert = !w.other->isEnabled();
            QTest::mouseClick(w.other, Qt::LeftButton);
        });
        f.click(&w.dialog, u"CmdGo"_s);
        QVERIFY(inert);
        QCOMPARE(otherRuns, 0);
        QVERIFY(w.other->isEnabled());
    }

    // A window that waited while it loaded gets the focus its activation would have given it.
    void focusAfterASlowLoad()
    {
        QString focused[2];
        for (int slow = 0; slow < 2; ++slow) {
            WindowFixture f(6, 0, WindowFixture::OnDriverThread);
            f.driver->setDelay(u"GetDeviceInfo"_s, slow ? 300 : 0);
            Window w(f.threaded);
            w.run.onFirstShow(&w.dialog, [&] { w.run.driver().deviceInfo(4); });
            showThenLoad(&w.dialog);
            QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
            QTRY_VERIFY(QApplication::focusWidget());
            focused[slow] = QApplication::focusWidget()->objectName();
            w.dialog.close();
        }
        QVERIFY(!focused[0].isEmpty());
        QCOMPARE(focused[1], focused[0]);
    }

    // Past a second, the status line shows a busy indicator with the time waited, and the pointer the
    // program busy; both go when the call has answered.
    void busyIndicatorAfterASecond()
    {
        WindowFixture f(6, 0, WindowFixture::OnDriverThread);
        f.driver->setDelay(u"PrintReport"_s, 2500);
        Window w(f.threaded);
        w.run.bind(w.go, [&] { w.run.command(u"Печать отчета..."_s, u"PrintReport"_s, qint16(3)); });
        w.dialog.show();
        bool earlyShown = true;
        bool earlyCursor = true;
        bool lateShown = false;
        QString lateTime;
        Qt::CursorShape lateCursor = Qt::ArrowCursor;
        QString lateStatus;
        at(500, [&] {
            earlyShown = indicator(w) && indicator(w)->isVisible();
            earlyCursor = QGuiApplication::overrideCursor() != nullptr;
        });
        at(1500, [&] {
            lateShown = indicator(w) && indicator(w)->isVisible();
            if (auto *time = w.status->findChild<QLabel *>(u"BusyTime"_s))
                lateTime = time->text();
            if (QGuiApplication::overrideCursor())
                lateCursor = QGuiApplication::overrideCursor()->shape();
            lateStatus = w.status->text();
        });
        f.click(&w.dialog, u"CmdGo"_s);
        QVERIFY(!earlyShown);
        QVERIFY(!earlyCursor);
        QVERIFY(lateShown);
        QVERIFY2(QRegularExpression(u"^[12],[0-9] с$"_s).match(lateTime).hasMatch(), qPrintable(lateTime));
        QCOMPARE(lateCursor, Qt::BusyCursor);
        QCOMPARE(lateStatus, u"Печать отчета..."_s); // the progress text stays as it is
        QVERIFY(!indicator(w)->isVisible());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(w.status->text(), u"Статус: Код 0"_s);
    }

    // A close asked for while a call runs waits until the command has ended, then closes the window as
    // it would have then; the user's close box is asked about then.
    void closeWaitsForTheCommand_data()
    {
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<bool>("answer"); // the close box's question
        QTest::addColumn<bool>("closes");
        QTest::newRow("by the program") << false << false << true;
        QTest::newRow("close box, confirmed") << true << true << true;
        QTest::newRow("close box, refused") << true << false << false;
    }
    void closeWaitsForTheCommand()
    {
        QFETCH(bool, byUser);
        QFETCH(bool, answer);
        QFETCH(bool, closes);
        WindowFixture f(6, 0, WindowFixture::OnDriverThread);
        f.driver->setDelay(u"Tender2"_s, 300);
        Window w(f.threaded);
        int asked = 0;
        bool commandRanOn = false;
        w.run.onCloseBox([&] {
            ++asked;
            return answer;
        });
        w.run.bind(w.go, [&] {
            w.run.command(u"Платеж..."_s, u"Tender2"_s, 100.0, qint32(8), QString(), QString());
            commandRanOn = w.dialog.isVisible();
            w.run.documentOpen();
        });
        w.dialog.show();
        bool visibleDuring = false;
        at(150, [&] {
            if (byUser)
                closeBox(&w.dialog);
            else
                w.dialog.close();
            visibleDuring = w.dialog.isVisible();
        });
        const CommandOutcome out = f.click(&w.dialog, u"CmdGo"_s);
        QVERIFY(visibleDuring);
        QVERIFY(commandRanOn);
        QCOMPARE(out.calls.last(), u"GetDeviceInfo(102:short)"_s); // the command ran to its end
        QCOMPARE(asked, 0);
        QTRY_COMPARE(w.dialog.isVisible(), !closes);
        QTest::qWait(50);
        QCOMPARE(w.dialog.isVisible(), !closes);
        QCOMPARE(asked, byUser ? 1 : 0);
        w.dialog.close();
    }

    // Without a call running, the close box asks at once, and a close by the program does not.
    void closeBoxAsksAtOnce()
    {
        WindowFixture f(6, 0, WindowFixture::OnDriverThread);
        Window w(f.threaded);
        int asked = 0;
        bool answer = false;
        w.run.onCloseBox([&] {
            ++asked;
            return answer;
        });
        w.dialog.show();
        closeBox(&w.dialog);
        QCOMPARE(asked, 1);
        QVERIFY(w.dialog.isVisible());
        answer = true;
        closeBox(&w.dialog);
        QCOMPARE(asked, 2);
        QVERIFY(!w.dialog.isVisible());
        w.dialog.show();
        w.dialog.close();
        QCOMPARE(asked, 2);
        QVERIFY(!w.dialog.isVisible());
    }
};

QTEST_MAIN(tst_BusyWindow)
#include "tst_busywindow.moc"
