/*
 * Tests the main window's document opening command against a recording driver. Each test builds a
 * MainForm through makeForm with a chosen registrar major version and filled document data, then
 * picks a document kind and fills the fields. It clicks CmdOpenDoc through the fixture and checks
 * the driver calls, progress texts, status line and the window that opened. init gives every test
 * a fresh fixture, driver handle and ModalCloser. cleanup drops the closer and then fails the test
 * if any window is still open. The data-driven cases pair each version and kind with the exact
 * call journal expected.
 */
#include "FormTextDoc.h"
#include "MainForm.h"
#include "ModalCloser.h"
#include "ModalHelper.h"
#include "WindowFixture.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Finds the radio button named Option1_<kind>. The same number is that button's id in the Option1
// group, which is why checkedKind's result can be compared with a kind directly.
QRadioButton *documentKind(QWidget *form, int kind)
{
    return control<QRadioButton>(form, u"Option1_%1"_s.arg(kind));
}
int checkedKind(QWidget *form)
{
    // QButtonGroup::checkedId gives -1 when no button in the group is checked.
    return control<QButtonGroup>(form, u"Option1"_s)->checkedId();
}

} // namespace

// "Открытие документа" on the main window.
class tst_OpenDocument : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    // Shares ownership of the fixture's driver. Tests script results and failures on it and read
    // its call journal.
    std::shared_ptr<RecordingDriver> driver; // the fixture's
    std::unique_ptr<ModalCloser> closer;     // document windows opened by a test are closed at once

    // A main window with a shift open on a registrar of the given major version, the document data
    // store filled as the extra document data window would leave it.
    MainForm *makeForm(int major)
    {
        // The version is set before the window is built, so the window's load reads it.
        // opening_data's first expected call shows the version being read again when a document is
        // opened.
        f->setVersion(major, 0);
        // Scripted before construction as well, so the load sees this answer.
        driver->setResultFor(u"GetDeviceInfo"_s, 4, 1);
        // The window deletes itself on close. That is why every test ends with form->close() and
        // holds the window in a QPointer, which becomes null once the deletion runs.
        auto *form = new MainForm(driver, false);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        // The fields are written straight into the window's context after the load. In
        // opening_data, SetExtraDocData gets the three numbers and text 80, and SetExtraDocData2
        // gets texts 42, 81, 82 and 80. m_sDesc42 and m_sExtraStrings appear in no expected call.
        DocumentDataStore &data = form->context().documentData;
        data.m_lValDesc42 = 4200;
        data.m_lValDesc81 = -81;
        data.m_lValDesc82 = 82;
        data.m_sValDesc42 = u"текст 42"_s;
        data.m_sValDesc80 = u"текст 80"_s;
        data.m_sValDesc81 = u"текст 81"_s;
        data.m_sValDesc82 = u"текст 82"_s;
        data.m_sDesc42 = u"не отправляется"_s;
        data.m_sExtraStrings = u"не отправляется"_s;
        // Dropping the load's calls makes each test's journal begin with the opening command.
        driver->clearCalls();
        return form;
    }

