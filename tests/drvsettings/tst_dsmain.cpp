/*
 * Tests the driver settings window, TDSMainForm, against a registry emulated by files whose paths
 * Registry::filePath gives. Each test writes those files, creates a TestPrompts so that error
 * boxes and file dialogs are recorded instead of shown, then shows the window and checks its
 * fields, its prompts and what saving writes back. init deletes both registry files before every
 * test, and cleanup fails any test that leaves a top-level window visible. The file-properties
 * tests talk to a fake desktop file manager on a private D-Bus session bus, which main starts
 * before the application exists. When dbus-daemon cannot be found the bus address stays empty, and
 * the rows that need a bus are skipped.
 */
#include "DSMain.h"
#include "FakeFileManager.h"
#include "FilePropertiesDialog.h"
#include "FirstShow.h"
#include "Registry.h"
#include "TestFiles.h"
#include "TestPrompts.h"
#include "WindowChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Expected caption of the window, of the application and of every error box the window raises.
const QString kTitle = QStringLiteral("QRM: Универсальный драйвер ФР Тарвик - Настройки");
// Error shown when the class key gives no usable module path.
const QString kNotRegistered = QStringLiteral("Не удается найти информацию о драйвере в системном реестре");
// Text the driver-file field shows when no module path was found.
const QString kFileInfoNotFound = QStringLiteral("Информация о файле драйвера не найдена");
// Error raised when a size field does not parse as a 32-bit signed number.
const QString kInvalid = QStringLiteral("Ошибка: введено недопустимое значение.");
// Key in the current-user hive that holds the log settings. Saving writes under it, and the tests
// read it back.
const QString kKey = QStringLiteral("Software\\QRM\\FP Tarvik Driver\\Settings");
// Class key whose default value names the driver module.
const QString kClassKey = QStringLiteral("CLSID\\{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}\\InprocServer32");
// Section line for the settings key as written in the current-user file. It is appended after
// kRegistryHeader to build test files.
const QByteArray kSection = "[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver\\Settings]\n";

// The private session bus the tests run on (empty when dbus-daemon is not installed).
QString g_busAddress;

// Stores modulePath as the unnamed string value of the class key and syncs it to the classes-root
// file, so a window shown afterwards reads it. A failed QVERIFY here returns only from this
// helper, not from the calling test.
void registerDriver(const QString &modulePath)
{
    Registry reg(Registry::ClassesRoot);
    QVERIFY(reg.setValue(kClassKey, QString(), RegistryValue::string(modulePath)));
    QVERIFY(reg.sync());
}

// The fallback log file as the user's state folder gives it (not through the code under test).
QString stateFile(const QString &name)
{
    // Built from the environment directly, which initTestCase requires to be an absolute path. The
    // expected fallback therefore does not depend on how the window resolves the folder.
    return qEnvironmentVariable("XDG_STATE_HOME") + QLatin1Char('/') + name;
}

// The window's controls, found by name as accessibility tools find them.
QLineEdit *edit(const QWidget &form, const QString &name)
{
    // These lookups return null when no child has the name, so they rely on the object names the
    // window assigns.
    return form.findChild<QLineEdit *>(name);
}

QAbstractButton *button(const QWidget &form, const QString &name)
{
    return form.findChild<QAbstractButton *>(name);
}

QCheckBox *enableLog(const QWidget &form)
{
    return form.findChild<QCheckBox *>(QStringLiteral("cbEnableLog"));
}

QLabel *notFoundLabel(const QWidget &form)
{
    return form.findChild<QLabel *>(QStringLiteral("lblLogInfoNotFound"));
}

QTabWidget *pageControl(const QWidget &form)
{
    return form.findChild<QTabWidget *>(QStringLiteral("PageControl"));
}

QWidget *page(const QWidget &form, const QString &name)
{
    return form.findChild<QWidget *>(name);
}

// The fallback properties dialog is expected to be a child of the window, so this finds it or
// shows that none opened.
QList<FilePropertiesDialog *> propertyDialogs(const QWidget *form)
{
    return form->findChildren<FilePropertiesDialog *>();
}

} // namespace

