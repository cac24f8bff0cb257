/*
 * Tests the main window against the fixture's recording driver. It checks the captions, labels and
 * layout of the controls, which buttons are enabled or shown for each device version and shift
 * state, and the exact driver calls, progress texts and status line that each command produces.
 * Each test function gets a new WindowFixture from init and must close every window it opens,
 * because cleanup fails when a window is left open. Driver results are set before the form is
 * shown, since showing it is what loads the counters, version and shift state. Commands are then
 * clicked through the fixture, which returns the calls, progress and status as a CommandOutcome.
 */
#include "MainForm.h"
#include "ModalCloser.h"
#include "ModalHelper.h"
#include "NumberConversions.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "WindowHelpers.h"
#include "dlgBaudRate.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the text of the first label whose buddy is the control, or an empty string when no label
// names it; the controls test expects that empty string for buttons and radio buttons.
QString labelOf(QWidget *window, QWidget *control)
{
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->buddy() == control)
            return l->text();
    return QString();
}

// Enabled states of the shift-dependent buttons, as "OpenSession CloseSession OpenDoc PrintDuplicate".
QString shiftButtons(MainForm *form)
{
    QStringList states;
    for (const QString &name :
         {u"CmdOpenSession"_s, u"CmdCloseSession"_s, u"CmdOpenDoc"_s, u"CmdPrintDuplicate"_s})
        states << (control(form, name)->isEnabled() ? u"on"_s : u"off"_s);
    return states.join(QLatin1Char(' '));
}

// The counter reads of the load and of "Обновить данные", in order.
const QStringList kCounterReads{u"GetDeviceInfo(27:short)"_s, u"GetDeviceInfo(26:short)"_s,
                                u"GetDeviceInfo(24:short)"_s, u"GetDeviceInfo(25:short)"_s,
                                u"GetTextDeviceInfo(23:short)"_s};

QPushButton *button(MainForm *form, const QString &name)
{
    return control<QPushButton>(form, name);
}

// Kinds are numbered 1 to 9 and map to the radio buttons Option1_1 to Option1_9, so callers pass
// the kind number rather than an object name.
QRadioButton *documentKind(MainForm *form, int kind)
{
    return control<QRadioButton>(form, u"Option1_%1"_s.arg(kind));
}

} // namespace

