/*
 * Qt Test suite that drives CommandRunner through a small dialog wired to a recording driver. It
 * checks how a command's progress text and result code reach the status line, and that failures
 * from bound buttons, actions and check boxes end in that line and stop the command. It also
 * checks that a first-show load runs once, and how ModelVersion and DriverValue turn loose driver
 * values into numbers and feature flags. WindowFixture runs a lambda or clicks a named control,
 * then returns the calls, progress texts and final status it saw. Each `_data` slot fills the
 * table of rows for the slot of the same name.
 */
#include "CommandRunner.h"
#include "DriverValue.h"
#include "ModelVersion.h"
#include "ProtocolNumbers.h"
#include "RecordingDriver.h"
#include "StatusLine.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A window with a status line, one button, one action and one check box, on the runner.
struct Window
{
    // Every widget and the action get the dialog as parent, so the dialog deletes them. The runner
    // gets the status line it writes to and the shared driver it calls.
    explicit Window(const std::shared_ptr<Driver> &driver)
        : status(new QLineEdit(&dialog)), button(new QPushButton(u"Go"_s, &dialog)),
          box(new QCheckBox(u"Box"_s, &dialog)), action(new QAction(u"Act"_s, &dialog)), run(status, driver)
    {
        status->setObjectName(u"StatusText"_s);
        // The control names set here are the ones failuresStayInTheStatusLine passes to f.click to
        // pick which bound control fires.
        button->setObjectName(u"CmdGo"_s);
        box->setObjectName(u"CheckBox"_s);
        action->setObjectName(u"mnAct"_s);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(status);
        layout->addWidget(button);
        // The action is not placed in the layout; it is reached only as a child of the dialog.
        layout->addWidget(box);
    }
    // The dialog must stay declared before the widget pointers, because the initialiser list
    // passes &dialog as their parent, and members are built in declaration order.
    QDialog dialog;
    QLineEdit *status;
    QPushButton *button;
    QCheckBox *box;
    QAction *action;
    CommandRunner run;
};

} // namespace

class tst_CommandRunner : public QObject
{
    Q_OBJECT

private slots:
    // A true `prefixed` makes the test call command(), which shows "Статус: " before the code
    // text. A false one calls commandComment(), which shows the text alone.
    void statusStyles_data()
    {
        QTest::addColumn<bool>("prefixed");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QString>("status");
        QTest::newRow("prefixed, with progress")
            << true << u"Открытие смены..."_s << 0
            << QStringList{u"Открытие смены..."_s, u"Открытие смены..."_s} << u"Статус: Код 0"_s;
        QTest::newRow("prefixed, failure code")
            << true << u"Платеж..."_s << 7 << QStringList{u"Платеж..."_s, u"Платеж..."_s}
            << u"Статус: Код 7"_s;
        // No progress text: the status line keeps what it showed before until the result.
        QTest::newRow("text alone, no progress")
            << false << QString() << 3 << QStringList{u"прежний"_s, u"прежний"_s} << u"Код 3"_s;
    }
    // The status line is preset to "прежний" so the row without progress text can show that the
    // old text survives until the result arrives.
    void statusStyles()
    {
        QFETCH(bool, prefixed);
        QFETCH(QString, progress);
        QFETCH(int, result);
        QFETCH(QStringList, seen);
        QFETCH(QString, status);

        WindowFixture f;
        f.driver->setResult(u"StartSession"_s, result);
        Window w(f.driver);
        w.status->setText(u"прежний"_s);
        // The lambda runs under the fixture's recording, and the result code must come back from
        // the runner unchanged.
        const CommandOutcome out = f.record(&w.dialog, [&] {
            const int r = prefixed
                              ? w.run.command(progress, u"StartSession"_s, u"Кассир"_s, qint32(1))
                              : w.run.commandComment(progress, u"StartSession"_s, u"Кассир"_s, qint32(1));
            QCOMPARE(r, result);
        });
        // After the command, the runner asks the driver for the comment of the very code it got.
        // For example, result 7 leads to GetErrorComment(7:int).
        QCOMPARE(out.calls, (QStringList{u"StartSession(Кассир:QString, 1:int)"_s,
                                         u"GetErrorComment(%1:int)"_s.arg(result)}));
        QCOMPARE(out.progress, seen);
        QCOMPARE(out.status, status);
        // A failed result shows in the error colour, a success in the normal one.
        QCOMPARE(StatusLine::showsError(w.status), result != 0);
        QCOMPARE(w.status->toolTip(), status);
    }