// Every test builds its own TestPrompts and window on the stack. Both are destroyed when the test
// returns, and this is what cleanup's check for visible windows relies on.
class tst_DSMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // stateFile builds the expected fallback log paths from this variable, so the run must set
        // it to an absolute folder.
        QVERIFY(QDir::isAbsolutePath(qEnvironmentVariable("XDG_STATE_HOME")));
    }

    void init()
    {
        // Removing both files starts each test with no settings and no driver registration.
        QFile::remove(Registry::filePath(Registry::CurrentUser));
        QFile::remove(Registry::filePath(Registry::ClassesRoot));
        const QString dir = QFileInfo(Registry::filePath(Registry::CurrentUser)).absolutePath();
        // writeFailureReported puts a plain file where the registry folder belongs. If a test
        // stops before removing it, it is removed here so that later tests can write.
        if (QFileInfo(dir).isFile()) {
            QFile::remove(dir);
        }
    }

    void cleanup()
    {
        // Lets pending hide and close events arrive before the windows are checked.
        QApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + QStringLiteral(" left open")));
        }
    }

    void window()
    {
        TestPrompts prompts;
        registerDriver(QStringLiteral("/opt/tarvik/libtarvik.so"));
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        QCOMPARE(form.windowTitle(), kTitle);
        // Showing the window also sets the application display name to the same title.
        QCOMPARE(QGuiApplication::applicationDisplayName(), kTitle);
        QCOMPARE(form.minimumSize(), QSize(480, 340));
        QCOMPARE(form.objectName(), QStringLiteral("DSMainForm"));

        QTabWidget *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl"));
        QVERIFY(pages);
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("tsInfo"));
        QCOMPARE(pages->tabText(0), QStringLiteral("Информация"));
        QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("tsLog"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Лог"));
        // The log page is the current tab when the window opens.
        QCOMPARE(pages->currentWidget(), page(form, u"tsLog"_s));

        QCOMPARE(button(form, QStringLiteral("btnProperties"))->text(), QStringLiteral("Свойства..."));
        QCOMPARE(button(form, QStringLiteral("btnHLLogFN"))->text(), QStringLiteral("..."));
        QCOMPARE(button(form, QStringLiteral("btnLLLogFN"))->text(), QStringLiteral("..."));
        QCOMPARE(button(form, QStringLiteral("btnSaveLogSettings"))->text(), QStringLiteral("Сохранить"));
        QCOMPARE(button(form, QStringLiteral("cbEnableLog"))->text(), QStringLiteral("Вести лог"));
        QVERIFY(page(form, u"tsInfo"_s)->isAncestorOf(edit(form, u"eFN"_s)));
        QVERIFY(page(form, u"tsInfo"_s)->isAncestorOf(button(form, u"btnProperties"_s)));
        QVERIFY(page(form, u"tsLog"_s)->isAncestorOf(button(form, u"btnSaveLogSettings"_s)));
        QVERIFY(page(form, u"tsLog"_s)->isAncestorOf(notFoundLabel(form)));
        QVERIFY(form.findChild<QLineEdit *>(QStringLiteral("eFN"))->isReadOnly());
        // The read-only driver-file field is painted with the window background rather than the
        // edit background.
        QCOMPARE(edit(form, u"eFN"_s)->palette().color(QPalette::Base),
                 edit(form, u"eFN"_s)->palette().color(QPalette::Window));
        for (const QString &name : {QStringLiteral("eHLLogFN"), QStringLiteral("eLLLogFN"),
                                    QStringLiteral("eFileSize"), QStringLiteral("eFileSizeDelta")}) {
            QVERIFY2(form.findChild<QLineEdit *>(name), qPrintable(name));
        }
        QCOMPARE(notFoundLabel(form)->text(),
                 QStringLiteral("Информация о настройках не найдена в системном реестре"));

        // Captions of the fields, each the buddy of its field.
        const QList<QPair<QString, QWidget *>> labels = {
            {QStringLiteral("Файл драйвера"), edit(form, u"eFN"_s)},
            {QStringLiteral("Лог высокого уровня"), edit(form, u"eHLLogFN"_s)},
            {QStringLiteral("Лог низкого уровня"), edit(form, u"eLLLogFN"_s)},
            {QStringLiteral("Размер файла (байт)"), edit(form, u"eFileSize"_s)},
            {QStringLiteral("Размер отсечения (байт)"), edit(form, u"eFileSizeDelta"_s)},
        };
        // Every label with the caption must have the field as its buddy. found fails the caption
        // that no label shows.
        for (const auto &[text, buddy] : labels) {
            bool found = false;
            for (const QLabel *label : form.findChildren<QLabel *>()) {
                if (label->text() == text) {
                    QCOMPARE(label->buddy(), buddy);
                    found = true;
                }
            }
            QVERIFY2(found, qPrintable(text));
        }
        // The labels keep their names: lbl and the name of their field without its prefix.
        for (const QString &name : {u"FN"_s, u"HLLogFN"_s, u"LLLogFN"_s, u"FileSize"_s, u"FileSizeDelta"_s}) {
            const QLabel *label = form.findChild<QLabel *>(u"lbl"_s + name);
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->buddy(), edit(form, u"e"_s + name));
        }

        // The filter is kept in pipe-separated pairs of caption and pattern.
        QCOMPARE(form.OpenDialog.defaultSuffix, QStringLiteral("log"));
        QCOMPARE(form.OpenDialog.filter, QStringLiteral("Файлы лога (*.log)|*.log|Все файлы (*.*)|*.*"));
        // qtFilter keeps only the captions and joins them with ";;". So "Файлы лога
        // (*.log)|*.log|Все файлы (*.*)|*.*" becomes "Файлы лога (*.log);;Все файлы (*.*)".
        QCOMPARE(Prompts::qtFilter(form.OpenDialog.filter),
                 QStringLiteral("Файлы лога (*.log);;Все файлы (*.*)"));
    }

    void accessibleNames()
    {
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        form.show();
        // Every control must carry an accessible name. The returned list names the controls that
        // lack one, so an empty list passes.
        QCOMPARE(unnamedControls(&form), QStringList());
        // The "..." buttons are announced by the dialog each opens.
        QCOMPARE(accessibleName(button(form, u"btnHLLogFN"_s)), u"Лог файл высокого уровня"_s);
        QCOMPARE(accessibleName(button(form, u"btnLLLogFN"_s)), u"Лог файл низкого уровня"_s);
        QCOMPARE(accessibleName(edit(form, u"eFN"_s)), u"Файл драйвера"_s);
        form.close();
    }

    void anchoring()
    {
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Gives the distances from the control's right and bottom edges to the window's.
        // QRect::right() is left+width-1, so the numbers are one more than the visible gap, but
        // they stay equal across resizes only if the control is anchored there.
        auto offsets = [&](QWidget *w) {
            const QRect r(w->mapTo(&form, QPoint()), w->size());
            return QPair<int, int>(form.width() - r.right(), form.height() - r.bottom());
        };
        const auto save = offsets(button(form, u"btnSaveLogSettings"_s));
        const auto hl = offsets(button(form, u"btnHLLogFN"_s));
        const int hlTop = button(form, u"btnHLLogFN"_s)->mapTo(&form, QPoint()).y();
        const int editWidth = edit(form, u"eHLLogFN"_s)->width();
        // Grows the window by 200 by 150. An anchored control keeps its offsets, and the log-file
        // edit gains the full 200 of width.
        form.resize(form.width() + 200, form.height() + 150);
        QApplication::processEvents();
        QCOMPARE(offsets(button(form, u"btnSaveLogSettings"_s)), save);             // bottom-right
        QCOMPARE(offsets(button(form, u"btnHLLogFN"_s)).first, hl.first);           // right
        QCOMPARE(button(form, u"btnHLLogFN"_s)->mapTo(&form, QPoint()).y(), hlTop); // top
        QCOMPARE(edit(form, u"eHLLogFN"_s)->width(), editWidth + 200);              // stretches
        // Switches to the info page so that the properties button is laid out before it is
        // measured.
        pageControl(form)->setCurrentWidget(page(form, u"tsInfo"_s));
        const auto props = offsets(button(form, u"btnProperties"_s));
        form.resize(form.width() - 100, form.height() - 50);
        QApplication::processEvents();
        QCOMPARE(offsets(button(form, u"btnProperties"_s)), props);
        // Asking for less than the minimum size leaves the window at 480 by 340.
        form.resize(100, 100);
        QCOMPARE(form.size(), QSize(480, 340));
        form.close();
    }

    void creation_data()
    {
        // An empty file column means no current-user file is written, as opposed to an empty file.
        QTest::addColumn<QByteArray>("file"); // HKEY_CURRENT_USER.reg; empty: no file
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("hl");
        QTest::addColumn<QString>("ll");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("delta");
        QTest::addColumn<bool>("notFound");

        const QString hlFallback = stateFile(QStringLiteral("hl_tarvik.log"));
        const QString llFallback = stateFile(QStringLiteral("ll_tarvik.log"));
        const QString d20 = QStringLiteral("20000000");
        const QString d1 = QStringLiteral("1000000");
        const QString none;

        // With no file, the not-found label shows and the sizes fall back to 20000000 and 1000000.
        QTest::newRow("no file") << QByteArray() << false << none << none << d20 << d1 << true;
        // A parent key without the settings key counts as not found.
        QTest::newRow("other key only") << kRegistryHeader + "[HKEY_CURRENT_USER\\Software\\QRM]\n"
                                        << false << none << none << d20 << d1 << true;
        // An empty settings key hides the label but leaves every field at its default.
        QTest::newRow("empty key") << kRegistryHeader + kSection << false << none << none << d20 << d1
                                   << false;
        // The dword values are shown in decimal: 00000400 reads as 1024 and 00000080 as 128.
        // Escaped backslashes in a string value come out single.
        QTest::newRow("all values")
            << kRegistryHeader + kSection +
                   "\"EnableLog\"=dword:00000001\n\"HL_LogFileName\"=\"/var/log/hl.log\"\n"
                   "\"LL_LogFileName\"=\"D:\\\\logs\\\\ll.log\"\n\"LogFileSize\"=dword:00000400\n"
                   "\"LogFileSizeDelta\"=dword:00000080\n"
            << true << QStringLiteral("/var/log/hl.log") << QStringLiteral("D:\\logs\\ll.log")
            << QStringLiteral("1024") << QStringLiteral("128") << false;
        // Any non-zero DWORD checks the box, not only 1.
        QTest::newRow("EnableLog non-zero") << kRegistryHeader + kSection + "\"EnableLog\"=dword:00000005\n"
                                            << true << none << none << d20 << d1 << false;
        QTest::newRow("EnableLog zero") << kRegistryHeader + kSection + "\"EnableLog\"=dword:00000000\n"
                                        << false << none << none << d20 << d1 << false;
        // A string "1" is not a DWORD, so the box stays clear.
        QTest::newRow("EnableLog as string") << kRegistryHeader + kSection + "\"EnableLog\"=\"1\"\n"
                                             << false << none << none << d20 << d1 << false;
        // Names stored as DWORDs fall back to hl_tarvik.log and ll_tarvik.log in the state folder.
        QTest::newRow("names as DWORD")
            << kRegistryHeader + kSection +
                   "\"HL_LogFileName\"=dword:00000001\n\"LL_LogFileName\"=dword:00000002\n"
            << false << hlFallback << llFallback << d20 << d1 << false;
        // A zero-length string of either kind gives an empty field, not the fallback.
        QTest::newRow("names zero-length")
            << kRegistryHeader + kSection + "\"HL_LogFileName\"=\"\"\n\"LL_LogFileName\"=hex(2):00,00\n"
            << false << none << none << d20 << d1 << false;
        // An expandable string is shown as stored, without expanding its variable, and surrounding
        // spaces of a plain string are kept.
        QTest::newRow("names expandable")
            << kRegistryHeader + kSection +
                   "\"HL_LogFileName\"=hex(2):25,00,54,00,4d,00,50,00,25,00,5c,00,68,00,00,00\n"
                   "\"LL_LogFileName\"=\" spaced \"\n"
            << false << QStringLiteral("%TMP%\\h") << QStringLiteral(" spaced ") << d20 << d1 << false;
        // Sizes stored as strings are ignored, and the defaults show.
        QTest::newRow("sizes as strings")
            << kRegistryHeader + kSection + "\"LogFileSize\"=\"5000\"\n\"LogFileSizeDelta\"=\"100\"\n"
            << false << none << none << d20 << d1 << false;
        // DWORDs are shown as signed 32-bit numbers: ffffffff reads as -1, and 7fffffff as
        // 2147483647.
        QTest::newRow("sizes signed")
            << kRegistryHeader + kSection +
                   "\"LogFileSize\"=dword:ffffffff\n\"LogFileSizeDelta\"=dword:7fffffff\n"
            << false << none << none << QStringLiteral("-1") << QStringLiteral("2147483647") << false;
        // Key and value names are matched without regard to case. The delta, not given here, keeps
        // its default.
        QTest::newRow("names in other case")
            << kRegistryHeader + "[HKEY_CURRENT_USER\\software\\qrm\\fp tarvik driver\\SETTINGS]\n"
                                 "\"enablelog\"=dword:00000001\n\"logfilesize\"=dword:00000010\n"
            << true << none << none << QStringLiteral("16") << d1 << false;
    }

    void creation()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, checked);
        QFETCH(QString, hl);
        QFETCH(QString, ll);
        QFETCH(QString, size);
        QFETCH(QString, delta);
        QFETCH(bool, notFound);

        registerDriver(QStringLiteral("/opt/tarvik/libtarvik.so"));
        // The class key is registered in every row, so no prompt is expected from it.
        if (!file.isEmpty()) {
            writeFile(Registry::filePath(Registry::CurrentUser), file);
        }
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        QCOMPARE(prompts.asked.size(), 0);
        QCOMPARE(edit(form, u"eFN"_s)->text(), QStringLiteral("/opt/tarvik/libtarvik.so"));
        QCOMPARE(enableLog(form)->isChecked(), checked);
        QCOMPARE(edit(form, u"eHLLogFN"_s)->text(), hl);
        QCOMPARE(edit(form, u"eLLLogFN"_s)->text(), ll);
        QCOMPARE(edit(form, u"eFileSize"_s)->text(), size);
        QCOMPARE(edit(form, u"eFileSizeDelta"_s)->text(), delta);
        // Visibility is judged relative to the form, so it does not depend on the window having
        // been mapped on screen.
        QCOMPARE(notFoundLabel(form)->isVisibleTo(&form), notFound);
        // Reading changes nothing.
        if (!file.isEmpty()) {
            // Reading leaves the file byte for byte as written.
            QCOMPARE(readAll(Registry::filePath(Registry::CurrentUser)), file);
        }
    }

    void classRegistration_data()
    {
        QTest::addColumn<QByteArray>("file"); // HKEY_CLASSES_ROOT.reg; empty: no file
        QTest::addColumn<QString>("eFN");
        QTest::addColumn<QString>("error");

        const QByteArray section =
            "[HKEY_CLASSES_ROOT\\CLSID\\{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}\\InprocServer32]\n";
        // A module path containing a space is shown whole.
        QTest::newRow("registered") << kRegistryHeader + section + "@=\"/usr/lib/tarvik/libtarvik sim.so\"\n"
                                    << QStringLiteral("/usr/lib/tarvik/libtarvik sim.so") << QString();
        // An expandable default value is shown without expanding the variable.
        QTest::newRow("expandable path") << kRegistryHeader + section + "@=hex(2):25,00,41,00,25,00,00,00\n"
                                         << QStringLiteral("%A%") << QString();
        // Every failing row shows kFileInfoNotFound in the driver-file field and raises one error
        // box containing the error column.
        QTest::newRow("no file") << QByteArray() << kFileInfoNotFound << kNotRegistered;
        QTest::newRow("other class only")
            << kRegistryHeader +
                   "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000000}\\InprocServer32]\n"
                   "@=\"/x.so\"\n"
            << kFileInfoNotFound << kNotRegistered;
        // A key with only named values has no default value, which counts as not registered.
        QTest::newRow("key without default value")
            << kRegistryHeader + section + "\"ThreadingModel\"=\"Both\"\n"
            << kFileInfoNotFound << kNotRegistered;
        // A default value of the wrong type counts as not registered.
        QTest::newRow("default value a DWORD") << kRegistryHeader + section + "@=dword:00000001\n"
                                               << kFileInfoNotFound << kNotRegistered;
        // An unterminated string damages the file. The error then names the file instead of saying
        // the driver is not registered.
        QTest::newRow("damaged file") << kRegistryHeader + section + "@=\"/x.so\n"
                                      << kFileInfoNotFound << QStringLiteral("HKEY_CLASSES_ROOT.reg");
    }

    // The window reads the registry when it is first shown, so that a message about it stands over the
    // window: nothing is read or asked before, and the error box comes with the window on the screen.
    void errorBoxOverTheShownWindow()
    {
        // Records whether the error box was parented to this window and whether the window was
        // visible when the box came up.
        struct Watching : TestPrompts
        {
            QWidget *window = nullptr;
            bool windowShown = false;
            void critical(QWidget *parent, const QString &title, const QString &text) override
            {
                windowShown = parent == window && window->isVisible();
                TestPrompts::critical(parent, title, text);
            }
        } prompts;
        TDSMainForm form;
        prompts.window = &form;
        // Constructing the window asks nothing, since reading the registry waits for the first
        // show.
        QVERIFY(prompts.asked.isEmpty());
        showThenLoad(&form);
        // init removed the registration, so showing raises exactly the not-registered error.
        QCOMPARE(prompts.errors(), QStringList{kNotRegistered});
        QVERIFY(prompts.windowShown);
        form.close();
    }

    void classRegistration()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, eFN);
        QFETCH(QString, error);
        if (!file.isEmpty()) {
            writeFile(Registry::filePath(Registry::ClassesRoot), file);
        }
        // Valid settings with the box checked and a size of 16 (dword 00000010) are written in
        // every row.
        writeFile(Registry::filePath(Registry::CurrentUser),
                  kRegistryHeader + kSection +
                      "\"EnableLog\"=dword:00000001\n\"LogFileSize\"=dword:00000010\n");
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        QCOMPARE(edit(form, u"eFN"_s)->text(), eFN);
        // An empty error column means the module was found and no box may appear.
        if (error.isEmpty()) {
            QCOMPARE(prompts.asked.size(), 0);
        } else {
            QCOMPARE(prompts.asked.size(), 1);
            QCOMPARE(prompts.asked.first().kind, QStringLiteral("critical"));
            QCOMPARE(prompts.asked.first().title, kTitle);
            QVERIFY2(prompts.asked.first().text.contains(error), qPrintable(prompts.asked.first().text));
        }
        // The settings are shown either way, so that saving cannot overwrite them with the defaults.
        QVERIFY(enableLog(form)->isChecked());
        QCOMPARE(edit(form, u"eFileSize"_s)->text(), QStringLiteral("16"));
        QVERIFY(!notFoundLabel(form)->isVisibleTo(&form));
        if (!file.isEmpty()) {
            QCOMPARE(readAll(Registry::filePath(Registry::ClassesRoot)), file);
        }
    }

    void savingCreatesKey()
    {
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        // No settings key exists yet, so the not-found label shows before saving.
        QVERIFY(notFoundLabel(form)->isVisibleTo(&form));
        enableLog(form)->setChecked(true);
        // The surrounding spaces of a file name are saved and shown again unchanged.
        edit(form, u"eHLLogFN"_s)->setText(QStringLiteral(" /var/log/hl tarvik.log "));
        edit(form, u"eLLLogFN"_s)->setText(QStringLiteral("/home/иван/ll.log"));
        // A leading space in a size is accepted, and the size is saved as the DWORD 4096.
        edit(form, u"eFileSize"_s)->setText(QStringLiteral(" 4096"));
        // -5 is stored as the DWORD 0xfffffffb, its 32-bit two's complement, and read back as -5.
        edit(form, u"eFileSizeDelta"_s)->setText(QStringLiteral("-5"));
        auto *saved = form.findChild<QLabel *>(u"lblSaved"_s);
        QVERIFY(!saved->isVisibleTo(&form));
        QTest::mouseClick(button(form, u"btnSaveLogSettings"_s), Qt::LeftButton);
        // The only error is the one raised when the window was shown. Saving itself adds none,
        // even though the driver is not registered.
        QCOMPARE(prompts.errors(), QStringList{kNotRegistered}); // from the creation only
        // The window says so: the settings exist now, and they were saved.
        QVERIFY(!notFoundLabel(form)->isVisibleTo(&form));
        QVERIFY(saved->isVisibleTo(&form));
        QVERIFY(saved->text().startsWith(u"Настройки сохранены в "_s));
        // Any edit since the save hides the saved notice.
        QTest::keyClick(edit(form, u"eFileSize"_s), Qt::Key_5);
        QVERIFY(!saved->isVisibleTo(&form)); // an edit since then
        // The size is put back so that the saved values below still match what the fields hold.
        edit(form, u"eFileSize"_s)->setText(QStringLiteral(" 4096"));

        Registry reg(Registry::CurrentUser);
        // Saving writes exactly the five settings values.
        QCOMPARE(reg.valueNames(kKey).size(), 5);
        QCOMPARE(reg.value(kKey, QStringLiteral("EnableLog")), std::optional(RegistryValue::dwordValue(1)));
        QCOMPARE(reg.value(kKey, QStringLiteral("HL_LogFileName")),
                 std::optional(RegistryValue::string(QStringLiteral(" /var/log/hl tarvik.log "))));
        QCOMPARE(reg.value(kKey, QStringLiteral("LL_LogFileName")),
                 std::optional(RegistryValue::string(QStringLiteral("/home/иван/ll.log"))));
        QCOMPARE(reg.value(kKey, QStringLiteral("LogFileSize")),
                 std::optional(RegistryValue::dwordValue(4096)));
        QCOMPARE(reg.value(kKey, QStringLiteral("LogFileSizeDelta")),
                 std::optional(RegistryValue::dwordValue(0xfffffffbu)));

        // A second window shows what was saved.
        TDSMainForm again;
        again.show(); // the registry is read when the window is first shown
        QVERIFY(!notFoundLabel(again)->isVisibleTo(&again));
        QVERIFY(enableLog(again)->isChecked());
        QCOMPARE(edit(again, u"eHLLogFN"_s)->text(), QStringLiteral(" /var/log/hl tarvik.log "));
        QCOMPARE(edit(again, u"eLLLogFN"_s)->text(), QStringLiteral("/home/иван/ll.log"));
        // The saved size comes back without the leading space that was typed.
        QCOMPARE(edit(again, u"eFileSize"_s)->text(), QStringLiteral("4096"));
        QCOMPARE(edit(again, u"eFileSizeDelta"_s)->text(), QStringLiteral("-5"));
    }

    void savingKeepsOtherValuesAndTypes()
    {
        // The file holds an expandable HL name and an unrelated Model value, to check that saving
        // keeps both.
        writeFile(Registry::filePath(Registry::CurrentUser),
                  kRegistryHeader + kSection +
                      "\"EnableLog\"=dword:00000001\n"
                      "\"HL_LogFileName\"=hex(2):25,00,54,00,4d,00,50,00,25,00,5c,00,68,00,00,00\n"
                      "\"Model\"=dword:00000007\n");
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        enableLog(form)->setChecked(false);
        edit(form, u"eHLLogFN"_s)->setText(QStringLiteral("%TMP%\\hl.log"));
        // Calls the slot directly instead of clicking the button.
        form.btnSaveLogSettingsClick();
        Registry reg(Registry::CurrentUser);
        // Clearing the box saves the DWORD 0, not a deleted value.
        QCOMPARE(reg.value(kKey, QStringLiteral("EnableLog")), std::optional(RegistryValue::dwordValue(0)));
        // Still expanded by the driver.
        QCOMPARE(reg.value(kKey, QStringLiteral("HL_LogFileName")),
                 std::optional(RegistryValue::expandString(QStringLiteral("%TMP%\\hl.log"))));
        // The empty LL field is saved as an empty plain string.
        QCOMPARE(reg.value(kKey, QStringLiteral("LL_LogFileName")),
                 std::optional(RegistryValue::string(QString())));
        // The default sizes shown in the fields are written along with the rest.
        QCOMPARE(reg.value(kKey, QStringLiteral("LogFileSize")),
                 std::optional(RegistryValue::dwordValue(20000000)));
        QCOMPARE(reg.value(kKey, QStringLiteral("LogFileSizeDelta")),
                 std::optional(RegistryValue::dwordValue(1000000)));
        // A value the window does not know is left in the key.
        QCOMPARE(reg.value(kKey, QStringLiteral("Model")), std::optional(RegistryValue::dwordValue(7)));
    }

    void badSizesWriteNothing_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("delta");
        QTest::addColumn<bool>("keyExisted");

        QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("1000000") << true;
        QTest::newRow("abc, no key") << QStringLiteral("abc") << QStringLiteral("1000000") << false;
        QTest::newRow("empty size") << QString() << QStringLiteral("1000000") << true;
        QTest::newRow("bad delta") << QStringLiteral("20000000") << QStringLiteral("1e6") << true;
        // "1,5" uses the Russian decimal comma and is still rejected, since sizes must be whole
        // numbers.
        QTest::newRow("fraction") << QStringLiteral("1,5") << QStringLiteral("1000000") << true;
        // 2147483648 is one past the largest 32-bit signed number.
        QTest::newRow("too big") << QStringLiteral("2147483648") << QStringLiteral("1000000") << true;
        // -2147483649 is one below the smallest 32-bit signed number.
        QTest::newRow("too small") << QStringLiteral("20000000") << QStringLiteral("-2147483649") << true;
        // With no key and a bad size, saving must not create the file at all.
        QTest::newRow("trailing text") << QStringLiteral("12abc") << QStringLiteral("1000000") << false;
    }

    void badSizesWriteNothing()
    {
        QFETCH(QString, size);
        QFETCH(QString, delta);
        QFETCH(bool, keyExisted);
        const QString path = Registry::filePath(Registry::CurrentUser);
        const QByteArray before = kRegistryHeader + kSection + "\"EnableLog\"=dword:00000000\n";
        if (keyExisted) {
            writeFile(path, before);
        }
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        // Drops the prompts raised while showing, so only those from saving are counted.
        prompts.asked.clear();
        enableLog(form)->setChecked(true);
        edit(form, u"eHLLogFN"_s)->setText(QStringLiteral("/tmp/new.log"));
        edit(form, u"eFileSize"_s)->setText(size);
        edit(form, u"eFileSizeDelta"_s)->setText(delta);
        form.btnSaveLogSettingsClick();
        // One invalid-value box and no other error: the valid fields are not saved either.
        QCOMPARE(prompts.errors(), QStringList{kInvalid});
        QCOMPARE(prompts.asked.first().title, kTitle);
        // A refused save leaves an existing file byte for byte unchanged, and creates no file when
        // there was none.
        if (keyExisted) {
            QCOMPARE(readAll(path), before);
        } else {
            QVERIFY(!QFileInfo::exists(path));
        }
    }

    void writeFailureReported()
    {
        // The registry's folder cannot be created: a file stands in its place.
        const QString dir = QFileInfo(Registry::filePath(Registry::CurrentUser)).absolutePath();
        QDir(dir).removeRecursively();
        // A plain file in place of the folder makes every write of the registry file fail.
        writeFile(dir, "not a folder");
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        prompts.asked.clear();
        form.btnSaveLogSettingsClick();
        const QStringList errors = prompts.errors();
        QCOMPARE(errors.size(), 1);
        // The write error starts with the error prefix and names the registry file it could not
        // write.
        QVERIFY2(errors.first().startsWith(QStringLiteral("Ошибка: Не удается записать файл реестра ")),
                 qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(Registry::filePath(Registry::CurrentUser)),
                 qPrintable(errors.first()));
        QCOMPARE(prompts.asked.first().title, kTitle);
        // Removed here so that later tests can create the folder; init removes it too if this line
        // is not reached.
        QFile::remove(dir);
    }

    void damagedSettingsFile()
    {
        const QString path = Registry::filePath(Registry::CurrentUser);
        // The HL name is unquoted, which the reader rejects as a syntax error at the reported
        // line.
        const QByteArray damaged =
            kRegistryHeader + kSection + "\"EnableLog\"=dword:00000001\n\"HL_LogFileName\"=C:\\hl.log\n";
        writeFile(path, damaged);
        registerDriver(QStringLiteral("/opt/tarvik/libtarvik.so"));
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        QStringList errors = prompts.errors();
        // One error box names the file and the line of the fault.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(path) && errors.first().contains(QStringLiteral("строка 5")),
                 qPrintable(errors.first()));
        // After a read error the fields keep their defaults even though the file holds
        // EnableLog=1. The not-found label stays hidden because the error box already explains the
        // problem.
        QVERIFY(!enableLog(form)->isChecked());
        QCOMPARE(edit(form, u"eFileSize"_s)->text(), QStringLiteral("20000000"));
        QVERIFY(!notFoundLabel(form)->isVisibleTo(&form));

        prompts.asked.clear();
        enableLog(form)->setChecked(true);
        // Saving over a file that could not be read is refused, so the damaged file is kept as it
        // was instead of being replaced.
        form.btnSaveLogSettingsClick();
        errors = prompts.errors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Ошибка: ")) && errors.first().contains(path),
                 qPrintable(errors.first()));
        QCOMPARE(readAll(path), damaged);
    }

    void browse_data()
    {
        QTest::addColumn<bool>("high");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("result");

        // The dialog starts in the folder part of the field, up to and including the last
        // separator.
        QTest::newRow("high, unix path")
            << true << QStringLiteral("/var/log/tarvik/hl.log") << QStringLiteral("/var/log/tarvik/")
            << QStringLiteral("/tmp/a.log") << QStringLiteral("/tmp/a.log");
        // The text is trimmed, and a backslash counts as a separator, so the folder is
        // "C:\\logs\\".
        QTest::newRow("low, windows path")
            << false << QStringLiteral(" C:\\logs\\ll.log ") << QStringLiteral("C:\\logs\\")
            << QStringLiteral("/tmp/b.log") << QStringLiteral("/tmp/b.log");
        // A name without any separator gives an empty starting folder.
        QTest::newRow("no folder") << true << QStringLiteral("hl.log") << QString()
                                   << QStringLiteral("/tmp/c.log") << QStringLiteral("/tmp/c.log");
        // A blank field leaves the dialog's previous directory in place.
        QTest::newRow("empty keeps last folder")
            << false << QStringLiteral("   ") << QStringLiteral("/previous/") << QStringLiteral("/tmp/d.log")
            << QStringLiteral("/tmp/d.log");
        // A cancelled dialog returns an empty name, which leaves the field's text as it was.
        QTest::newRow("cancelled") << true << QStringLiteral("/var/log/hl.log") << QStringLiteral("/var/log/")
                                   << QString() << QStringLiteral("/var/log/hl.log");
    }

    void browse()
    {
        QFETCH(bool, high);
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QFETCH(QString, chosen);
        QFETCH(QString, result);
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        prompts.asked.clear();
        // Sets a previous directory that only the blank-field row should still see.
        form.OpenDialog.directory = QStringLiteral("/previous/");
        QLineEdit *field = high ? edit(form, u"eHLLogFN"_s) : edit(form, u"eLLLogFN"_s);
        QLineEdit *other = high ? edit(form, u"eLLLogFN"_s) : edit(form, u"eHLLogFN"_s);
        field->setText(text);
        // Queues the dialog's answer; an empty string stands for the user cancelling.
        prompts.nextFileName(chosen);
        QTest::mouseClick(high ? button(form, u"btnHLLogFN"_s) : button(form, u"btnLLLogFN"_s),
                          Qt::LeftButton);
        QCOMPARE(prompts.asked.size(), 1);
        const TestPrompts::Asked &asked = prompts.asked.first();
        QCOMPARE(asked.kind, QStringLiteral("file"));
        QCOMPARE(asked.title, high ? QStringLiteral("Лог файл высокого уровня")
                                   : QStringLiteral("Лог файл низкого уровня"));
        QCOMPARE(asked.dialog.directory, folder);
        QCOMPARE(asked.dialog.defaultSuffix, QStringLiteral("log"));
        QCOMPARE(asked.dialog.filter, QStringLiteral("Файлы лога (*.log)|*.log|Все файлы (*.*)|*.*"));
        QCOMPARE(field->text(), result);
        // Browsing for one log file leaves the other field untouched.
        QCOMPARE(other->text(), QString());
    }

    void propertiesMissingFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not registered") << QString();
        QTest::newRow("registered, file gone") << QStringLiteral("/nonexistent/libtarvik.so");
    }

    void propertiesMissingFile()
    {
        QFETCH(QString, path);
        if (!path.isEmpty()) {
            registerDriver(path);
        }
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        FakeFileManager fake;
        // The fake file manager is on the bus here, so these checks show that it is not even
        // called when there is no file.
        QDBusConnection service = serviceConnection(&fake);
        QSignalSpy shown(&form, &TDSMainForm::propertiesShown);
        form.btnPropertiesClick();
        QApplication::processEvents();
        // With no file there is no signal, no call to the file manager and no fallback dialog, and
        // the button stays enabled.
        QCOMPARE(shown.size(), 0);
        QVERIFY(button(form, u"btnProperties"_s)->isEnabled());
        QVERIFY(propertyDialogs(&form).isEmpty());
        QVERIFY(fake.shown.isEmpty());
        dropService(service);
    }

    void propertiesOnDesktop()
    {
        if (g_busAddress.isEmpty()) {
            QSKIP("dbus-daemon is not installed");
        }
        QTemporaryDir dir;
        // The name has a space, '#', '%' and Cyrillic letters, so the URL sent must percent-encode
        // them.
        const QString file = dir.filePath(QStringLiteral("драйвер #1 100%.so"));
        writeFile(file, "module");
        registerDriver(file);
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        QCOMPARE(edit(form, u"eFN"_s)->text(), file);
        FakeFileManager fake;
        QDBusConnection service = serviceConnection(&fake);
        QSignalSpy shown(&form, &TDSMainForm::propertiesShown);
        form.btnPropertiesClick();
        // The button is disabled while the desktop call is pending and enabled again once it
        // answers.
        QVERIFY(!button(form, u"btnProperties"_s)->isEnabled()); // until the desktop answers
        QVERIFY(shown.wait());
        // The second signal argument is true when the file manager showed the properties.
        QCOMPARE(shown.first().at(1).toBool(), true);
        QVERIFY(button(form, u"btnProperties"_s)->isEnabled());
        QCOMPARE(fake.shown.size(), 1);
        const QString url = fake.shown.first().value(0);
        // The fully encoded form turns '#' into %23, '%' into %25, a space into %20, and Cyrillic
        // letters into percent-encoded UTF-8. The URL also converts back to the same local path.
        QCOMPARE(url, QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
        QVERIFY2(url.contains(QStringLiteral("%23")) && url.contains(QStringLiteral("%25")) &&
                     url.contains(QStringLiteral("%20")) && !url.contains(QStringLiteral("д")),
                 qPrintable(url));
        QCOMPARE(QUrl(url).toLocalFile(), file);
        // When the desktop shows the properties, no fallback dialog is opened.
        QVERIFY(propertyDialogs(&form).isEmpty());
        dropService(service);
    }

    void propertiesWithoutFileManager_data()
    {
        // The no-bus row uses the module only, since the fallback dialog's file fields are checked
        // with the plain file.
        QTest::addColumn<bool>("bus"); // a session bus without a file manager; otherwise no bus at all
        QTest::addColumn<bool>("module");
        QTest::newRow("bus, plain file") << true << false;
        QTest::newRow("bus, driver module") << true << true;
        QTest::newRow("no bus, driver module") << false << true;
    }

    void propertiesWithoutFileManager()
    {
        QFETCH(bool, bus);
        QFETCH(bool, module);
        if (bus && g_busAddress.isEmpty()) {
            QSKIP("dbus-daemon is not installed");
        }
        QTemporaryDir dir;
        // EXAMPLE_MODULE is set by the build. It is a real driver module whose contract version
        // reads as 1.
        QString file = QStringLiteral(EXAMPLE_MODULE);
        if (!module) {
            file = dir.filePath(QStringLiteral("notes.txt"));
            writeFile(file, "twelve bytes");
            // The mode 644 is set explicitly so the permissions field can be compared exactly.
            QFile::setPermissions(file,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        registerDriver(file);
        TestPrompts prompts;
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        if (!bus) {
            // A connection under a name that was never connected is not connected, which stands
            // for having no session bus.
            form.setBus(QDBusConnection(QStringLiteral("no such bus")));
        } else {
            QVERIFY(QDBusConnection::sessionBus().isConnected());
            QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.FileManager1")));
        }
        QSignalSpy shown(&form, &TDSMainForm::propertiesShown);
        form.btnPropertiesClick();
        // The signal may already have come during the click, as it does with no bus, or may come
        // later after the bus call fails.
        if (shown.isEmpty()) {
            QVERIFY(shown.wait());
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().at(0).toString(), file);
        // false means the file manager did not show the file, so the window opened its own dialog.
        QCOMPARE(shown.first().at(1).toBool(), false);

        const QList<FilePropertiesDialog *> dialogs = propertyDialogs(&form);
        QCOMPARE(dialogs.size(), 1);
        FilePropertiesDialog *dialog = dialogs.first();
        QVERIFY(dialog->isVisible());
        const QFileInfo info(file);
        QCOMPARE(dialog->field(QStringLiteral("path")), info.absoluteFilePath());
        // The size is formatted with the current locale's group separators, followed by " байт".
        QCOMPARE(dialog->field(QStringLiteral("size")),
                 QLocale().toString(info.size()) + QStringLiteral(" байт"));
        QCOMPARE(dialog->field(QStringLiteral("modified")),
                 info.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        // The owner field starts with the owner's name and may carry more after it.
        QVERIFY(dialog->field(QStringLiteral("owner")).startsWith(info.owner()));
        if (module) {
            QCOMPARE(dialog->field(QStringLiteral("contract")), QStringLiteral("1"));
        } else {
            // "twelve bytes" is 12 bytes long, too short for the locale to add a separator.
            QCOMPARE(dialog->field(QStringLiteral("size")), QStringLiteral("12 байт"));
            QCOMPARE(dialog->field(QStringLiteral("permissions")), QStringLiteral("rw-r--r-- (644)"));
            QCOMPARE(dialog->field(QStringLiteral("contract")), QString());
        }
        QVERIFY(dialog->windowTitle().endsWith(info.fileName()));
        dialog->close();
    }

    void notADriverModule()
    {
        // A real module reports its contract version. A missing file or a file that is not ELF
        // gives no value rather than an error.
        QCOMPARE(FilePropertiesDialog::contractVersion(QStringLiteral(EXAMPLE_MODULE)),
                 std::optional<qint32>(1));
        QVERIFY(!FilePropertiesDialog::contractVersion(QStringLiteral("/nonexistent.so")).has_value());
        QTemporaryDir dir;
        const QString fake = dir.filePath(QStringLiteral("libfake.so"));
        writeFile(fake, "not an ELF file");
        QVERIFY(!FilePropertiesDialog::contractVersion(fake).has_value());
    }

private:
    // Opens a second connection to the private bus under the name "file manager", exports the
    // fake's slots at the file manager's object path and claims its service name. With no bus it
    // returns a connection that is not connected, so dropService does nothing.
    QDBusConnection serviceConnection(FakeFileManager *fake)
    {
        if (g_busAddress.isEmpty()) {
            return QDBusConnection(QStringLiteral("no such bus"));
        }
        QDBusConnection c = QDBusConnection::connectToBus(g_busAddress, QStringLiteral("file manager"));
        c.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), fake,
                         QDBusConnection::ExportAllSlots);
        c.registerService(QStringLiteral("org.freedesktop.FileManager1"));
        return c;
    }

    // Releases the name and the object before disconnecting by the connection's name, so a later
    // test can claim them again.
    void dropService(QDBusConnection &c)
    {
        if (!c.isConnected()) {
            return;
        }
        c.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        c.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file manager"));
    }
};

int main(int argc, char *argv[])
{
    // A private session bus, set up before anything asks for the session bus.
    QProcess daemon;
    QTemporaryDir busDir;
    // When dbus-daemon is not on the path, g_busAddress stays empty and the bus tests are skipped.
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (!exe.isEmpty()) {
        const QString config = busDir.filePath(QStringLiteral("bus.conf"));
        QFile conf(config);
        if (conf.open(QIODevice::WriteOnly)) {
            // The config makes a session bus that listens on a socket in the temporary folder,
            // authenticates with EXTERNAL and allows every send and every name.
            conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=" +
                       busDir.path().toUtf8() +
                       "</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            conf.close();
        }
        // --nofork keeps the daemon a child process that can be terminated at the end, and
        // --print-address writes the bus address on its standard output.
        daemon.start(exe, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address")});
        // Waits up to 10 seconds for the address line. If it never comes, the address stays empty
        // and the environment is left alone.
        if (daemon.waitForStarted() && daemon.waitForReadyRead(10000)) {
            g_busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
            // Set before QApplication exists, so the first use of the session bus connects to this
            // daemon.
            qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.toUtf8());
        }
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        tst_DSMain test;
        result = QTest::qExec(&test, argc, argv);
    }
    // Gives the daemon up to 5 seconds to exit after it is terminated.
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    return result;
}

#include "tst_dsmain.moc"