class tst_MainForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    // Same object as the fixture's driver, kept here so tests can set results and read calls
    // directly.
    std::shared_ptr<RecordingDriver> driver; // the fixture's

    // Sets the version the form reads on load, and the value returned for device info 4. The shift
    // tests treat that value as the open-shift flag: zero means closed, and any other value,
    // including a negative one, means open.
    void device(int major, int minor, const QVariant &session)
    {
        f->setVersion(major, minor);
        driver->setResultFor(u"GetDeviceInfo"_s, 4, session);
    }

    // A main window on the fixture's driver, shown (so loaded), deleted when closed as the start window
    // makes it.
    MainForm *makeForm(bool cashPay = false)
    {
        auto *form = new MainForm(driver, cashPay);
        // With delete on close, tests hold the form through QPointer; it becomes null once the
        // window has been closed and deleted.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return form;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Test mode makes QStandardPaths return test-specific locations, so settings the windows
        // write do not land in the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        f = std::make_unique<WindowFixture>();
        driver = f->driver;
        // Each test starts at version 5.0 with no shift open; a test that needs a different
        // version or shift state calls device again before makeForm.
        device(5, 0, 0);
    }

    // closeLeftWindows returns how many windows were still open; any non-zero count fails the test
    // that left them.
    void cleanup() { QVERIFY2(closeLeftWindows() == 0, "a window was left open"); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");  // caption, or the default text of a field
        QTest::addColumn<QString>("label"); // the label in front of a field
        // The label argument defaults to empty, which means the control is expected to have no
        // buddy label.
        auto row = [](const QString &name, const QString &text, const QString &label = QString()) {
            QTest::newRow(qPrintable(name)) << name << text << label;
        };
        row(u"cmdInfo"_s, u"Информация..."_s);
        row(u"CmdStatus"_s, u"Статус..."_s);
        row(u"CmdOpenSession"_s, u"Открытие смены"_s);
        row(u"CmdCloseSession"_s, u"Закрытие смены"_s);
        row(u"TxtSessClerkID"_s, u"Кассир1"_s, u"Кассир"_s);
        row(u"TxtSessPosIS"_s, u"1"_s, u"N кассы"_s);
        row(u"CmdOpenDoc"_s, u"Открытие документа"_s);
        row(u"TXTCustomerID"_s, u"1"_s, u"Заказ"_s);
        row(u"TxtClerkID"_s, u"Кассир2"_s, u"Кассир"_s);
        row(u"TxtSection"_s, u"1"_s, u"N Отдела"_s);
        row(u"CmdPrintDuplicate"_s, u"Дубликат"_s);
        row(u"TxtItogSale"_s, u"1234,56"_s, u"Текущий итог продаж"_s);
        row(u"TxtAllDocs"_s, u"26"_s, u"Общий счетчик документов"_s);
        row(u"TxtFscDocs"_s, u"24"_s, u"Счетчик фискальных документов"_s);
        row(u"TxtNFiscDocs"_s, u"25"_s, u"Счетчик нефискальных документов"_s);
        row(u"TxtSessionsCount"_s, u"27"_s, u"Счетчик сессий"_s);
        row(u"CmdDeviceData"_s, u"Обновить данные"_s);
        row(u"CmdPrintDocumentCopyMode"_s, u"Подкладной документ"_s);
        row(u"CmdOpenDrawer"_s, u"Открытие ящика"_s);
        row(u"CmdSettings"_s, u"Настройки"_s);
        row(u"CmdExtraDocData"_s, u"Дополнительно"_s);
        row(u"CmdPaymentMeans"_s, u"Платежные средства"_s);
        row(u"CmdReports"_s, u"Отчеты/Тесты"_s);
        row(u"CmdTaxes"_s, u"Налоги"_s);
        row(u"CmdEKLZ"_s, u"ЭКЛЗ"_s);
        row(u"CmdLineDisplay"_s, u"Табло..."_s);
        row(u"StatusText"_s, QString(), u"Статус"_s);
        row(u"CmdExtraInfo"_s, u"Статистика..."_s);
        row(u"CmdClose"_s, u"Закрыть"_s);
        row(u"ExtendedErrorText"_s, QString(), u"Статус 2"_s);
        row(u"ExtendedErrorCodeText"_s, QString(), u"Код"_s);
        row(u"CmdGetExtendedError"_s, u"Получить"_s);
        row(u"Option1_1"_s, u"Чек продаж"_s);
        row(u"Option1_2"_s, u".Чек аннулирования продаж"_s);
        row(u"Option1_3"_s, u"Текстовый документ"_s);
        row(u"Option1_4"_s, u".Чек внесения в кассу"_s);
        row(u"Option1_5"_s, u"Чек выплаты из кассы"_s);
        row(u"Option1_6"_s, u"Чек выплаты за возвращенный товар"_s);
        row(u"Option1_7"_s, u"Текстовый документ без номера"_s);
        row(u"Option1_8"_s, u"Покупка"_s);
        row(u"Option1_9"_s, u"Возврат покупки"_s);
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, label);
        // Counters 24 to 27 each return their own number, so each counter field's expected default
        // text is the number it was read from; for example, TxtAllDocs shows 26 because it is
        // filled from device info 26.
        for (int n : {24, 25, 26, 27})
            driver->setResultFor(u"GetDeviceInfo"_s, n, n);
        // The sales total is a text read and is shown as returned, decimal comma included.
        driver->setResultFor(u"GetTextDeviceInfo"_s, 23, u"1234,56"_s);
        // The form is shown before checking, so the expected texts include the values the load
        // fills in.
        QPointer<MainForm> form = makeForm();
        QCOMPARE(form->objectName(), u"MainForm"_s);
        QCOMPARE(form->windowTitle(), u"Драйвер ККМ \"Тарвик\" - Демонстрационная программа"_s);
        auto *w = form->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        // Buttons are compared by caption and line edits by text; any other kind of control fails
        // the row.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            QCOMPARE(b->text(), text);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            QCOMPARE(e->text(), text);
        else
            QFAIL("unexpected kind of control");
        QCOMPARE(labelOf(form, w), label);
        form->close();
    }

    void readOnlyFields()
    {
        // Counter and status fields are display only; the session and document header fields are
        // typed into by the user and must stay editable.
        QPointer<MainForm> form = makeForm();
        for (const QString &name :
             {u"TxtItogSale"_s, u"TxtAllDocs"_s, u"TxtFscDocs"_s, u"TxtNFiscDocs"_s, u"TxtSessionsCount"_s,
              u"StatusText"_s, u"ExtendedErrorText"_s, u"ExtendedErrorCodeText"_s})
            QVERIFY2(control<QLineEdit>(form, name)->isReadOnly(), qPrintable(name));
        for (const QString &name :
             {u"TxtSessClerkID"_s, u"TxtSessPosIS"_s, u"TXTCustomerID"_s, u"TxtClerkID"_s, u"TxtSection"_s})
            QVERIFY2(!control<QLineEdit>(form, name)->isReadOnly(), qPrintable(name));
        form->close();
    }

    void tabOrder()
    {
        // A shift is opened at load so the document controls, which are disabled without one, take
        // part in the walk.
        device(5, 0, 1);
        QPointer<MainForm> form = makeForm();
        // In the document group the kinds follow the command (Tab stops at the checked one, the arrow keys
        // move between them), then come the header fields.
        QCOMPARE(tabOrderFrom(button(form, u"CmdDeviceData"_s), 6),
                 (QStringList{u"CmdDeviceData"_s, u"CmdOpenDoc"_s, u"Option1_1"_s, u"Option1_2"_s,
                              u"Option1_3"_s, u"Option1_4"_s}));
        // Starting from the last document kind, the walk leaves the radio group and enters the
        // header fields, then the duplicate button.
        QCOMPARE(tabOrderFrom(documentKind(form, 9), 5),
                 (QStringList{u"Option1_9"_s, u"TXTCustomerID"_s, u"TxtClerkID"_s, u"TxtSection"_s,
                              u"CmdPrintDuplicate"_s}));
        // The pair sharing one place sits between the command buttons and the status line; Tab reaches
        // the one shown.
        QCOMPARE(tabOrderFrom(button(form, u"CmdTaxes"_s), 5),
                 (QStringList{u"CmdTaxes"_s, u"CmdEKLZ"_s, u"StatusText"_s, u"CmdExtraInfo"_s, u"CmdClose"_s}));
        form->close();
    }

    // Every caption fits, and every control a person can reach has a name for screen readers.
    void controlsFitAndAreNamed_data()
    {
        // Major 5 shows the ЭКЛЗ button and major 3 shows the line display, so each member of the
        // pair that shares one place is checked for clipping and naming in turn.
        QTest::addColumn<int>("major");
        QTest::newRow("ЭКЛЗ shown") << 5;
        QTest::newRow("line display shown") << 3;
    }
    void controlsFitAndAreNamed()
    {
        QFETCH(int, major);
        device(major, 0, 1);
        QPointer<MainForm> form = makeForm();
        QCOMPARE(clippedControls(form), QStringList());
        QCOMPARE(unnamedControls(form), QStringList());
        dlgBaudRate dlg(form);
        dlg.show();
        QCOMPARE(clippedControls(&dlg), QStringList());
        const auto *list = control<QListWidget>(&dlg, u"lbBaudRate"_s);
        // The last baud rate item must end inside the list's viewport, so every rate is visible
        // without scrolling.
        QVERIFY(list->visualItemRect(list->item(list->count() - 1)).bottom() <= list->viewport()->height());
        dlg.close();
        form->close();
    }

    void menu()
    {
        QPointer<MainForm> form = makeForm();
        const QList<QAction *> top = form->menuBar()->actions();
        // The menu bar holds exactly two menus, Команды with the baud rate item and Вид with the
        // call journal item.
        QCOMPARE(top.size(), 2);
        QCOMPARE(top.at(0)->text(), u"Команды"_s);
        // "Вид" opens the call journal, with Ctrl+L.
        QCOMPARE(top.at(1)->text(), u"Вид"_s);
        QCOMPARE(top.at(1)->menu()->actions(), QList<QAction *>{control<QAction>(form, u"mnCallLog"_s)});
        QCOMPARE(control<QAction>(form, u"mnCallLog"_s)->shortcut(), QKeySequence(u"Ctrl+L"_s));
        const QList<QAction *> items = top.at(0)->menu()->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0), control<QAction>(form, u"mnBaudRate"_s));
        QCOMPARE(items.at(0)->text(), u"Скорость обмена..."_s);
        QCOMPARE(items.at(0)->objectName(), u"mnBaudRate"_s);
        form->close();
    }

    void documentKinds()
    {
        QPointer<MainForm> form = makeForm();
        auto *group = control<QButtonGroup>(form, u"Option1"_s);
        QVERIFY(group->exclusive());
        QCOMPARE(group->buttons().size(), 9);
        for (int kind = 1; kind <= 9; ++kind) {
            // Each button's id equals the number in its object name, and every button sits inside
            // FrameDocument.
            QCOMPARE(group->id(documentKind(form, kind)), kind);
            QVERIFY(control(form, u"FrameDocument"_s)->isAncestorOf(documentKind(form, kind)));
        }
        // Kind 1, the sales receipt, is the one checked at start.
        QCOMPARE(group->checkedId(), 1);
        form->close();
    }

    void sharedValues_data()
    {
        QTest::addColumn<bool>("cashPay");
        QTest::newRow("caching on") << true;
        QTest::newRow("caching off") << false;
    }
    void sharedValues()
    {
        QFETCH(bool, cashPay);
        device(4, 7, 1);
        QPointer<MainForm> form = makeForm(cashPay);
        // The form and its context must hold the very same driver object. Version 4.7 and session
        // 1, set before load, come back through the context and the shift flag, and the document
        // data starts empty.
        QCOMPARE(form->GetTarvik().get(), driver.get());
        QCOMPARE(form->context().GetTarvik().get(), driver.get());
        QCOMPARE(form->context().m_bCashPay, cashPay);
        QCOMPARE(form->context().version.m_MajorVersion, 4);
        QCOMPARE(form->context().version.m_MinorVersion, 7);
        QVERIFY(form->bSessionOpen);
        QCOMPARE(form->m_nSection, qint16(0));
        QCOMPARE(form->context().documentData.m_lValDesc42, 0);
        QVERIFY(form->context().documentData.m_sValDesc80.isEmpty());
        QVERIFY(form->context().documentData.m_sExtraStrings.isEmpty());
        form->close();
    }

    void loadCalls()
    {
        // Counter 27 is given as a double to exercise the rounding when it is shown as an integer.
        driver->setResultFor(u"GetDeviceInfo"_s, 27, 41.5); // shown as a 32-bit integer: 42 (half to even)
        driver->setResultFor(u"GetDeviceInfo"_s, 26, 1001);
        driver->setResultFor(u"GetDeviceInfo"_s, 24, 700);
        driver->setResultFor(u"GetDeviceInfo"_s, 25, 301);
        driver->setResultFor(u"GetTextDeviceInfo"_s, 23, u"  15000,50"_s);
        // The form is built without makeForm, so the check that nothing is called before show can
        // run between construction and show.
        auto form = new MainForm(driver, false);
        form->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(driver->calls().isEmpty()); // nothing before the window is shown
        // record wraps the show, so the calls, progress texts and status of the load are captured
        // together.
        const CommandOutcome out = f->record(form, [form] { form->show(); });
        // The load reads the five counters, then device info 201, 202, 4 and 102, for nine calls
        // in all.
        QCOMPARE(out.calls,
                 kCounterReads + QStringList({u"GetDeviceInfo(201:short)"_s, u"GetDeviceInfo(202:short)"_s,
                                              u"GetDeviceInfo(4:short)"_s, u"GetDeviceInfo(102:short)"_s}));
        // Only the first five progress entries, one for each counter read, are checked.
        QCOMPARE(out.progress.mid(0, 5), QStringList(5, u"Получение данных..."_s));
        QCOMPARE(WindowFixture::text(form, u"TxtSessionsCount"_s), u"42"_s);
        QCOMPARE(WindowFixture::text(form, u"TxtAllDocs"_s), u"1001"_s);
        QCOMPARE(WindowFixture::text(form, u"TxtFscDocs"_s), u"700"_s);
        QCOMPARE(WindowFixture::text(form, u"TxtNFiscDocs"_s), u"301"_s);
        QCOMPARE(WindowFixture::text(form, u"TxtItogSale"_s), u"  15000,50"_s);
        QVERIFY(out.status.isEmpty());
        // Showing again does not load again.
        form->hide();
        form->show();
        // The count is still nine after hide and show, which proves the load ran only once.
        QCOMPARE(driver->calls().size(), 9);
        form->close();
    }

    void refreshCounters()
    {
        QPointer<MainForm> form = makeForm();
        driver->setResultFor(u"GetDeviceInfo"_s, 26, 5);
        driver->setResultFor(u"GetTextDeviceInfo"_s, 23, u"9,99"_s);
        // A status text is typed beforehand; the refresh is then expected to report no status in
        // its outcome.
        WindowFixture::type(form, u"StatusText"_s, u"прежний"_s);
        const CommandOutcome out = f->click(form, u"CmdDeviceData"_s);
        // The refresh repeats exactly the five counter reads of the load, in the same order, and
        // none of the version or shift reads.
        QCOMPARE(out.calls, kCounterReads);
        QCOMPARE(out.progress, QStringList(5, u"Получение данных..."_s));
        QCOMPARE(WindowFixture::text(form, u"TxtAllDocs"_s), u"5"_s);
        QCOMPARE(WindowFixture::text(form, u"TxtItogSale"_s), u"9,99"_s);
        QVERIFY(out.status.isEmpty());
        form->close();
    }

    void versions_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("extraInfoEnabled");
        QTest::addColumn<bool>("eklzEnabled");
        QTest::addColumn<bool>("eklzShown");
        QTest::addColumn<bool>("lineDisplayShown");
        QTest::addColumn<bool>("extraDocDataEnabled");
        QTest::addColumn<bool>("kind7Enabled");
        // After major and minor, the columns are: statistics enabled, ЭКЛЗ enabled, ЭКЛЗ shown,
        // line display shown, extra document data enabled, kind 7 enabled.
        QTest::newRow("2.0") << 2 << 0 << false << false << false << true << false << false;
        QTest::newRow("3.0") << 3 << 0 << false << false << false << true << true << false;
        QTest::newRow("3.3") << 3 << 3 << false << false << false << true << true << false;
        // In these rows, 4.3 is the only version from 4.2 up that shows the line display instead
        // of ЭКЛЗ, while 5.3 shows ЭКЛЗ.
        QTest::newRow("4.2: ЭКЛЗ") << 4 << 2 << true << true << true << false << true << true;
        QTest::newRow("4.3: line display") << 4 << 3 << true << true << false << true << true << true;
        QTest::newRow("4.4") << 4 << 4 << true << true << true << false << true << true;
        QTest::newRow("5.3: ЭКЛЗ whatever the minor")
            << 5 << 3 << true << true << true << false << true << true;
        QTest::newRow("5.0") << 5 << 0 << true << true << true << false << true << true;
        QTest::newRow("7.1") << 7 << 1 << true << true << true << false << true << true;
    }
    void versions()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, extraInfoEnabled);
        QFETCH(bool, eklzEnabled);
        QFETCH(bool, eklzShown);
        QFETCH(bool, lineDisplayShown);
        QFETCH(bool, extraDocDataEnabled);
        QFETCH(bool, kind7Enabled);
        device(major, minor, 0);
        QPointer<MainForm> form = makeForm();
        QCOMPARE(form->context().version.m_MajorVersion, major);
        QCOMPARE(form->context().version.m_MinorVersion, minor);
        QPushButton *eklz = button(form, u"CmdEKLZ"_s);
        QPushButton *lineDisplay = button(form, u"CmdLineDisplay"_s);
        QCOMPARE(WindowFixture::isEnabled(form, u"CmdExtraInfo"_s), extraInfoEnabled);
        QCOMPARE(eklz->isEnabled(), eklzEnabled);
        QCOMPARE(eklz->isVisible(), eklzShown);
        QCOMPARE(lineDisplay->isVisible(), lineDisplayShown);
        QCOMPARE(WindowFixture::isEnabled(form, u"CmdExtraDocData"_s), extraDocDataEnabled);
        QCOMPARE(documentKind(form, 7)->isEnabled(), kind7Enabled);
        // Exactly one of the pair is shown, in one and the same place.
        QVERIFY(eklz->isVisible() != lineDisplay->isVisible());
        QCOMPARE(eklz->geometry().topLeft(), lineDisplay->geometry().topLeft());
        // The rest do not depend on the version.
        for (const QString &name :
             {u"cmdInfo"_s, u"CmdStatus"_s, u"CmdSettings"_s, u"CmdTaxes"_s, u"CmdPaymentMeans"_s,
              u"CmdReports"_s, u"CmdPrintDocumentCopyMode"_s, u"CmdOpenDrawer"_s, u"CmdLineDisplay"_s})
            QVERIFY2(WindowFixture::isEnabled(form, name), qPrintable(name));
        // Kind 7 is left out here because its state depends on the version and is checked above.
        for (int kind : {1, 2, 3, 4, 5, 6, 8, 9})
            QVERIFY(documentKind(form, kind)->isEnabled());
        form->close();
    }

    void shiftAtLoad_data()
    {
        QTest::addColumn<QVariant>("session"); // GetDeviceInfo 4
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("buttons"); // OpenSession CloseSession OpenDoc PrintDuplicate
        // Device info 4 at load: zero leaves the shift closed, and any other value, including 2 or
        // -1, opens it.
        QTest::newRow("no shift") << QVariant(0) << false << u"on off off off"_s;
        QTest::newRow("shift open") << QVariant(1) << true << u"off on on on"_s;
        QTest::newRow("any non-zero counts") << QVariant(2) << true << u"off on on on"_s;
        QTest::newRow("negative counts") << QVariant(-1) << true << u"off on on on"_s;
    }
    void shiftAtLoad()
    {
        QFETCH(QVariant, session);
        QFETCH(bool, open);
        QFETCH(QString, buttons);
        device(5, 0, session);
        auto *form = new MainForm(driver, false);
        form->setAttribute(Qt::WA_DeleteOnClose);
        // Before show nothing is loaded, and the start states have OpenSession and PrintDuplicate
        // enabled and the other two disabled.
        QCOMPARE(shiftButtons(form), u"on off off on"_s); // at start
        form->show();
        QCOMPARE(form->bSessionOpen, open);
        QCOMPARE(shiftButtons(form), buttons);
        form->close();
    }

    void openSession_data()
    {
        QTest::addColumn<QVariant>("session"); // at load
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<bool>("open");
        QTest::newRow("opened") << QVariant(0) << 0 << u"off on on on"_s << true;
        QTest::newRow("refused: nothing changes") << QVariant(0) << 5 << u"on off off off"_s << false;
    }
    void openSession()
    {
        QFETCH(QVariant, session);
        QFETCH(int, result);
        QFETCH(QString, buttons);
        QFETCH(bool, open);
        device(5, 0, session);
        // Result zero opens the shift; in this data, code 5 is a refusal and leaves both the
        // buttons and the flag as they were.
        driver->setResult(u"StartSession"_s, result);
        QPointer<MainForm> form = makeForm();
        WindowFixture::type(form, u"TxtSessClerkID"_s, u"Петров"_s);
        WindowFixture::type(form, u"TxtSessPosIS"_s, u"12"_s);
        const CommandOutcome out = f->click(form, u"CmdOpenSession"_s);
        // The typed clerk and cash register number are passed as QString and int. The result code
        // then goes to GetErrorComment, and the status line shows it after Статус: Код.
        QCOMPARE(out.calls, (QStringList{u"StartSession(Петров:QString, 12:int)"_s,
                                         u"GetErrorComment(%1:int)"_s.arg(result)}));
        QCOMPARE(out.progress.value(0), u"Открытие смены..."_s);
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
        QCOMPARE(shiftButtons(form), buttons);
        QCOMPARE(form->bSessionOpen, open);
        form->close();
    }

    void cashRegisterNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("call"); // empty: refused
        // The number is parsed in the Russian locale set by initTestCase. The comma is the decimal
        // mark, so 2,5 is accepted and rounded half to even to 2, while 1.5 is refused. Blanks
        // around the number are allowed, and 3000000000 is refused because it exceeds 2147483647.
        QTest::newRow("letters") << u"касса"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("trailing letters") << u"1a"_s << QString();
        QTest::newRow("beyond 32 bits") << u"3000000000"_s << QString();
        QTest::newRow("full stop is not decimal here") << u"1.5"_s << QString();
        QTest::newRow("half to even") << u"2,5"_s << u"StartSession(Кассир1:QString, 2:int)"_s;
        QTest::newRow("blanks around") << u" 7 "_s << u"StartSession(Кассир1:QString, 7:int)"_s;
        QTest::newRow("negative") << u"-3"_s << u"StartSession(Кассир1:QString, -3:int)"_s;
    }
    void cashRegisterNumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, call);
        QPointer<MainForm> form = makeForm();
        WindowFixture::type(form, u"TxtSessPosIS"_s, text);
        const CommandOutcome out = f->click(form, u"CmdOpenSession"_s);
        // A refused value makes no driver call, shows the error that names the field, and leaves
        // the shift closed.
        if (call.isEmpty()) {
            QVERIFY(out.calls.isEmpty());
            QCOMPARE(out.status, u"Ошибка: в поле «N кассы» должно быть целое число."_s);
            QCOMPARE(shiftButtons(form), u"on off off off"_s);
            QVERIFY(!form->bSessionOpen);
        } else {
            QCOMPARE(out.calls.value(0), call);
        }
        form->close();
    }

    void closeSession_data()
    {
        QTest::addColumn<QVariant>("session");
        QTest::addColumn<bool>("openFirst"); // open the shift with the button first
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<bool>("open");
        // PrintDuplicate stays enabled after a close, so the buttons read on off off on rather
        // than the no-shift load state on off off off.
        QTest::newRow("closed: duplicate stays enabled")
            << QVariant(1) << false << 0 << u"on off off on"_s << false;
        QTest::newRow("opened then closed: duplicate stays enabled")
            << QVariant(0) << true << 0 << u"on off off on"_s << false;
        QTest::newRow("refused: nothing changes") << QVariant(1) << false << 6 << u"off on on on"_s << true;
    }
    void closeSession()
    {
        QFETCH(QVariant, session);
        QFETCH(bool, openFirst);
        QFETCH(int, result);
        QFETCH(QString, buttons);
        QFETCH(bool, open);
        device(5, 0, session);
        driver->setResult(u"EndSession"_s, result);
        QPointer<MainForm> form = makeForm();
        // The open is checked through its status, so a failed open does not go unnoticed before
        // the close.
        if (openFirst)
            QCOMPARE(f->click(form, u"CmdOpenSession"_s).status, u"Статус: Код 0"_s);
        const CommandOutcome out = f->click(form, u"CmdCloseSession"_s);
        QCOMPARE(out.calls, (QStringList{u"EndSession()"_s, u"GetErrorComment(%1:int)"_s.arg(result)}));
        QCOMPARE(out.progress.value(0), u"Закрытие смены..."_s);
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
        QCOMPARE(shiftButtons(form), buttons);
        QCOMPARE(form->bSessionOpen, open);
        form->close();
    }

    void drawer_data()
    {
        QTest::addColumn<int>("setClerk");
        QTest::addColumn<int>("openDrawer");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("opened") << 0 << 0
                                << QStringList{u"SetClerk(Кассир1:QString)"_s, u"OpenDrawer()"_s,
                                               u"GetErrorComment(0:int)"_s};
        // SetClerk comes first; when it refuses, OpenDrawer is not called and the clerk's code is
        // the one passed to GetErrorComment.
        QTest::newRow("clerk refused: no drawer, clerk's result shown")
            << 3 << 0 << QStringList{u"SetClerk(Кассир1:QString)"_s, u"GetErrorComment(3:int)"_s};
        QTest::newRow("drawer refused")
            << 0 << 4
            << QStringList{u"SetClerk(Кассир1:QString)"_s, u"OpenDrawer()"_s, u"GetErrorComment(4:int)"_s};
    }
    void drawer()
    {
        QFETCH(int, setClerk);
        QFETCH(int, openDrawer);
        QFETCH(QStringList, calls);
        driver->setResult(u"SetClerk"_s, setClerk);
        driver->setResult(u"OpenDrawer"_s, openDrawer);
        QPointer<MainForm> form = makeForm();
        const QString before = shiftButtons(form);
        const CommandOutcome out = f->click(form, u"CmdOpenDrawer"_s);
        QCOMPARE(out.calls, calls);
        QCOMPARE(out.progress.value(0), u"Открытие ящика..."_s);
        // A non-zero SetClerk result takes precedence in the status line: 3 and 0 show Код 3,
        // while 0 and 4 show Код 4.
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(setClerk ? setClerk : openDrawer));
        // Opening the drawer does not change the shift buttons, whatever the result.
        QCOMPARE(shiftButtons(form), before);
        form->close();
    }

    void duplicate_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("printed") << 0;
        QTest::newRow("refused") << 2;
    }
    void duplicate()
    {
        QFETCH(int, result);
        device(5, 0, 1);
        driver->setResult(u"PrintDuplicate"_s, result);
        QPointer<MainForm> form = makeForm();
        const CommandOutcome out = f->click(form, u"CmdPrintDuplicate"_s);
        QCOMPARE(out.calls, (QStringList{u"PrintDuplicate()"_s, u"GetErrorComment(%1:int)"_s.arg(result)}));
        QCOMPARE(out.progress.value(0), u"Печать дубликата чека..."_s);
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(result));
        // The duplicate button stays enabled whether printing succeeded or was refused.
        QVERIFY(WindowFixture::isEnabled(form, u"CmdPrintDuplicate"_s));
        form->close();
    }

    void extendedError_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("call");
        // The code field shows a leading blank for zero and positive codes and a minus sign for
        // negative ones. A double code of 2.5 is rounded half to even to 2 both for display and
        // for the comment call.
        QTest::newRow("zero") << QVariant(0) << u" 0"_s << u"GetErrorComment2(0:int)"_s;
        QTest::newRow("positive") << QVariant(117) << u" 117"_s << u"GetErrorComment2(117:int)"_s;
        QTest::newRow("negative") << QVariant(-5) << u"-5"_s << u"GetErrorComment2(-5:int)"_s;
        QTest::newRow("as a double, half to even")
            << QVariant(2.5) << u" 2"_s << u"GetErrorComment2(2:int)"_s;
    }
    void extendedError()
    {
        QFETCH(QVariant, code);
        QFETCH(QString, display);
        QFETCH(QString, call);
        driver->setResult(u"GetErrorCode2"_s, code);
        QPointer<MainForm> form = makeForm();
        // A status text is typed beforehand to prove the command leaves the status line alone.
        WindowFixture::type(form, u"StatusText"_s, u"не трогать"_s);
        const CommandOutcome out = f->click(form, u"CmdGetExtendedError"_s);
        QCOMPARE(out.calls, (QStringList{u"GetErrorCode2()"_s, call}));
        QCOMPARE(WindowFixture::text(form, u"ExtendedErrorCodeText"_s), display);
        // ExtendedErrorText is Код2 followed by the trimmed code, for example Код2 117 or Код2 -5.
        QCOMPARE(WindowFixture::text(form, u"ExtendedErrorText"_s), u"Код2 %1"_s.arg(display.trimmed()));
        QCOMPARE(out.status, u"не трогать"_s);
        form->close();
    }

    void baudRate_data()
    {
        QTest::addColumn<QString>("how"); // what the user does in the dialog
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        // The selected row index is passed as the second SetDeviceOpt argument, with option 101.
        // Row 4 is 57600 and row 0 is 4800, and OK with nothing selected passes -1.
        QTest::newRow("57600 confirmed")
            << u"select 4, OK"_s
            << QStringList{u"SetDeviceOpt(101:short, 4:short)"_s, u"GetErrorComment(0:int)"_s}
            << u"Статус: Код 0"_s;
        QTest::newRow("4800 confirmed")
            << u"select 0, OK"_s
            << QStringList{u"SetDeviceOpt(101:short, 0:short)"_s, u"GetErrorComment(0:int)"_s}
            << u"Статус: Код 0"_s;
        QTest::newRow("confirmed with none selected")
            << u"OK"_s << QStringList{u"SetDeviceOpt(101:short, -1:short)"_s, u"GetErrorComment(0:int)"_s}
            << u"Статус: Код 0"_s;
        // Every way of leaving the dialog without OK makes no call and keeps the typed status.
        QTest::newRow("cancelled") << u"select 3, Отмена"_s << QStringList{} << u"прежний"_s;
        QTest::newRow("close box") << u"select 3, close"_s << QStringList{} << u"прежний"_s;
        QTest::newRow("Escape") << u"select 3, Escape"_s << QStringList{} << u"прежний"_s;
    }
    void baudRate()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        QPointer<MainForm> form = makeForm();
        WindowFixture::type(form, u"StatusText"_s, u"прежний"_s);
        bool seen = false;
        // The handler is set before the menu click, which blocks while the dialog is modal. It
        // checks that the form is the dialog's parent and that no rate starts selected.
        whenModal([&](QWidget *w) {
            seen = true;
            auto *dlg = qobject_cast<dlgBaudRate *>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->parentWidget(), form.data());
            auto *list = control<QListWidget>(dlg, u"lbBaudRate"_s);
            QVERIFY(list->selectedItems().isEmpty());
            if (how.startsWith(u"select "_s))
                list->item(how.mid(7, 1).toInt())->setSelected(true);
            if (how.endsWith(u"OK"_s))
                control<QPushButton>(dlg, u"OKButton"_s)->click();
            else if (how.endsWith(u"Отмена"_s))
                control<QPushButton>(dlg, u"CancelButton"_s)->click();
            else if (how.endsWith(u"close"_s))
                dlg->close();
            else
                QTest::keyClick(dlg, Qt::Key_Escape);
        });
        const CommandOutcome out = f->click(form, u"mnBaudRate"_s);
        QVERIFY(seen); // the dialog was shown modally
        QCOMPARE(out.calls, calls);
        if (!calls.isEmpty())
            QCOMPARE(out.progress.value(0), u"Установка скорости обмена..."_s);
        QCOMPARE(out.status, status);
        // After the dialog closes, the form is the only visible window left.
        QCOMPARE(visibleTopLevels(), QWidgetList{form.data()});
        form->close();
    }

    void deinitOnce_data()
    {
        // Each row ends the form in a different way; in all of them DeinitDevice must be the only
        // driver operation, and it must be called with no arguments.
        QTest::addColumn<QString>("how");
        QTest::newRow("Закрыть") << u"CmdClose"_s;
        QTest::newRow("close box") << u"close"_s;
        QTest::newRow("closed twice") << u"close twice"_s;
        QTest::newRow("application quits") << u"aboutToQuit"_s;
        QTest::newRow("deleted without closing") << u"delete"_s;
        QTest::newRow("DeinitDevice fails") << u"fails"_s;
    }
    void deinitOnce()
    {
        QFETCH(QString, how);
        if (how == u"fails"_s)
            driver->setFailure(u"DeinitDevice"_s, u"порт закрыт"_s);
        QPointer<MainForm> form = makeForm();
        // Calls from the load are cleared, so only what ending the window does is counted.
        driver->clearCalls();
        if (how == u"CmdClose"_s) {
            QTest::mouseClick(button(form, u"CmdClose"_s), Qt::LeftButton);
        } else if (how == u"close"_s || how == u"fails"_s) {
            form->close();
        } else if (how == u"close twice"_s) {
            // Delete on close is turned off so the form survives its first close and can be shown
            // and closed again before it is deleted by hand.
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            form->close();
            form->show();
            form->close();
            delete form;
        } else if (how == u"aboutToQuit"_s) {
            // Emitting aboutToQuit directly must deinitialise at once, and the later close must
            // not deinitialise again.
            QVERIFY(
                QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
            QCOMPARE(driver->operations(), QStringList{u"DeinitDevice"_s});
            form->close();
        } else {
            delete form;
        }
        // For every row, the form must be gone after this, whether it was closed, deleted or
        // closed during quit.
        deleteLaterNow();
        QVERIFY(form.isNull());
        QCOMPARE(driver->operations(), QStringList{u"DeinitDevice"_s});
        QCOMPARE(driver->calls().at(0).arguments.size(), 0);
    }

    void failureOnLoad()
    {
        // A failing read during load shows Ошибка: followed by the failure text, keeps the window
        // open, and leaves the shift buttons in their start states.
        driver->setFailure(u"GetTextDeviceInfo"_s, u"нет связи"_s);
        QPointer<MainForm> form = makeForm();
        QCOMPARE(WindowFixture::status(form), u"Ошибка: нет связи"_s);
        QVERIFY(form->isVisible());
        QCOMPARE(shiftButtons(form), u"on off off on"_s); // the start states
        form->close();
    }

    void failureOfCommand_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("button");
        QTest::newRow("StartSession") << u"StartSession"_s << u"CmdOpenSession"_s;
        QTest::newRow("SetClerk") << u"SetClerk"_s << u"CmdOpenDrawer"_s;
        QTest::newRow("PrintDuplicate") << u"PrintDuplicate"_s << u"CmdPrintDuplicate"_s;
        QTest::newRow("GetErrorCode2") << u"GetErrorCode2"_s << u"CmdGetExtendedError"_s;
        QTest::newRow("GetDeviceInfo") << u"GetDeviceInfo"_s << u"CmdDeviceData"_s;
    }
    void failureOfCommand()
    {
        QFETCH(QString, operation);
        QFETCH(QString, button);
        device(5, 0, 0);
        QPointer<MainForm> form = makeForm();
        ::button(form, u"CmdPrintDuplicate"_s)->setEnabled(true);
        driver->setFailure(operation, u"неизвестная операция"_s);
        const QString before = shiftButtons(form);
        // A driver failure in any of these commands shows the failure text and leaves the shift
        // buttons and the shift flag unchanged.
        QCOMPARE(f->click(form, button).status, u"Ошибка: неизвестная операция"_s);
        QCOMPARE(shiftButtons(form), before);
        QVERIFY(!form->bSessionOpen);
        form->close();
    }
    void informationWindows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("firstRead"); // the window's first driver read shows what it lists
        QTest::newRow("status, the full list")
            << u"CmdStatus"_s << u"dlgStatus"_s << u"GetDeviceInfo(1:short)"_s;
        QTest::newRow("statistics") << u"CmdExtraInfo"_s << u"dlgExtraInfo2"_s << QString();
        QTest::newRow("information") << u"cmdInfo"_s << u"dlgInfo"_s << QString();
        QTest::newRow("extra document data") << u"CmdExtraDocData"_s << u"FormExtraDocData"_s << QString();
        QTest::newRow("settings") << u"CmdSettings"_s << u"FormOptions"_s << QString();
        QTest::newRow("taxes") << u"CmdTaxes"_s << u"FormTaxes"_s << QString();
        QTest::newRow("payment means") << u"CmdPaymentMeans"_s << u"dlgPaymentMeans"_s << QString();
        QTest::newRow("reports") << u"CmdReports"_s << u"FormReports"_s << QString();
        QTest::newRow("ЭКЛЗ") << u"CmdEKLZ"_s << u"dlgEKLZ"_s << QString();
        QTest::newRow("slip document") << u"CmdPrintDocumentCopyMode"_s << u"dlgPrintDocumentMode"_s << QString();
    }
    void informationWindows()
    {
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(QString, firstRead);
        QPointer<MainForm> form = makeForm();
        // The closer records the object names of the modal windows it sees, and the test expects
        // exactly one per click.
        ModalCloser closer;
        const CommandOutcome out = f->click(form, button);
        QCOMPARE(closer.opened, QStringList{window});
        // Only the status window row checks a first read; the other rows only check which window
        // opened.
        if (!firstRead.isEmpty())
            QCOMPARE(out.calls.first(), firstRead);
        QCOMPARE(visibleTopLevels(), QWidgetList{form.data()});
        form->close();
    }

    void windowsReceiveTheContext()
    {
        // The windows opened from here read the version the main window loaded, not a copy made before.
        device(4, 0, 1);
        QPointer<MainForm> form = makeForm();
        // The major version is changed to 6 after the load, and the status window must see that
        // change by reading device info 44; a window given a copy of the loaded 4.0 would not.
        form->context().version.m_MajorVersion = 6;
        ModalCloser closer;
        const CommandOutcome out = f->click(form, u"CmdStatus"_s);
        QCOMPARE(closer.opened, QStringList{u"dlgStatus"_s});
        QVERIFY(out.calls.contains(u"GetDeviceInfo(44:short)"_s)); // rows of version 6 and later
        form->close();
    }
};

QTEST_MAIN(tst_MainForm)
#include "tst_mainform.moc"