private slots:
    void initTestCase()
    {
        // Under Russian regional rules the comma is the decimal separator. The department cases
        // rely on this: "2,5" is accepted and "1.5" is refused.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        // A fresh fixture and driver for each test, so scripted results never carry over into the
        // next test.
        f = std::make_unique<WindowFixture>();
        driver = f->driver;
        // A new closer for each test. Its opened list holds the names of the document windows it
        // closed.
        closer = std::make_unique<ModalCloser>();
    }

    void cleanup()
    {
        // The closer goes first. Then any visible window left behind fails the test through
        // closeLeftWindows' count.
        closer.reset();
        QVERIFY2(closeLeftWindows() == 0, "a window was left open");
    }

    void defaults()
    {
        // Version 5 with no field touched checks the window's initial customer, clerk, section and
        // kind.
        QPointer<MainForm> form = makeForm(5);
        QCOMPARE(WindowFixture::text(form, u"TXTCustomerID"_s), u"1"_s);
        QCOMPARE(WindowFixture::text(form, u"TxtClerkID"_s), u"Кассир2"_s);
        QCOMPARE(WindowFixture::text(form, u"TxtSection"_s), u"1"_s);
        QVERIFY(documentKind(form, 1)->isChecked());
        // With the defaults, the opening sends kind 1, section 1, customer "1" and clerk
        // "Кассир2", and kind 1 opens FormSale.
        const CommandOutcome out = f->click(form, u"CmdOpenDoc"_s);
        QCOMPARE(out.calls.filter(u"StartDocument"_s),
                 QStringList{u"StartDocument(1:int, 1:short, 1:QString, Кассир2:QString)"_s});
        QCOMPARE(closer->opened, QStringList{u"FormSale"_s});
        // The section field's value is also kept in m_nSection as a 16-bit number.
        QCOMPARE(form->m_nSection, qint16(1));
        form->close();
    }

    void opening_data()
    {
        // Each row gives the version the registrar reports, the kind to pick, the expected start
        // of the call journal and the progress text shown while each of those calls ran.
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("shown"); // the status line while each call runs

        // The version is read at every opening. Across the rows, its answer decides which extra
        // data call, if any, comes next.
        const QString version = u"GetDeviceInfo(201:short)"_s;
        const QString extra3 = u"SetExtraDocData(4200:int, -81:int, 82:int, текст 80:QString)"_s;
        const QString extra4 = u"SetExtraDocData2(текст 42:QString, текст 81:QString, текст 82:QString, "
                               u"текст 80:QString)"_s;
        const QString comment = u"GetErrorComment(0:int)"_s;
        // Customer "Заказ 7", section 12 and clerk "Иванов" match what opening() types into the
        // fields.
        auto start = [](int kind) {
            return u"StartDocument(%1:int, 12:short, Заказ 7:QString, Иванов:QString)"_s.arg(kind);
        };
        const QString extraText = u"Дополнительные данные документа..."_s;
        const QString openText = u"Открытие документа..."_s;

        // Versions 1 and 2 skip the extra data: StartDocument and its GetErrorComment follow the
        // version read directly. The progress text is empty only while the version is being read.
        QTest::newRow("version 2: no extra data, sale") << 2 << 1 << QStringList{version, start(1), comment}
                                                        << QStringList{QString(), openText, openText};
        QTest::newRow("version 1: no extra data, purchase")
            << 1 << 8 << QStringList{version, start(8), comment}
            << QStringList{QString(), openText, openText};
        // Version 3 sends the three numbers and text 80 through SetExtraDocData. Each extra data
        // call gets its own GetErrorComment before StartDocument.
        QTest::newRow("version 3: three numbers and a text, annulment")
            << 3 << 2 << QStringList{version, extra3, comment, start(2), comment}
            << QStringList{QString(), extraText, extraText, openText, openText};
        QTest::newRow("version 3: text document")
            << 3 << 3 << QStringList{version, extra3, comment, start(3), comment}
            << QStringList{QString(), extraText, extraText, openText, openText};
        // Versions 4, 5 and 7 all send the four texts through SetExtraDocData2, shown with the
        // extra data text rather than the opening text.
        QTest::newRow("version 4: four texts, cash-in")
            << 4 << 4 << QStringList{version, extra4, comment, start(4), comment}
            << QStringList{QString(), extraText, extraText, openText, openText};
        QTest::newRow("version 4: cash-out")
            << 4 << 5 << QStringList{version, extra4, comment, start(5), comment}
            << QStringList{QString(), extraText, extraText, openText, openText};
        QTest::newRow("version 5: return payment")
            << 5 << 6 << QStringList{version, extra4, comment, start(6), comment}
            << QStringList{QString(), extraText, extraText, openText, openText};
        QTest::newRow("version 4: text document without a number")
            << 4 << 7 << QStringList{version, extra4, comment, start(7), comment}
            << QStringList{QString(), extraText, extraText, openText, openText};
        QTest::newRow("version 7: purchase return")
            << 7 << 9 << QStringList{version, extra4, comment, start(9), comment}
            << QStringList{QString(), extraText, extraText, openText, openText};
    }
    void opening()
    {
        QFETCH(int, major);
        QFETCH(int, kind);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, shown);
        QPointer<MainForm> form = makeForm(major);
        WindowFixture::type(form, u"TXTCustomerID"_s, u"Заказ 7"_s);
        WindowFixture::type(form, u"TxtClerkID"_s, u"Иванов"_s);
        WindowFixture::type(form, u"TxtSection"_s, u"12"_s);
        // The chosen kind must be enabled at this version. kind7NeedsVersion4 covers a disabled
        // one.
        QVERIFY(documentKind(form, kind)->isEnabled());
        documentKind(form, kind)->click();
        QCOMPARE(checkedKind(form), kind);
        const CommandOutcome out = f->click(form, u"CmdOpenDoc"_s);

        // Each kind opens its window (whose own calls follow); when it closes, the main window asks
        // whether a document is still open.
        static const QStringList windows{u"FormSale"_s,    u"FormVoidItem"_s, u"FormTextDoc"_s,
                                         u"FormPay"_s,     u"FormPay"_s,      u"FormPay"_s,
                                         u"FormTextDoc"_s, u"FormPurchase"_s, u"FormVoidPurchase"_s};
        QCOMPARE(closer->opened, QStringList{windows.at(kind - 1)});
        // Only the start of the journal is compared, because the opened window's own calls come
        // after it.
        QCOMPARE(out.calls.mid(0, calls.size()), calls);
        // Whichever window was opened, the journal ends with GetDeviceInfo with argument 102.
        QCOMPARE(out.calls.last(), u"GetDeviceInfo(102:short)"_s);
        QCOMPARE(out.progress.mid(0, shown.size()), shown);
        // No result was scripted, so every code is 0 (GetErrorComment(0:int) in the rows), and the
        // status shows it.
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        QCOMPARE(form->m_nSection, qint16(12));
        // The main window is not refreshed afterwards.
        QVERIFY(out.calls.filter(u"GetTextDeviceInfo"_s).isEmpty());
        // Only the main window is visible: the closer shut the document window and no other window
        // appeared.
        QCOMPARE(visibleTopLevels(), QWidgetList{form.data()});
        form->close();
    }

    // What the opener sets before the window is shown: the payment window's title, the text document's kind.
    void windowSettings_data()
    {
        // Each row gives a kind, the title its window must get and, for FormTextDoc, the document
        // type it receives.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("documentType"); // FormTextDoc's m_DocumentType, -1 for other windows
        QTest::newRow("cash-in") << 4 << u"Внесение"_s << -1;
        QTest::newRow("cash-out") << 5 << u"Выплата"_s << -1;
        QTest::newRow("return payment") << 6 << u"Возврат"_s << -1;
        // The text document window gets the kind number itself as m_DocumentType: 3 for kind 3 and
        // 7 for kind 7.
        QTest::newRow("text document") << 3 << u"Текстовый чек"_s << 3;
        QTest::newRow("without a number") << 7 << u"Текстовый чек"_s << 7;
    }
    void windowSettings()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(int, documentType);
        closer.reset(); // this test answers the window itself
        QPointer<MainForm> form = makeForm(5);
        documentKind(form, kind)->click();
        QString seenTitle;
        // Stays -1 unless the modal window is a FormTextDoc, matching the data's -1 for the other
        // windows.
        int seenType = -1;
        Qt::WindowModality modality = Qt::NonModal;
        // The callback gets the modal window that the click opens. It records the window's title,
        // modality and type, then closes it.
        whenModal([&](QWidget *w) {
            seenTitle = w->windowTitle();
            modality = w->windowModality();
            if (auto *text = qobject_cast<FormTextDoc *>(w))
                seenType = text->m_DocumentType;
            w->close();
        });
        f->click(form, u"CmdOpenDoc"_s);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenType, documentType);
        // Modal to the main window only, so the call journal stays usable.
        QCOMPARE(modality, Qt::WindowModal);
        form->close();
    }

    void versionIsReadAtEachOpening()
    {
        // The registrar's version is read again when the document is opened, not taken from the load.
        QPointer<MainForm> form = makeForm(4);
        // Rescripted after the load: the version query (first argument 201) now answers 3. The
        // opening therefore sends the version 3 call SetExtraDocData, not the SetExtraDocData2
        // that version 4 gets.
        driver->setResultFor(u"GetDeviceInfo"_s, 201, 3);
        // Call index 1 comes right after the version read. section() cuts the text at the first
        // '(' and keeps only the operation name.
        QCOMPARE(f->click(form, u"CmdOpenDoc"_s).calls.value(1).section(u'(', 0, 0), u"SetExtraDocData"_s);
        QCOMPARE(form->context().version.m_MajorVersion, 4); // the load's reading stays
        form->close();
    }

    void extraDataFailureDoesNotStop_data()
    {
        QTest::addColumn<bool>("dispatchFailure"); // the call fails instead of returning a code
        QTest::newRow("result code") << false;
        QTest::newRow("call fails") << true;
    }
    // Two ways the extra data step can go wrong: a nonzero code (9) or a failing call. In both
    // cases the opening carries on.
    void extraDataFailureDoesNotStop()
    {
        QFETCH(bool, dispatchFailure);
        QPointer<MainForm> form = makeForm(4);
        if (dispatchFailure)
            driver->setFailure(u"SetExtraDocData2"_s, u"нет такой операции"_s);
        else
            driver->setResult(u"SetExtraDocData2"_s, 9);
        documentKind(form, 5)->click(); // a kind whose window makes no calls of its own
        const CommandOutcome out = f->click(form, u"CmdOpenDoc"_s);
        // When the call fails, no GetErrorComment follows SetExtraDocData2. When it returns code
        // 9, GetErrorComment(9:int) is at index 2.
        QStringList expected{u"GetDeviceInfo"_s, u"SetExtraDocData2"_s};
        if (!dispatchFailure)
            expected << u"GetErrorComment"_s;
        // StartDocument still runs, followed by its GetErrorComment and the closing GetDeviceInfo.
        expected << u"StartDocument"_s << u"GetErrorComment"_s << u"GetDeviceInfo"_s;
        QCOMPARE(driver->operations(), expected);
        if (!dispatchFailure)
            QCOMPARE(driver->described().at(2), u"GetErrorComment(9:int)"_s);
        // The extra data's outcome was shown, then replaced by the opening.
        QCOMPARE(out.progress.at(out.progress.size() - 2), u"Открытие документа..."_s);
        // The final status carries StartDocument's code 0, not the earlier 9 or the failure.
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        form->close();
    }

    void startDocumentRefused()
    {
        QPointer<MainForm> form = makeForm(5);
        // StartDocument answers 7: the refusal is described and shown, and the window's state
        // stays as it was.
        driver->setResult(u"StartDocument"_s, 7);
        documentKind(form, 5)->click();
        // The session flag is read before the click, to show that the refusal leaves it unchanged.
        const bool wasOpen = form->bSessionOpen;
        const CommandOutcome out = f->click(form, u"CmdOpenDoc"_s);
        // No document window opens and no closing query follows, so the journal ends with the
        // refusal's description.
        QCOMPARE(driver->operations().last(2), (QStringList{u"StartDocument"_s, u"GetErrorComment"_s}));
        QCOMPARE(driver->described().last(), u"GetErrorComment(7:int)"_s);
        QCOMPARE(out.status, u"Статус: Код 7"_s);
        QCOMPARE(form->bSessionOpen, wasOpen);
        // The form stays ready for another try: the button is still enabled and kind 5 is still
        // checked.
        QVERIFY(WindowFixture::isEnabled(form, u"CmdOpenDoc"_s));
        QCOMPARE(checkedKind(form), 5);
        QCOMPARE(visibleTopLevels(), QWidgetList{form.data()});
        form->close();
    }

    void startDocumentFails()
    {
        QPointer<MainForm> form = makeForm(5);
        // A failing call puts its message after "Ошибка: " in the status line and opens no window.
        driver->setFailure(u"StartDocument"_s, u"неверные аргументы"_s);
        QCOMPARE(f->click(form, u"CmdOpenDoc"_s).status, u"Ошибка: неверные аргументы"_s);
        QCOMPARE(visibleTopLevels(), QWidgetList{form.data()});
        form->close();
    }

    void department_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("call"); // the StartDocument call; empty: refused with no call
        QTest::addColumn<int>("section");  // m_nSection afterwards
        // Every refused entry leaves m_nSection at the 5 set beforehand and makes no driver call.
        QTest::newRow("letters") << u"отдел"_s << QString() << 5;
        QTest::newRow("empty") << QString() << QString() << 5;
        QTest::newRow("trailing letters") << u"3a"_s << QString() << 5;
        // 32768 and -32769 lie just outside the 16-bit range -32768..32767 named in the error
        // text.
        QTest::newRow("above 16 bits") << u"32768"_s << QString() << 5;
        QTest::newRow("below 16 bits") << u"-32769"_s << QString() << 5;
        QTest::newRow("full stop is not decimal here") << u"1.5"_s << QString() << 5;
        QTest::newRow("16-bit maximum")
            << u"32767"_s << u"StartDocument(1:int, 32767:short, 1:QString, Кассир2:QString)"_s << 32767;
        QTest::newRow("16-bit minimum")
            << u"-32768"_s << u"StartDocument(1:int, -32768:short, 1:QString, Кассир2:QString)"_s << -32768;
        // Halves go to the nearest even number: "2,5" gives 2 and " 3,5 " gives 4. Blanks around
        // the number are accepted.
        QTest::newRow("half to even")
            << u"2,5"_s << u"StartDocument(1:int, 2:short, 1:QString, Кассир2:QString)"_s << 2;
        QTest::newRow("half to even up")
            << u" 3,5 "_s << u"StartDocument(1:int, 4:short, 1:QString, Кассир2:QString)"_s << 4;
    }
    void department()
    {
        QFETCH(QString, text);
        QFETCH(QString, call);
        QFETCH(int, section);
        QPointer<MainForm> form = makeForm(5);
        // A known starting value shows whether a refused entry leaves m_nSection alone.
        form->m_nSection = 5;
        WindowFixture::type(form, u"TxtSection"_s, text);
        const CommandOutcome out = f->click(form, u"CmdOpenDoc"_s);
        QCOMPARE(form->m_nSection, qint16(section));
        // An empty call column means the entry is refused before any driver call.
        if (call.isEmpty()) {
            QVERIFY(out.calls.isEmpty());
            QCOMPARE(out.status, u"Ошибка: в поле «N Отдела» должно быть целое число от -32768 до 32767."_s);
        } else {
            QCOMPARE(out.calls.filter(u"StartDocument"_s), QStringList{call});
        }
        form->close();
    }

    void kind7NeedsVersion4()
    {
        // At version 3, kind 7 is disabled. A real mouse click on it changes nothing, so kind 1
        // stays checked.
        QPointer<MainForm> form = makeForm(3);
        QVERIFY(!documentKind(form, 7)->isEnabled());
        QTest::mouseClick(documentKind(form, 7), Qt::LeftButton);
        QCOMPARE(checkedKind(form), 1);
        form->close();
    }
};

// Creates the application object and runs each private slot in turn, with init and cleanup around
// every test function.
QTEST_MAIN(tst_OpenDocument)
#include "tst_opendocument.moc"
