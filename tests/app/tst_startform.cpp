/*
 * Tests the start window, which gets the driver from a factory and fills its language list on
 * first show. On InitCommand it sends the password, port, language, speed, log and caching
 * settings, then InitDevice. makeForm builds each window on the fixture's driver and replaces
 * quitProgram with a recorder. TestPrompts takes the place of message boxes and file dialogs, so
 * tests can queue answers and read what was asked. The tests cover layout and defaults, load
 * calls, number parsing under Russian rules, where each refusal stops the sequence, the
 * shift-exceeded dialogue and the hand-over to MainForm.
 */
#include "MainForm.h"
#include "ModalHelper.h"
#include "NumberConversions.h"
#include "StartForm.h"
#include "TestPrompts.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One language as GetLanguage reports it. languageDefault shows that a language is preselected
// only when its flag is exactly 1.
struct Language
{
    QString name;
    int id;
    int flag;
};

// The driver offers these languages through GetLanguagesCount / GetLanguage.
void offerLanguages(RecordingDriver &driver, const QList<Language> &languages)
{
    driver.setResult(u"GetLanguagesCount"_s, int(languages.size()));
    // The handler keeps its own copy of the list. The first argument is a 1-based index, so
    // GetLanguage(1, ...) fills from languages[0]. Arguments 1 to 4 are written back as
    // out-parameters (name, an unused text, id and flag), and the call returns 0.
    driver.setHandler(u"GetLanguage"_s, [languages](QVariantList &args) {
        const Language &l = languages.at(args.at(0).toInt() - 1);
        args[1] = l.name;
        args[2] = u"unused"_s;
        args[3] = l.id;
        args[4] = l.flag;
        return QVariant(0);
    });
}

// Script lines "Op=result" or "Op:firstArgument=result".
void script(RecordingDriver &driver, const QStringList &lines)
{
    for (const QString &line : lines) {
        // Example: "SetStartupOpt:1=4" gives left "SetStartupOpt:1" and result 4, which scripts
        // SetStartupOpt to answer 4 when its first argument is 1. "InitDevice=5" scripts every
        // InitDevice call. The first argument is passed on as text.
        const QString left = line.section(QLatin1Char('='), 0, 0);
        // section(..., 1) keeps everything after the first '='. A line with no '=' gives 0.
        const int result = line.section(QLatin1Char('='), 1).toInt();
        if (left.contains(QLatin1Char(':')))
            driver.setResultFor(left.section(QLatin1Char(':'), 0, 0), left.section(QLatin1Char(':'), 1),
                                result);
        else
            driver.setResult(left, result);
    }
}

QString labelOf(QWidget *window, QWidget *control)
{
    // Returns the text of the first label whose buddy is the control, or an empty string if there
    // is none.
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->buddy() == control)
            return l->text();
    return QString();
}

QComboBox *speedBox(QWidget *form)
{
    return control<QComboBox>(form, u"cbBaudRate"_s);
}
QComboBox *languageBox(QWidget *form)
{
    return control<QComboBox>(form, u"cbLanguages"_s);
}
QCheckBox *checkBox(QWidget *form, const QString &name)
{
    return control<QCheckBox>(form, name);
}
QPushButton *initButton(QWidget *form)
{
    return control<QPushButton>(form, u"InitCommand"_s);
}

} // namespace

class tst_StartForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    std::shared_ptr<RecordingDriver> driver; // the fixture's
    QList<int> quits;                        // exit codes asked for by quitProgram

    // A start window on `driver`, shown (so loaded), with the program's end recorded instead of done.
    StartForm *makeForm()
    {
        auto d = driver;
        // The factory returns the fixture's own driver, so GetTarvik compares equal to driver in
        // loadCalls and success.
        auto *form = new StartForm([d] { return std::shared_ptr<Driver>(d); });
        // The window calls this instead of ending the program. shiftExceeded compares the recorded
        // codes.
        form->quitProgram = [this](int code) { quits << code; };
        // Showing starts the load, so the language calls have already run when makeForm returns.
        form->show();
        return form;
    }