    // A dispatch failure in a bound command ends that command with "Ошибка: " and the description; the
    // rest of the command does not run; other exceptions are caught the same way.
    void failuresStayInTheStatusLine_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("button") << u"CmdGo"_s;
        QTest::newRow("action") << u"mnAct"_s;
        QTest::newRow("check box") << u"CheckBox"_s;
    }
    // One lambda is bound to all three controls, so each row fires the same failing OpenDrawer
    // through a different kind of control. `after` stays false only if the failure leaves the
    // lambda before its last line.
    void failuresStayInTheStatusLine()
    {
        QFETCH(QString, control);
        WindowFixture f;
        f.driver->setFailure(u"OpenDrawer"_s, u"Нет связи"_s);
        Window w(f.driver);
        bool after = false;
        auto command = [&] {
            w.run.command(u"Открытие ящика..."_s, u"OpenDrawer"_s);
            after = true;
        };
        w.run.bind(w.button, command);
        w.run.bind(w.action, command);
        w.run.bindToggled(w.box, [&](bool) { command(); });
        const CommandOutcome out = f.click(&w.dialog, control);
        QCOMPARE(out.calls, QStringList{u"OpenDrawer()"_s});
        QCOMPARE(out.progress, QStringList{u"Открытие ящика..."_s});
        QCOMPARE(out.status, u"Ошибка: Нет связи"_s);
        QVERIFY(StatusLine::showsError(w.status));
        QVERIFY(!after);

        // run() reports a thrown std::exception through its message and returns false; a body that
        // throws nothing returns true.
        QVERIFY(!w.run.run([] { throw std::runtime_error("сбой модуля"); }));
        QCOMPARE(w.status->text(), u"Ошибка: сбой модуля"_s);
        QVERIFY(w.run.run([] {}));
    }

    // The load fails on purpose, so its error text proves it ran while the dialog was being shown.
    void loadsOnceOnFirstShow()
    {
        WindowFixture f;
        f.driver->setFailure(u"GetDeviceInfo"_s, u"Порт закрыт"_s);
        Window w(f.driver);
        int loads = 0;
        w.run.onFirstShow(&w.dialog, [&] {
            ++loads;
            // Shown already when the load runs, so a load may rely on the window's geometry.
            w.run.driver().deviceInfo(DeviceInfo::SessionOpen);
        });
        // Registering the load does not run it; only the first show does.
        QCOMPARE(loads, 0);
        w.dialog.show();
        QCOMPARE(loads, 1);
        QCOMPARE(w.status->text(), u"Ошибка: Порт закрыт"_s);
        w.dialog.hide();
        // Hiding and showing again must not repeat the load, so `loads` stays at 1.
        w.dialog.show();
        QCOMPARE(loads, 1);
        w.dialog.close();
    }

    // Versions come in as QVariants of several types (int, text, double, empty) to exercise the
    // conversion. In these rows, major 4 has a line display only with minor 3, and majors 5 and up
    // have none. Counters are 38 below major 5, 40 at 5 and 56 at 6.
    void modelVersion_data()
    {
        QTest::addColumn<QVariant>("major");
        QTest::addColumn<QVariant>("minor");
        QTest::addColumn<int>("readMajor");
        QTest::addColumn<bool>("lineDisplay");
        QTest::addColumn<bool>("eklz");
        QTest::addColumn<bool>("extraDocData");
        QTest::addColumn<int>("counters");
        QTest::newRow("2.0") << QVariant(2) << QVariant(0) << 2 << true << false << false << 38;
        QTest::newRow("3.5") << QVariant(3) << QVariant(5) << 3 << true << false << true << 38;
        QTest::newRow("4.2") << QVariant(4) << QVariant(2) << 4 << false << true << true << 38;
        QTest::newRow("4.3") << QVariant(4) << QVariant(3) << 4 << true << true << true << 38;
        QTest::newRow("5.3") << QVariant(5) << QVariant(3) << 5 << false << true << true << 40;
        QTest::newRow("6 as text") << QVariant(u"6"_s) << QVariant(u"1"_s) << 6 << false << true << true
                                   << 56;
        // One rounding rule everywhere: halves to the even neighbour.
        QTest::newRow("4.5 rounds to 4") << QVariant(4.5) << QVariant(3) << 4 << true << true << true << 38;
        // For example, 5.5 rounds to 6, so this row expects the same flags and 56 counters as "6
        // as text".
        QTest::newRow("5.5 rounds to 6") << QVariant(5.5) << QVariant(0) << 6 << false << true << true << 56;
        // Text that is not a number reads as major 0, which gives the flags of the oldest rows.
        QTest::newRow("not a number") << QVariant(u"x"_s) << QVariant() << 0 << true << false << false << 38;
    }
    // Answers to GetDeviceInfo 201 and 202 stand for major and minor. read() must make exactly
    // those two calls in that order, and readMajor() must agree with it.
    void modelVersion()
    {
        QFETCH(QVariant, major);
        QFETCH(QVariant, minor);
        QFETCH(int, readMajor);
        QFETCH(bool, lineDisplay);
        QFETCH(bool, eklz);
        QFETCH(bool, extraDocData);
        QFETCH(int, counters);
        RecordingDriver driver;
        driver.setResultFor(u"GetDeviceInfo"_s, qint16(201), major);
        driver.setResultFor(u"GetDeviceInfo"_s, qint16(202), minor);
        const ModelVersion v = ModelVersion::read(driver);
        QCOMPARE(driver.described(),
                 (QStringList{u"GetDeviceInfo(201:short)"_s, u"GetDeviceInfo(202:short)"_s}));
        QCOMPARE(v.m_MajorVersion, readMajor);
        QCOMPARE(ModelVersion::readMajor(driver), readMajor);
        QCOMPARE(v.hasLineDisplay(), lineDisplay);
        QCOMPARE(v.hasEklz(), eklz);
        QCOMPARE(v.hasExtraDocData(), extraDocData);
        QCOMPARE(v.counterCount(), counters);
    }

    // whole16 saturates where whole32 does not: 70000 becomes 32767, and -1e12 becomes -32768 and
    // the qint32 minimum. NaN and an empty value give 0. flag is true only for the value 1,
    // whether int or double.
    void driverValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("whole32");
        QTest::addColumn<int>("whole16");
        QTest::addColumn<bool>("flag");
        QTest::newRow("1") << QVariant(1) << 1 << 1 << true;
        QTest::newRow("1.0") << QVariant(1.0) << 1 << 1 << true;
        QTest::newRow("2") << QVariant(2) << 2 << 2 << false;
        QTest::newRow("-1") << QVariant(-1) << -1 << -1 << false;
        QTest::newRow("2.5") << QVariant(2.5) << 2 << 2 << false;
        QTest::newRow("70000") << QVariant(70000) << 70000 << 32767 << false;
        QTest::newRow("-1e12") << QVariant(-1e12) << std::numeric_limits<qint32>::min() << -32768 << false;
        QTest::newRow("nan") << QVariant(std::nan("")) << 0 << 0 << false;
        QTest::newRow("empty") << QVariant() << 0 << 0 << false;
    }
    void driverValues()
    {
        QFETCH(QVariant, value);
        QFETCH(int, whole32);
        QFETCH(int, whole16);
        QFETCH(bool, flag);
        QCOMPARE(DriverValue::whole32(value), whole32);
        QCOMPARE(int(DriverValue::whole16(value)), whole16);
        QCOMPARE(DriverValue::flag(value), flag);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot, once per
// data row where one exists.
QTEST_MAIN(tst_CommandRunner)
#include "tst_commandrunner.moc"