private slots:
    void initTestCase()
    {
        // Comma as decimal separator, which badPort and portByRegionalRules rely on.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QStandardPaths::setTestModeEnabled(true);
        // This display name is the title of the information and critical boxes checked in
        // shiftExceeded.
        QApplication::setApplicationDisplayName(u"drvtest"_s);
    }

    void init()
    {
        f = std::make_unique<WindowFixture>();
        driver = f->driver;
        // Every test starts with two languages: Русский (id 7, flagged) and English (id 9). The
        // flagged one explains SetLanguage(7:int) in initialisation.
        offerLanguages(*driver, {{u"Русский"_s, 7, 1}, {u"English"_s, 9, 0}});
        quits.clear();
    }

    // Any window still visible after a test fails that test.
    void cleanup() { QVERIFY2(closeLeftWindows() == 0, "a window was left open"); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");  // caption or default text
        QTest::addColumn<QString>("label"); // the label in front of it
        // Rows with an empty label expect no QLabel buddied to that control.
        QTest::newRow("InitCommand") << u"InitCommand"_s << u"Инициализация устройства Tarvik"_s << QString();
        QTest::newRow("TxtComPort") << u"TxtComPort"_s << u"1"_s << u"COM - порт"_s;
        QTest::newRow("TxtPasswrd") << u"TxtPasswrd"_s << QStringLiteral(TARVIK_DEFAULT_PASSWORD)
                                    << u"Пароль"_s;
        QTest::newRow("cbBaudRate") << u"cbBaudRate"_s << u"9600"_s << u"Скорость обмена"_s;
        QTest::newRow("CheckCash") << u"CheckCash"_s << u"Кэшировать операции оплаты"_s << QString();
        QTest::newRow("cbLanguages") << u"cbLanguages"_s << u"Русский"_s << u"Язык сообщений"_s;
        QTest::newRow("CheckEnableLog") << u"CheckEnableLog"_s << u"Вести лог"_s << QString();
        QTest::newRow("CmdHLLog") << u"CmdHLLog"_s << u"..."_s << QString();
        QTest::newRow("CmdLLLog") << u"CmdLLLog"_s << u"..."_s << QString();
        // The default log paths are built from XDG_STATE_HOME, which controls() requires to be
        // set.
        QTest::newRow("TxtHLLog") << u"TxtHLLog"_s
                                  << QDir(qEnvironmentVariable("XDG_STATE_HOME")).filePath(u"hl_tarvik.log"_s)
                                  << u"Лог-файл ошибок высокого уровня"_s;
        QTest::newRow("TxtLLLog") << u"TxtLLLog"_s
                                  << QDir(qEnvironmentVariable("XDG_STATE_HOME")).filePath(u"ll_tarvik.log"_s)
                                  << u"Лог-файл низкого уровня"_s;
        QTest::newRow("StatusText") << u"StatusText"_s << QString() << u"Статус"_s;
        QTest::newRow("ExtendedErrorText") << u"ExtendedErrorText"_s << QString() << u"Описание"_s;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QVERIFY(!qEnvironmentVariable("XDG_STATE_HOME").isEmpty());
        QPointer<StartForm> form = makeForm();
        QCOMPARE(form->windowTitle(), u"Инициализация"_s);
        auto *w = form->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY(w->isVisible());
        // Push buttons and check boxes are both QAbstractButton, so one branch checks their
        // captions.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            QCOMPARE(b->text(), text);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            QCOMPARE(e->text(), text);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            QCOMPARE(c->currentText(), text);
        else
            QFAIL("unexpected kind of control");
        QCOMPARE(labelOf(form, w), label);
        form->close();
        // close() defers the deletion. deleteLaterNow runs the pending deletions, after which the
        // QPointer is null.
        QVERIFY(!form.isNull()); // deleted later, not at once
        deleteLaterNow();
        QVERIFY(form.isNull());
    }

    void controlStates()
    {
        QPointer<StartForm> form = makeForm();
        QCOMPARE(form->objectName(), u"StartForm"_s);
        QVERIFY(initButton(form)->isDefault());
        QVERIFY(initButton(form)->isEnabled());
        QCOMPARE(control<QLineEdit>(form, u"TxtPasswrd"_s)->echoMode(), QLineEdit::Password);
        QVERIFY(!checkBox(form, u"CheckCash"_s)->isChecked());
        QVERIFY(checkBox(form, u"CheckEnableLog"_s)->isChecked());
        QVERIFY(!languageBox(form)->isEditable());
        QVERIFY(control<QLineEdit>(form, u"StatusText"_s)->isReadOnly());
        QVERIFY(!form->m_bCashPay);
        // The default log files' folder exists, so logging works out of the box.
        QVERIFY(QFileInfo(QFileInfo(WindowFixture::text(form, u"TxtHLLog"_s)).absolutePath()).isDir());
        form->close();
    }

    void nothingClipped()
    {
        QPointer<StartForm> form = makeForm();
        QCOMPARE(clippedControls(form), QStringList());
        form->close();
    }

    void accessibleNames()
    {
        QPointer<StartForm> form = makeForm();
        QCOMPARE(unnamedControls(form), QStringList());
        // The browse buttons are named after the dialogs they open, not after their "...".
        QCOMPARE(accessibleName(control(form, u"CmdHLLog"_s)), u"High level log file"_s);
        QCOMPARE(accessibleName(control(form, u"CmdLLLog"_s)), u"Low level log file"_s);
        form->close();
    }

    void tabOrder()
    {
        QPointer<StartForm> form = makeForm();
        const QStringList order{u"TxtComPort"_s, u"cbBaudRate"_s,       u"TxtPasswrd"_s, u"cbLanguages"_s,
                                u"CheckCash"_s,  u"CheckEnableLog"_s,   u"TxtHLLog"_s,   u"CmdHLLog"_s,
                                u"TxtLLLog"_s,   u"CmdLLLog"_s,         u"CmdCallLog"_s, u"InitCommand"_s,
                                u"StatusText"_s, u"ExtendedErrorText"_s};
        // tabOrderFrom follows focus from the first control for as many steps as the list is long.
        QCOMPARE(tabOrderFrom(control(form, order.first()), int(order.size())), order);
        form->close();
    }

    void speedList()
    {
        QPointer<StartForm> form = makeForm();
        const QStringList texts{u"4800"_s,  u"9600"_s,   u"19200"_s, u"38400"_s, u"57600"_s,
                                u"76800"_s, u"115200"_s, u"0.25M"_s, u"0.5M"_s,  u"1M"_s};
        QCOMPARE(speedBox(form)->count(), int(texts.size()));
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(speedBox(form)->itemText(i), texts.at(i));
            // Each item's data is its own index. That index is what initialisation sends as the
            // speed (see speedChoice).
            QCOMPARE(speedBox(form)->itemData(i), QVariant(i));
        }
        // 9600, at index 1, is preselected.
        QCOMPARE(speedBox(form)->currentIndex(), 1);
        form->close();
    }

    void loadCalls()
    {
        QPointer<StartForm> form = makeForm();
        // The load asks for the count, then for each language by its 1-based index, with empty
        // out-parameters.
        QCOMPARE(driver->described(), (QStringList{
                                          u"GetLanguagesCount()"_s,
                                          u"GetLanguage(1:int, :QString, :QString, 0:int, 0:int)"_s,
                                          u"GetLanguage(2:int, :QString, :QString, 0:int, 0:int)"_s,
                                      }));
        QCOMPARE(languageBox(form)->count(), 2);
        QCOMPARE(languageBox(form)->itemText(1), u"English"_s);
        // Item data holds the language id from the driver, not the index.
        QCOMPARE(languageBox(form)->itemData(1), QVariant(9));
        QCOMPARE(form->GetTarvik().get(), driver.get());
        // The driver is created once, and the same handle comes back each time.
        QCOMPARE(form->GetTarvik(), form->GetTarvik());
        // A second show does not load again.
        form->hide();
        form->show();
        // Still only the three load calls after hiding and showing again.
        QCOMPARE(driver->calls().size(), 3);
        form->close();
    }

    void languageDefault_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("setLanguage"); // the call made by the initialisation, empty: none
        // Only a flag equal to 1 marks a language. When several are marked, the later one is
        // selected, and initialisation sends that item's id. Example: flags {1, 0, 1} select index
        // 2, whose id is 101 + 2 = 103.
        QTest::newRow("none flagged") << QList<int>{0, 0, 0} << -1 << QString();
        QTest::newRow("only the second") << QList<int>{0, 1, 0} << 1 << u"SetLanguage(102:int)"_s;
        QTest::newRow("first and third: the later wins")
            << QList<int>{1, 0, 1} << 2 << u"SetLanguage(103:int)"_s;
        QTest::newRow("first and second") << QList<int>{1, 1, 0} << 1 << u"SetLanguage(102:int)"_s;
        QTest::newRow("only the first") << QList<int>{1, 0, 0} << 0 << u"SetLanguage(101:int)"_s;
        // With no marked language, nothing is selected and SetLanguage is not sent at all.
        QTest::newRow("flag other than 1 does not count") << QList<int>{2, -1, 0} << -1 << QString();
        QTest::newRow("no languages") << QList<int>{} << -1 << QString();
    }
    void languageDefault()
    {
        QFETCH(QList<int>, flags);
        QFETCH(int, selected);
        QFETCH(QString, setLanguage);
        QList<Language> languages;
        for (int i = 0; i < flags.size(); ++i)
            languages << Language{u"Язык %1"_s.arg(i + 1), 101 + i, flags.at(i)};
        offerLanguages(*driver, languages);
        // InitDevice answers 5, so the attempt ends without a main window and the start window
        // stays.
        driver->setResult(u"InitDevice"_s, 5);

        QPointer<StartForm> form = makeForm();
        QCOMPARE(languageBox(form)->count(), int(flags.size()));
        QCOMPARE(languageBox(form)->currentIndex(), selected);
        const CommandOutcome out = f->click(form, u"InitCommand"_s);
        QCOMPARE(out.calls.filter(u"SetLanguage"_s),
                 setLanguage.isEmpty() ? QStringList() : QStringList{setLanguage});
        QVERIFY(out.calls.contains(u"InitDevice()"_s));
        form->close();
    }

    void driverCannotBeCreated()
    {
        TestPrompts prompts;
        // The factory throws DriverError.
        QPointer<StartForm> form = new StartForm(
            []() -> std::shared_ptr<Driver> { throw DriverError(u"модуль драйвера не найден"_s); });
        form->quitProgram = [this](int code) { quits << code; };
        form->show();
        QCOMPARE(WindowFixture::status(form), u"Ошибка: модуль драйвера не найден"_s);
        QVERIFY(!initButton(form)->isEnabled());
        QCOMPARE(control<QLineEdit>(form, u"StatusText"_s)->toolTip(),
                 WindowFixture::status(form)); // read in full when long
        QVERIFY(!form->GetTarvik());
        // The speed list does not depend on the driver: it is still filled, with 9600 selected.
        // The language list stays empty.
        QCOMPARE(speedBox(form)->count(), 10);
        QCOMPARE(speedBox(form)->currentIndex(), 1);
        QCOMPARE(languageBox(form)->count(), 0);
        // Neither the button nor the Enter key starts anything.
        QCOMPARE(f->click(form, u"InitCommand"_s).status, u"<disabled or hidden: InitCommand>"_s);
        // Neither a direct click() nor Enter in the port field reaches the driver or a prompt, and
        // the status keeps the creation error.
        initButton(form)->click();
        QTest::keyClick(control<QLineEdit>(form, u"TxtComPort"_s), Qt::Key_Return);
        QCOMPARE(WindowFixture::status(form), u"Ошибка: модуль драйвера не найден"_s);
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(quits.isEmpty());
        QVERIFY(form->isVisible());
        form->close();
    }

    void driverFailsWhileLoading()
    {
        // GetLanguage fails during the load. The status shows the error, but initialisation stays
        // available with no language selected.
        driver->setFailure(u"GetLanguage"_s, u"нет такой операции"_s);
        QPointer<StartForm> form = makeForm();
        QCOMPARE(WindowFixture::status(form), u"Ошибка: нет такой операции"_s);
        QVERIFY(initButton(form)->isEnabled());
        QCOMPARE(languageBox(form)->currentIndex(), -1);
        QCOMPARE(speedBox(form)->currentIndex(), 1);
        form->close();
    }

    void initialisation_data()
    {
        QTest::addColumn<QStringList>("results"); // "Op=r" or "Op:firstArgument=r"
        QTest::addColumn<bool>("logging");
        QTest::addColumn<bool>("cash");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("extended");

        // Password 111111 and port 3 match what initialisation() types in.
        const QString password = u"SetPassword(111111:QString)"_s;
        // The port goes through SetStartupOpt with first argument 1, the speed index with 101 and
        // caching with 2. This lets script() refuse one of them without the others.
        const QString port = u"SetStartupOpt(1:int, 3:int)"_s;
        const QString language = u"SetLanguage(7:int)"_s;
        const QString speed = u"SetStartupOpt(101:int, 1:int)"_s;
        // Three log options with fixed values, sent only when logging is on.
        const QStringList logOpts{u"SetLogOpt(1:int, 1:int)"_s, u"SetLogOpt(3:int, 100000:int)"_s,
                                  u"SetLogOpt(2:int, 10000000:int)"_s};
        // The low-level file is set before the high-level one.
        const QString llLog = u"SetLogFile(1:int, /tmp/ll.log:QString)"_s;
        const QString hlLog = u"SetLogFile(2:int, /tmp/hl.log:QString)"_s;
        const QString cash = u"SetStartupOpt(2:int, 1:int)"_s;
        // When InitDevice fails, its code is described, then the extended code is read and
        // described through GetErrorComment2. The status shows "Код 5" and the extended field
        // shows "Код2 33".
        const QStringList initFails{u"InitDevice()"_s, u"GetErrorComment(5:int)"_s, u"GetErrorCode2()"_s,
                                    u"GetErrorComment2(33:int)"_s};

        QTest::newRow("device fails with extended error")
            << QStringList{u"InitDevice=5"_s, u"GetErrorCode2=33"_s} << true << false
            << QStringList{password, port, language, speed} + logOpts + QStringList{llLog, hlLog} + initFails
            << u"Код 5"_s << u"Код2 33"_s;
        QTest::newRow("payment caching on")
            << QStringList{u"InitDevice=5"_s, u"GetErrorCode2=33"_s} << true << true
            << QStringList{password, port, language, speed} + logOpts + QStringList{llLog, hlLog, cash} +
                   initFails
            << u"Код 5"_s << u"Код2 33"_s;
        QTest::newRow("logging off: no log calls")
            << QStringList{u"InitDevice=5"_s, u"GetErrorCode2=33"_s} << false << false
            << QStringList{password, port, language, speed} + initFails << u"Код 5"_s << u"Код2 33"_s;
        // A refusal of the password, port, language or either log file stops the sequence right
        // after that call's GetErrorComment. InitDevice is never reached and the extended field
        // stays empty.
        QTest::newRow("password refused")
            << QStringList{u"SetPassword=3"_s} << true << true
            << QStringList{password, u"GetErrorComment(3:int)"_s} << u"Код 3"_s << QString();
        QTest::newRow("port refused")
            << QStringList{u"SetStartupOpt:1=4"_s} << true << true
            << QStringList{password, port, u"GetErrorComment(4:int)"_s} << u"Код 4"_s << QString();
        QTest::newRow("language refused")
            << QStringList{u"SetLanguage=6"_s} << true << true
            << QStringList{password, port, language, u"GetErrorComment(6:int)"_s} << u"Код 6"_s << QString();
        // A log file refusal puts "Ошибка при задании log-файла: " in front of the code in the
        // status.
        QTest::newRow("low-level log refused: stops before the high-level one")
            << QStringList{u"SetLogFile:1=8"_s} << true << true
            << QStringList{password, port, language, speed} + logOpts +
                   QStringList{llLog, u"GetErrorComment(8:int)"_s}
            << u"Ошибка при задании log-файла: Код 8"_s << QString();
        QTest::newRow("high-level log refused") << QStringList{u"SetLogFile:2=9"_s} << true << true
                                                << QStringList{password, port, language, speed} + logOpts +
                                                       QStringList{llLog, hlLog, u"GetErrorComment(9:int)"_s}
                                                << u"Ошибка при задании log-файла: Код 9"_s << QString();
        // Codes from the speed, log option and caching calls neither stop the sequence nor get
        // described.
        QTest::newRow("results of speed, log options and caching are ignored")
            << QStringList{u"SetStartupOpt:101=11"_s, u"SetLogOpt=12"_s, u"SetStartupOpt:2=13"_s,
                           u"InitDevice=5"_s, u"GetErrorCode2=33"_s}
            << true << true
            << QStringList{password, port, language, speed} + logOpts + QStringList{llLog, hlLog, cash} +
                   initFails
            << u"Код 5"_s << u"Код2 33"_s;
        // A negative extended code is passed through unchanged.
        QTest::newRow("negative extended code")
            << QStringList{u"InitDevice=5"_s, u"GetErrorCode2=-2"_s} << false << false
            << QStringList{password,
                           port,
                           language,
                           speed,
                           u"InitDevice()"_s,
                           u"GetErrorComment(5:int)"_s,
                           u"GetErrorCode2()"_s,
                           u"GetErrorComment2(-2:int)"_s}
            << u"Код 5"_s << u"Код2 -2"_s;
    }
    void initialisation()
    {
        QFETCH(QStringList, results);
        QFETCH(bool, logging);
        QFETCH(bool, cash);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        QFETCH(QString, extended);
        script(*driver, results);

        QPointer<StartForm> form = makeForm();
        WindowFixture::type(form, u"TxtPasswrd"_s, u"111111"_s);
        WindowFixture::type(form, u"TxtComPort"_s, u"3"_s);
        // Logging rows type real paths. With logging off, the fields are emptied and the box is
        // unchecked.
        WindowFixture::type(form, u"TxtLLLog"_s, logging ? u"/tmp/ll.log"_s : QString());
        WindowFixture::type(form, u"TxtHLLog"_s, logging ? u"/tmp/hl.log"_s : QString());
        checkBox(form, u"CheckEnableLog"_s)->setChecked(logging);
        checkBox(form, u"CheckCash"_s)->setChecked(cash);

        const CommandOutcome out = f->click(form, u"InitCommand"_s);

        QCOMPARE(out.calls, calls);
        QCOMPARE(out.progress.value(0), u"Инициализация..."_s); // while the first call runs
        QCOMPARE(out.status, status);
        QCOMPARE(WindowFixture::text(form, u"ExtendedErrorText"_s), extended);
        // In every row the window stays and quitProgram is never called.
        QVERIFY(form->isVisible());
        QVERIFY(quits.isEmpty());
        form->close();
    }

    void badPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("letters") << u"COM1"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << u"  "_s;
        QTest::newRow("trailing letters") << u"1a"_s;
        // Under Russian rules the full stop is no decimal separator, so "1.5" is not a number at
        // all. "99999999999" is beyond a 32-bit int.
        QTest::newRow("full stop is not the decimal separator here") << u"1.5"_s;
        QTest::newRow("beyond 32 bits") << u"99999999999"_s;
    }
    void badPort()
    {
        QFETCH(QString, port);
        QPointer<StartForm> form = makeForm();
        // Setting m_bCashPay beforehand shows that a refused port leaves it alone, unlike the
        // attempts in cashPayIsReset that reach the caching step.
        form->m_bCashPay = true;
        WindowFixture::type(form, u"TxtComPort"_s, port);
        const CommandOutcome out = f->click(form, u"InitCommand"_s);
        // The port is refused before the password is sent, so the journal is empty.
        QVERIFY2(out.calls.isEmpty(), qPrintable(out.calls.join(u", "_s)));
        // The status must equal the shared helper's message for the port label, and that message
        // spelled out.
        QCOMPARE(out.status, NumberConversions::notWholeNumber(u"COM - порт"_s));
        QCOMPARE(out.status, u"Ошибка: в поле «COM - порт» должно быть целое число."_s);
        QVERIFY(form->m_bCashPay);
        form->close();
    }

    void portByRegionalRules_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("call");
        QTest::newRow("plain") << u"4"_s << u"SetStartupOpt(1:int, 4:int)"_s;
        QTest::newRow("blanks around") << u" 5 "_s << u"SetStartupOpt(1:int, 5:int)"_s;
        // Halves round to even: "2,5" sends 2 and "3,5" sends 4. Surrounding blanks are trimmed.
        QTest::newRow("half to even down") << u"2,5"_s << u"SetStartupOpt(1:int, 2:int)"_s;
        QTest::newRow("half to even up") << u"3,5"_s << u"SetStartupOpt(1:int, 4:int)"_s;
    }
    void portByRegionalRules()
    {
        QFETCH(QString, port);
        QFETCH(QString, call);
        driver->setResult(u"InitDevice"_s, 5);
        QPointer<StartForm> form = makeForm();
        WindowFixture::type(form, u"TxtComPort"_s, port);
        // Call index 1 is the port call, right after SetPassword.
        QCOMPARE(f->click(form, u"InitCommand"_s).calls.value(1), call);
        form->close();
    }

    void speedChoice_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("4800") << 0;
        QTest::newRow("1M") << 9;
    }
    void speedChoice()
    {
        QFETCH(int, index);
        driver->setResult(u"InitDevice"_s, 5);
        QPointer<StartForm> form = makeForm();
        speedBox(form)->setCurrentIndex(index);
        QCOMPARE(f->click(form, u"InitCommand"_s).calls.filter(u"SetStartupOpt(101"_s),
                 QStringList{u"SetStartupOpt(101:int, %1:int)"_s.arg(index)});
        form->close();
    }

    void noSpeedSelected()
    {
        // A pick-only list always has a selection once filled; should the program clear it, nothing is sent.
        QPointer<StartForm> form = makeForm();
        speedBox(form)->setCurrentIndex(-1);
        const CommandOutcome out = f->click(form, u"InitCommand"_s);
        // Not even the password is sent.
        QVERIFY(out.calls.isEmpty());
        QCOMPARE(out.status, u"Ошибка: не выбрана скорость обмена."_s);
        form->close();
    }

    void enterKeyInitialises()
    {
        driver->setResult(u"InitDevice"_s, 5);
        QPointer<StartForm> form = makeForm();
        // record() collects the calls made while the lambda runs. Here Enter is pressed in the
        // port field.
        const CommandOutcome out = f->record(
            form, [&] { QTest::keyClick(control<QLineEdit>(form, u"TxtComPort"_s), Qt::Key_Return); });
        QVERIFY(out.calls.contains(u"InitDevice()"_s));
        form->close();
    }

    void cashPayIsReset()
    {
        // SetPassword answers 0, 0, then 3, so the third attempt stops at its first step.
        driver->setResults(u"SetPassword"_s, {0, 0, 3});
        // InitDevice fails with 5 on each attempt that reaches it, so the start window stays open
        // for the next one.
        driver->setResult(u"InitDevice"_s, 5);
        QPointer<StartForm> form = makeForm();
        checkBox(form, u"CheckCash"_s)->setChecked(true);
        f->click(form, u"InitCommand"_s);
        QVERIFY(form->m_bCashPay);
        // Unchecked on the next attempt that reaches the caching step: reset.
        checkBox(form, u"CheckCash"_s)->setChecked(false);
        f->click(form, u"InitCommand"_s);
        QVERIFY(!form->m_bCashPay);
        // The reset only changes the flag: no SetStartupOpt(2, 0) is sent.
        QVERIFY(!driver->described().contains(u"SetStartupOpt(2:int, 0:int)"_s));
        // Checked again, but the attempt stops before the caching step: unchanged.
        checkBox(form, u"CheckCash"_s)->setChecked(true);
        f->click(form, u"InitCommand"_s);
        // The status shows the password refusal, and the flag keeps the value from the second
        // attempt.
        QCOMPARE(WindowFixture::status(form), u"Код 3"_s);
        QVERIFY(!form->m_bCashPay);
        form->close();
    }

    void shiftExceeded_data()
    {
        QTest::addColumn<int>("answer");           // QMessageBox::StandardButton
        QTest::addColumn<int>("endSession");       // result of EndSession
        QTest::addColumn<QStringList>("asked");    // "kind|title|text"
        QTest::addColumn<QList<int>>("exitCodes"); // asked of quitProgram
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("status");

        // InitDevice answering 20 leads to the question of whether to close the shift.
        const QString question = u"question|Информация|Превышена продолжительность смены. Закрыть смену?"_s;
        const QString mustClose =
            u"information|drvtest|Необходимо закрыть смену для продолжения работы. Приложение будет закрыто."_s;
        // No, or a closed box, gives the information box and quitProgram(0). Yes with EndSession
        // failing (8) gives a critical box and quitProgram(1). Yes with EndSession succeeding
        // gives an information box, keeps the window and leaves status "Код 0".
        QTest::newRow("No ends the program") << int(QMessageBox::No) << 0 << QStringList{question, mustClose}
                                             << QList<int>{0} << false << u"Код 20"_s;
        QTest::newRow("box closed counts as No")
            << int(QMessageBox::NoButton) << 0 << QStringList{question, mustClose} << QList<int>{0} << false
            << u"Код 20"_s;
        QTest::newRow("Yes, closing fails: the program ends")
            << int(QMessageBox::Yes) << 8
            << QStringList{question,
                           u"critical|drvtest|Ошибка при закрытии смены: Код 8. Возможно, требуется ручное "
                           u"вмешательство в работу устройства. Приложение будет закрыто."_s}
            << QList<int>{1} << false << u"Код 8"_s;
        QTest::newRow("Yes, closing succeeds: the window stays")
            << int(QMessageBox::Yes) << 0
            << QStringList{question, u"information|drvtest|Смена закрыта. Необходимо заново подать команду "
                                     u"инициализации устройства."_s}
            << QList<int>{} << true << u"Код 0"_s;
    }
    void shiftExceeded()
    {
        QFETCH(int, answer);
        QFETCH(int, endSession);
        QFETCH(QStringList, asked);
        QFETCH(QList<int>, exitCodes);
        QFETCH(bool, staysOpen);
        QFETCH(QString, status);
        TestPrompts prompts;
        // No answer is queued for the closed-box row.
        if (answer != QMessageBox::NoButton)
            prompts.nextAnswer(QMessageBox::StandardButton(answer));
        driver->setResult(u"InitDevice"_s, 20);
        driver->setResult(u"EndSession"_s, endSession);

        QPointer<StartForm> form = makeForm();
        const CommandOutcome out = f->click(form, u"InitCommand"_s);

        QStringList seen;
        for (const auto &a : prompts.asked)
            seen << a.kind + QLatin1Char('|') + a.title + QLatin1Char('|') + a.text;
        QCOMPARE(seen, asked);
        QCOMPARE(quits, exitCodes);
        // Calls are compared from InitDevice on. EndSession and its description follow only after
        // Yes.
        const QStringList calls = out.calls.mid(out.calls.indexOf(u"InitDevice()"_s));
        QCOMPARE(calls, answer == QMessageBox::Yes
                            ? (QStringList{u"InitDevice()"_s, u"GetErrorComment(20:int)"_s, u"EndSession()"_s,
                                           u"GetErrorComment(%1:int)"_s.arg(endSession)})
                            : (QStringList{u"InitDevice()"_s, u"GetErrorComment(20:int)"_s}));
        // Code 20 is handled without reading the extended code.
        QVERIFY(!driver->operations().contains(u"GetErrorCode2"_s));
        // When the program is told to end, the start window is gone once pending deletions run.
        if (!staysOpen) {
            deleteLaterNow();
            QVERIFY(form.isNull());
            return;
        }
        QVERIFY(form->isVisible());
        QCOMPARE(WindowFixture::status(form), status);
        form->close();
    }

    void secondAttemptAfterShiftClosed()
    {
        TestPrompts prompts;
        prompts.nextAnswer(QMessageBox::Yes);
        // InitDevice answers 20, then 0: the first attempt closes the shift and the second
        // succeeds.
        driver->setResults(u"InitDevice"_s, {20, 0});
        QPointer<StartForm> form = makeForm();
        QSignalSpy shown(form.data(), &StartForm::mainWindowShown);
        f->click(form, u"InitCommand"_s);
        QVERIFY(form->isVisible());
        // No main window appears after the shift is closed.
        QCOMPARE(shown.size(), 0);

        f->click(form, u"InitCommand"_s);
        // The whole sequence again, from the password.
        QCOMPARE(driver->operations().mid(0, 10),
                 (QStringList{u"SetPassword"_s, u"SetStartupOpt"_s, u"SetLanguage"_s, u"SetStartupOpt"_s,
                              u"SetLogOpt"_s, u"SetLogOpt"_s, u"SetLogOpt"_s, u"SetLogFile"_s,
                              u"SetLogFile"_s, u"InitDevice"_s}));
        QCOMPARE(shown.size(), 1);
        // Both prompts, the question and the shift-closed notice, come from the first attempt.
        QCOMPARE(prompts.asked.size(), 2); // nothing asked the second time
        // mainWindowShown carries the new MainForm as its only argument.
        auto *mainForm = shown.at(0).at(0).value<MainForm *>();
        deleteLaterNow();
        // The start window is deleted after the hand-over, while the main window remains visible.
        QVERIFY(form.isNull());
        QVERIFY(mainForm->isVisible());
        mainForm->close();
    }

    void success_data()
    {
        QTest::addColumn<bool>("cash");
        QTest::newRow("payment caching on") << true;
        QTest::newRow("payment caching off") << false;
    }
    void success()
    {
        QFETCH(bool, cash);
        TestPrompts prompts;
        QPointer<StartForm> form = makeForm();
        checkBox(form, u"CheckCash"_s)->setChecked(cash);
        QSignalSpy shown(form.data(), &StartForm::mainWindowShown);
        const CommandOutcome out = f->click(form, u"InitCommand"_s);

        QCOMPARE(shown.size(), 1);
        QPointer<MainForm> mainForm = shown.at(0).at(0).value<MainForm *>();
        QVERIFY(mainForm);
        QVERIFY(mainForm->isVisible());
        // The main window is top-level, not modal and deletes itself on close. It shares the start
        // window's driver.
        QVERIFY(!mainForm->parentWidget());
        QVERIFY(!mainForm->isModal());
        QVERIFY(mainForm->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(mainForm->GetTarvik().get(), driver.get());
        // The caching choice reaches the main window's context and stays in the start window's
        // flag.
        QCOMPARE(mainForm->context().m_bCashPay, cash);
        QCOMPARE(form->m_bCashPay, cash);
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(quits.isEmpty());
        // The main window loaded right after InitDevice (its first call reads the counters).
        const QStringList &calls = out.calls;
        const qsizetype init = calls.indexOf(u"InitDevice()"_s);
        // InitDevice's code 0 is described, then the main window's load makes its first call.
        QCOMPARE(calls.value(init + 1), u"GetErrorComment(0:int)"_s);
        QCOMPARE(calls.value(init + 2), u"GetDeviceInfo(27:short)"_s);
        QVERIFY(!calls.contains(u"GetErrorCode2()"_s));

        // The start window is closed and gone; the driver lives on in the main window.
        QVERIFY(!form.isNull() && !form->isVisible());
        deleteLaterNow();
        QVERIFY(form.isNull());
        QCOMPARE(visibleTopLevels(), QWidgetList{mainForm.data()});
        // After the start window is gone, at least the test's handle and the main window's hold
        // the driver.
        QVERIFY(driver.use_count() >= 2);

        // The journal is cleared, so DeinitDevice shows as the only call made when the closed main
        // window is deleted.
        driver->clearCalls();
        mainForm->close();
        deleteLaterNow();
        QVERIFY(mainForm.isNull());
        QCOMPARE(driver->operations(), QStringList{u"DeinitDevice"_s});
    }

    void failureOfCall()
    {
        // SetLogFile fails while logging is on by default. The sequence stops before InitDevice,
        // and the failure text goes into the status after "Ошибка: ".
        driver->setFailure(u"SetLogFile"_s, u"неверные аргументы"_s);
        QPointer<StartForm> form = makeForm();
        const CommandOutcome out = f->click(form, u"InitCommand"_s);
        QCOMPARE(out.status, u"Ошибка: неверные аргументы"_s);
        QVERIFY(!out.calls.contains(u"InitDevice()"_s));
        QVERIFY(form->isVisible());
        form->close();
    }

    void browse_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("chosen"); // empty: cancelled
        QTest::newRow("high level, chosen")
            << u"CmdHLLog"_s << u"TxtHLLog"_s << u"High level log file"_s << u"/var/log/a b.log"_s;
        QTest::newRow("low level, chosen")
            << u"CmdLLLog"_s << u"TxtLLLog"_s << u"Low level log file"_s << u"/home/u/ll.log"_s;
        QTest::newRow("high level, cancelled")
            << u"CmdHLLog"_s << u"TxtHLLog"_s << u"High level log file"_s << QString();
        QTest::newRow("low level, cancelled")
            << u"CmdLLLog"_s << u"TxtLLLog"_s << u"Low level log file"_s << QString();
    }
    void browse()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, title);
        QFETCH(QString, chosen);
        TestPrompts prompts;
        // An empty name stands for a cancelled dialog, as the data column says.
        prompts.nextFileName(chosen);
        QPointer<StartForm> form = makeForm();
        // The other log field is filled too, to check that each button changes only its own field.
        const QString otherField = field == u"TxtHLLog"_s ? u"TxtLLLog"_s : u"TxtHLLog"_s;
        WindowFixture::type(form, field, u"/before.log"_s);
        WindowFixture::type(form, otherField, u"/other.log"_s);
        const CommandOutcome out = f->click(form, button);

        QCOMPARE(prompts.asked.size(), 1); // the dialog and nothing else
        const TestPrompts::Asked &a = prompts.asked.at(0);
        QCOMPARE(a.kind, u"file"_s);
        QCOMPARE(a.dialog.title, title);
        // The filter gives text and pattern pairs, all separated by '|'.
        QCOMPARE(a.dialog.filter, u"Log Files(*.log)|*.log|All Files (*.*)|*.*"_s);
        // The dialog starts in ".", has default suffix "log" and accepts only existing files
        // (mustExist).
        QCOMPARE(a.dialog.directory, u"."_s);
        QCOMPARE(a.dialog.defaultSuffix, u"log"_s);
        QVERIFY(a.dialog.mustExist);
        // Cancelling keeps the previous text. Choosing replaces it, spaces in the path included.
        QCOMPARE(WindowFixture::text(form, field), chosen.isEmpty() ? u"/before.log"_s : chosen);
        QCOMPARE(WindowFixture::text(form, otherField), u"/other.log"_s);
        // Browsing sets no status and makes no driver call.
        QVERIFY(out.status.isEmpty());
        QVERIFY(out.calls.isEmpty());
        form->close();
    }
};

QTEST_MAIN(tst_StartForm)
#include "tst_startform.moc"
