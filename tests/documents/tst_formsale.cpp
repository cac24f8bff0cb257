/*
 * Drives the sale window (FormSale) through a RecordingDriver and checks both what the window
 * shows and the exact sequence of driver calls it makes. Each test builds a fresh driver, presets
 * answers with setResultFor, setHandler or setFailure, and opens the window with openSale, which
 * triggers the load. It then clears the recorded calls, clicks a control and compares
 * driver->described() against expected lists. Those lists are built from refreshCalls and comment,
 * so the common suffix of every command is written once. Every test must close its window, because
 * cleanup fails if a top-level window is still visible.
 */
#include "DeviceContext.h"
#include "FormSale.h"
#include "ModalHelper.h"
#include "NumberConversions.h"
#include "RecordingDriver.h"
#include "WindowChecks.h"
#include "dlgExtraInfo2.h"
#include "dlgStatus.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

namespace {

// The calls of RefreshDocInfo, in order.
QStringList refreshCalls(bool withMemory = true)
{
    // Each entry is formatted as the driver's described() text. For example, n = 2 gives
    // "GetDocInfo(2:short)". documentBlock shows which display field each code fills.
    QStringList out;
    for (int n : {2, 3, 4, 5, 6, 9})
        out << u"GetDocInfo(%1:short)"_s.arg(n);
    // Code 15 fills TxtFreeDocMemory and is read only from major version 3 on. The v2 rows of load
    // pass false here.
    if (withMemory)
        out << u"GetDocInfo(15:short)"_s;
    return out;
}

// Every command that reaches the driver is followed by this call with the command's return code.
// The result is "Статус: Код <code>" in StatusText.
QString comment(int code)
{
    return u"GetErrorComment(%1:int)"_s.arg(code);
}

// A sale window on a recording driver of the given major version, loaded (shown).
std::unique_ptr<FormSale> openSale(const std::shared_ptr<RecordingDriver> &driver, int major,
                                   qint16 section = 1, int autoCloseOption = 0)
{
    // Both answers must be set before show(), because the window reads the version and option 16
    // while loading, not in its constructor. The controls test confirms that nothing is read
    // before showing.
    driver->setResultFor(u"GetDeviceInfo"_s, qint16(201), major);
    driver->setResultFor(u"GetDriverOpt"_s, qint16(16), autoCloseOption);
    DeviceContext context(driver);
    auto form = std::make_unique<FormSale>(context, section);
    // Showing the window runs its load. The returned form is therefore already populated, and its
    // calls are in driver->calls().
    form->show();
    return form;
}

// Records the status line's text at the moment `operation` is called, and answers `result`.
void captureStatus(const std::shared_ptr<RecordingDriver> &driver, FormSale *form, const QString &operation,
                   QString *status, const QVariant &result = 0)
{
    // The handler runs inside the driver call, so it sees the text the window put in StatusText
    // before calling. That text is the progress message. The returned value becomes the
    // operation's return code, so 0 means success and other values test the failure paths.
    driver->setHandler(operation, [form, status, result](QVariantList &) {
        *status = form->StatusText->text();
        return result;
    });
}

void trigger(FormSale *form, const QString &name)
{
    // Buttons are found by object name first, then actions. QVERIFY2 and QFAIL only return from
    // this helper, so the caller keeps running after a failure, but the failure is still recorded.
    if (auto *b = form->findChild<QPushButton *>(name)) {
        // A click on a disabled button does nothing. Without this check, a version-gated button
        // would make the test silently pass with an empty call list.
        QVERIFY2(b->isEnabled(), qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    } else if (auto *a = form->findChild<QAction *>(name)) {
        a->trigger();
    } else {
        QFAIL(qPrintable(u"no control "_s + name));
    }
}

// Finds the first label whose buddy is the field, searching the whole window. It returns nullptr
// when no label points at it.
QLabel *labelFor(QWidget *field)
{
    for (QLabel *l : field->window()->findChildren<QLabel *>())
        if (l->buddy() == field)
            return l;
    return nullptr;
}

} // namespace

// Each slot builds its own driver and window, so the tests share no state except the default
// locale set in initTestCase.
class tst_FormSale : public QObject
{
    Q_OBJECT

private slots:
    // With the Russian locale the decimal separator is a comma. The rows that round "2,5" and the
    // rows that refuse "1.5" as a price depend on this.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Runs after every test function and data row. A test that leaves its window open, or a
    // command that should have closed the window but did not, fails here.
    void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

    // Checks static layout only. The form is never shown, so nothing is loaded and the fields hold
    // their designer defaults.
    void controls()
    {
        auto driver = std::make_shared<RecordingDriver>();
        DeviceContext context(driver);
        FormSale form(context, 1);
        QCOMPARE(form.windowTitle(), u"Продажи"_s);
        const QList<std::pair<QString, QString>> buttons = {
            {u"CmdItem"_s, u"Добавить"_s},
            {u"CmdVoidItem"_s, u"Отменить"_s},
            {u"CmdItemChange"_s, u"Абсолютная Скидка / Наценка"_s},
            {u"CmdProcChange"_s, u"Процентная Скидка / Наценка"_s},
            {u"CmdAbsoluteChangeText"_s, u"Абсолютная Скидка / Наценка с текстом"_s},
            {u"cmdText"_s, u"Text"_s},
            {u"CmdTender"_s, u"Платеж"_s},
            {u"CmdRepeat"_s, u"Повтор"_s},
            {u"CmdCorrection"_s, u"Коррекция/отмена"_s},
            {u"CmdTenderReset"_s, u"Сброс данных оплаты"_s},
            {u"CmdExtraInfo"_s, u"Статистика..."_s},
            {u"CmdResetError"_s, u"Сброс ошибки"_s},
            {u"CmdStatus"_s, u"Статус..."_s},
            {u"CmdItog"_s, u"Промежуточный итог"_s},
            {u"CmdCancel"_s, u"Отмена чека"_s},
            {u"CmdCloseDoc"_s, u"Завершение чека"_s},
        };
        for (const auto &[name, caption] : buttons) {
            auto *b = form.findChild<QPushButton *>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->text(), caption);
            // With autoDefault off, Enter in a line edit has no default button to press.
            // keysFireNothing checks the same behavior through real key events.
            QVERIFY2(!b->autoDefault(), qPrintable(name)); // Enter in a field fires nothing
        }
        const QList<std::tuple<QString, QString, QString>> fields = {
            {u"TxtQuantity"_s, u"1000"_s, u"Кол-во"_s},
            {u"TxtAmount"_s, u"100"_s, u"Цена"_s},
            {u"TxtText"_s, u"Item1"_s, u"Название"_s},
            {u"TxtTaxGroup"_s, u"0"_s, u"Налог"_s},
            {u"TxtSection"_s, QString(), u"Отдел"_s},
            {u"TxtAbsCh"_s, u"-100"_s, u"коп."_s},
            {u"TxtChProc"_s, u"-10"_s, u"%"_s},
            {u"TxtAbsChText"_s, u"-100"_s, u"коп."_s},
            {u"TxtAbsoluteChangeText"_s, QString(), u"Текст"_s},
            {u"TxtNumTextLine"_s, QString(), u"№"_s},
            {u"TxtTextLine"_s, QString(), QString()},
            {u"TxtTenderAmount"_s, u"5000"_s, u"Сумма"_s},
            {u"TxtTenderCardNum"_s, QString(), u"N Карты"_s},
            {u"TxtTenderAuthCode"_s, QString(), u"N Документа"_s},
            {u"TxtUnicalItems"_s, QString(), u"Уникальных позиций"_s},
            {u"TxtAllItems"_s, QString(), u"Общее число с учетом кол-ва каждой товарной позиции"_s},
            {u"TxtAllAmount"_s, QString(), u"Общая стоимость заказа"_s},
            {u"TxtTenders"_s, QString(), u"Кол-во операций оплаты"_s},
            {u"TxtAllTenderAmount"_s, QString(), u"Общая сумма оплаты"_s},
            {u"TxtFreeDocItems"_s, QString(), u"Осталось позиций"_s},
            {u"TxtFreeDocMemory"_s, QString(), u"Осталось памяти"_s},
            {u"StatusText"_s, QString(), u"Статус"_s},
        };
        for (const auto &[name, text, label] : fields) {
            auto *f = form.findChild<QLineEdit *>(name);
            QVERIFY2(f, qPrintable(name));
            QCOMPARE(f->text(), text);
            // An empty label means the field has no caption of its own, as with TxtTextLine, so
            // only its text is checked.
            if (!label.isEmpty()) {
                QVERIFY2(labelFor(f), qPrintable(name));
                QCOMPARE(labelFor(f)->text(), label);
            }
        }
        QVERIFY(labelFor(form.ComboTenderID));
        QCOMPARE(labelFor(form.ComboTenderID)->text(), u"Тип оплаты"_s);
        // These displays are filled from GetDocInfo on each refresh. They are read-only so the
        // user cannot type over them.
        for (QLineEdit *display : {form.TxtUnicalItems, form.TxtAllItems, form.TxtAllAmount, form.TxtTenders,
                                   form.TxtAllTenderAmount, form.TxtFreeDocItems, form.TxtFreeDocMemory})
            QVERIFY(display->isReadOnly() && form.fraDocument->isAncestorOf(display));
        QCOMPARE(form.fraDocument->title(), u"Текущий документ"_s);
        QCOMPARE(form.fraCorrection->title(), u"Скидка(-) Наценка(+)"_s);
        QVERIFY(form.fraPosition->isAncestorOf(form.TxtSection));
        QVERIFY(form.fraTender->isAncestorOf(form.ComboTenderID));
        QVERIFY(form.fraTextLine->isAncestorOf(form.cmdText));

        // The group ids 0, 1 and 2 are the "kind" values used by positions_data. They select
        // goods, tare and tare return.
        QCOMPARE(form.OptionPosType->button(0), form.OptionPosType_0);
        QCOMPARE(form.OptionPosType->button(1), form.OptionPosType_1);
        QCOMPARE(form.OptionPosType->button(2), form.OptionPosType_2);
        QCOMPARE(form.OptionPosType_0->text(), u"Товарная позиция"_s);
        QCOMPARE(form.OptionPosType_1->text(), u"Тара"_s);
        QCOMPARE(form.OptionPosType_2->text(), u"Возврат тары"_s);
        QCOMPARE(form.OptionPosType->checkedId(), 0);
        QCOMPARE(form.CheckAutoCloseReceipt->text(), u"Автоматически завершать чек"_s);
        QVERIFY(!form.CheckAutoCloseReceipt->isChecked());

        QCOMPARE(form.mnCommands->title(), u"Команды"_s);
        // The menu must hold exactly one action, in this order.
        QCOMPARE(form.mnCommands->actions(), QList<QAction *>{form.mnClearExtraStrings});
        QCOMPARE(form.mnClearExtraStrings->text(), u"Очистить доп. строки"_s);
        QCOMPARE(form.mnClearExtraStrings->objectName(), u"mnClearExtraStrings"_s);
        // The constructor alone makes no driver call. Loading happens on show.
        QVERIFY(driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    void nothingClipped_data()
    {
        QTest::addColumn<int>("major");
        // On v2 several controls are disabled. Disabled widgets must still fit their text, so this
        // row checks that layout too.
        QTest::newRow("v2: controls disabled") << 2;
        QTest::newRow("v6") << 6;
    }
    void nothingClipped()
    {
        QFETCH(int, major);
        auto driver = std::make_shared<RecordingDriver>();
        // Code 4 fills TxtAllAmount. A nine-digit answer puts a long value into a display while
        // the sizes are checked.
        driver->setResultFor(u"GetDocInfo"_s, qint16(4), 123456789);
        auto form = openSale(driver, major);
        QCOMPARE(clippedControls(form.get()), QStringList());
        // Every line edit must be at least as wide as ten digits plus 8 pixels of frame. The
        // exception is TxtNumTextLine, which only needs four digits.
        for (QLineEdit *f : form->findChildren<QLineEdit *>()) {
            const QString digits = f == form->TxtNumTextLine ? u"1234"_s : u"1234567890"_s;
            QVERIFY2(f->width() >= f->fontMetrics().horizontalAdvance(digits) + 8,
                     qPrintable(f->objectName()));
        }
        // The combo must fit its widest item, "1- Платежные карты 1", plus 16 pixels for the
        // arrow.
        QVERIFY(form->ComboTenderID->width() >=
                form->ComboTenderID->fontMetrics().horizontalAdvance(u"1- Платежные карты 1"_s) + 16);
        form->close();
    }

    // The combo lists tender ids 1 to 8 in order, and cash, the last item, is preselected.
    // tender_data relies on index + 1 being the id sent to Tender2.
    void tenderList()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        const QStringList expected = {
            u"1- Платежные карты 1"_s,
            u"2- Платежные карты 2"_s,
            u"3- Платежные карты 3"_s,
            u"4- Платежные карты 4"_s,
            u"5- Платежные карты 5"_s,
            u"6- Чек"_s,
            u"7- Кредит"_s,
            u"8- Наличные"_s,
        };
        QStringList items;
        for (int i = 0; i < form->ComboTenderID->count(); ++i)
            items << form->ComboTenderID->itemText(i);
        QCOMPARE(items, expected);
        QCOMPARE(form->ComboTenderID->currentText(), u"8- Наличные"_s);
        form->close();
    }

    void load_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("option16");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<bool>("statistics");
        QTest::addColumn<bool>("textLine");
        QTest::addColumn<bool>("autoClose");
        QTest::addColumn<bool>("autoCloseEnabled");

        const QString setOn = u"SetDriverOpt(16:short, 1:short)"_s;
        const QString getOpt = u"GetDriverOpt(16:short)"_s;
        const QString version = u"GetDeviceInfo(201:short)"_s;
        // Call order is: version (GetDeviceInfo 201), then a full refresh, then the auto-close
        // option. v2 refreshes without code 15.
        QTest::newRow("v2") << 2 << 0 << (QStringList{version} + refreshCalls(false) + QStringList{setOn})
                            << false << false << false << true << false;
        // From v3 on, the correction-with-text controls are enabled and the refresh includes code
        // 15.
        QTest::newRow("v3") << 3 << 0 << (QStringList{version} + refreshCalls() + QStringList{setOn}) << true
                            << false << false << true << false;
        // v4 additionally enables the statistics button. Below v6, option 16 is never read, so the
        // row's option value (1 here) has no effect. The window writes 1 and shows the box checked
        // but disabled.
        QTest::newRow("v4") << 4 << 1 << (QStringList{version} + refreshCalls() + QStringList{setOn}) << true
                            << true << false << true << false;
        // v5 additionally enables the text-line button. v5 is the last version that forces the
        // option on without reading it.
        QTest::newRow("v5") << 5 << 0 << (QStringList{version} + refreshCalls() + QStringList{setOn}) << true
                            << true << true << true << false;
        // From v6 on, option 16 is read and the box is enabled. A read value of 0 leaves the box
        // unchecked and writes nothing.
        QTest::newRow("v6 option off")
            << 6 << 0 << (QStringList{version} + refreshCalls() + QStringList{getOpt}) << true << true << true
            << false << true;
        // A nonzero read value checks the box and is written back as 1 right after reading.
        QTest::newRow("v6 option on")
            << 6 << 1 << (QStringList{version} + refreshCalls() + QStringList{getOpt, setOn}) << true << true
            << true << true << true;
        // A value of 2 behaves like 1, so any nonzero value counts as on. The write still stores
        // 1.
        QTest::newRow("v7 option 2 counts as on")
            << 7 << 2 << (QStringList{version} + refreshCalls() + QStringList{getOpt, setOn}) << true << true
            << true << true << true;
    }
    void load()
    {
        QFETCH(int, major);
        QFETCH(int, option16);
        QFETCH(QStringList, calls);
        QFETCH(bool, withText);
        QFETCH(bool, statistics);
        QFETCH(bool, textLine);
        QFETCH(bool, autoClose);
        QFETCH(bool, autoCloseEnabled);

        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, major, 1, option16);
        QCOMPARE(driver->described(), calls);
        // majorVersion() keeps the answer of GetDeviceInfo(201) from the load.
        QCOMPARE(form->majorVersion(), major);
        QCOMPARE(form->CmdAbsoluteChangeText->isEnabled(), withText);
        QCOMPARE(form->TxtAbsChText->isEnabled(), withText);
        QCOMPARE(form->TxtAbsoluteChangeText->isEnabled(), withText);
        QCOMPARE(form->CmdExtraInfo->isEnabled(), statistics);
        QCOMPARE(form->cmdText->isEnabled(), textLine);
        QCOMPARE(form->CheckAutoCloseReceipt->isChecked(), autoClose);
        QCOMPARE(form->CheckAutoCloseReceipt->isEnabled(), autoCloseEnabled);
        // A successful load leaves the status line empty. Only commands and failures write to it.
        QCOMPARE(form->StatusText->text(), QString());
        // Showing the window again does not load it again.
        form->hide();
        // The load runs once per window. A second show must not repeat any driver call, so the
        // recorded list is unchanged.
        form->show();
        QCOMPARE(driver->described(), calls);
        form->close();
    }

    void documentBlock_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("v2") << 2;
        QTest::newRow("v3") << 3;
    }
    void documentBlock()
    {
        QFETCH(int, major);
        auto driver = std::make_shared<RecordingDriver>();
        // Each GetDocInfo code is given a different answer so the check below can tell which code
        // fills which display: 2 to TxtAllItems, 3 to TxtUnicalItems, 4 to TxtAllAmount, 5 to
        // TxtTenders, 6 to TxtAllTenderAmount, 9 to TxtFreeDocItems, 15 to TxtFreeDocMemory.
        driver->setResultFor(u"GetDocInfo"_s, qint16(2), 2500);
        driver->setResultFor(u"GetDocInfo"_s, qint16(3), 2);
        driver->setResultFor(u"GetDocInfo"_s, qint16(4), 190.5);
        driver->setResultFor(u"GetDocInfo"_s, qint16(5), 1);
        driver->setResultFor(u"GetDocInfo"_s, qint16(6), u"5000"_s);
        driver->setResultFor(u"GetDocInfo"_s, qint16(9), 98);
        driver->setResultFor(u"GetDocInfo"_s, qint16(15), 4000);
        auto form = openSale(driver, major);
        QCOMPARE(form->TxtAllItems->text(), u"2500"_s);
        QCOMPARE(form->TxtUnicalItems->text(), u"2"_s);
        // The double 190.5 appears with a full stop even under the comma locale. The amount is not
        // formatted through QLocale.
        QCOMPARE(form->TxtAllAmount->text(), u"190.5"_s);
        QCOMPARE(form->TxtTenders->text(), u"1"_s);
        QCOMPARE(form->TxtAllTenderAmount->text(), u"5000"_s);
        QCOMPARE(form->TxtFreeDocItems->text(), u"98"_s);
        // On v2, code 15 is never read, so the memory field stays empty.
        QCOMPARE(form->TxtFreeDocMemory->text(), major >= 3 ? u"4000"_s : QString());
        form->close();
    }

    void sectionShown_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("shown");
        // Non-negative sections are shown with a leading space and negative ones with a minus in
        // that place. So 5 becomes " 5" and -3 becomes "-3".
        QTest::newRow("5") << 5 << u" 5"_s;
        QTest::newRow("0") << 0 << u" 0"_s;
        QTest::newRow("-3") << -3 << u"-3"_s;
        QTest::newRow("32767") << 32767 << u" 32767"_s;
    }
    void sectionShown()
    {
        QFETCH(int, section);
        QFETCH(QString, shown);
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6, qint16(section));
        QCOMPARE(form->TxtSection->text(), shown);
        // m_nSection keeps the section the window was opened with. positions compares the typed
        // department against it.
        QCOMPARE(form->m_nSection, qint16(section));
        form->close();
    }

    void positions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        // Items go through the plain call (Item, ItemTare, VoidItem...) when the parsed TxtSection
        // equals this loaded section. Otherwise they go through the Ex variant, which carries the
        // department as a short.
        QTest::addColumn<int>("section");   // the department the receipt was opened with
        QTest::addColumn<QString>("typed"); // TxtSection; empty: as loaded
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("call");

        const QString add = u"CmdItem"_s, cancel = u"CmdVoidItem"_s;
        const QString q = u"1000"_s;
        // Nothing typed, so TxtSection still shows " 1", which parses back to 1. That equals the
        // loaded section, so Item is used.
        QTest::newRow("add goods, loaded department")
            << add << 0 << 1 << QString() << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("add goods, loaded negative department")
            << add << 0 << -4 << QString() << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("add goods, same department typed")
            << add << 0 << 3 << u"3"_s << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // Typed 2 differs from the loaded 1, so ItemEx is called with 2.
        QTest::newRow("add goods, other department")
            << add << 0 << 1 << u"2"_s << q << u"Добавление товарной позиции..."_s
            << u"ItemEx(1000:int, 100:int, Item1:QString, 0:int, 2:short)"_s;
        // The department is read from its leading digits and trailing letters are dropped. "2abc"
        // is read as 2.
        QTest::newRow("department 2 then letters")
            << add << 0 << 1 << u"2abc"_s << q << u"Добавление товарной позиции..."_s
            << u"ItemEx(1000:int, 100:int, Item1:QString, 0:int, 2:short)"_s;
        // With no leading digits the department becomes 0. That differs from the loaded 1, so
        // ItemEx is called with 0.
        QTest::newRow("department letters only is 0")
            << add << 0 << 1 << u"abc"_s << q << u"Добавление товарной позиции..."_s
            << u"ItemEx(1000:int, 100:int, Item1:QString, 0:int, 0:short)"_s;
        // Here "abc" becomes 0, which matches the loaded 0, so the plain Item call is used.
        QTest::newRow("department letters only equals 0")
            << add << 0 << 0 << u"abc"_s << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // The department is parsed with a full stop as decimal separator whatever the locale, then
        // rounded. 1.6 becomes 2, which equals the loaded 2, so Item is used.
        QTest::newRow("department full stop 1.6 rounds to 2")
            << add << 0 << 2 << u"1.6"_s << q << u"Добавление товарной позиции..."_s
            << u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s;
        // Rounding is half to even, and the leading space is skipped. " 2.5" becomes 2, not 3.
        QTest::newRow("department 2.5 rounds to even 2")
            << add << 0 << 1 << u" 2.5"_s << q << u"Добавление товарной позиции..."_s
            << u"ItemEx(1000:int, 100:int, Item1:QString, 0:int, 2:short)"_s;
        // The add quantity is parsed in the locale (comma) and rounded half to even to an int.
        // "2,5" is sent as 2.
        QTest::newRow("add quantity rounds half to even")
            << add << 0 << 1 << QString() << u"2,5"_s << u"Добавление товарной позиции..."_s
            << u"Item(2:int, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("add tare") << add << 1 << 1 << QString() << q
                                  << u"Добавление позиции продажи тары..."_s
                                  << u"ItemTare(1000:int, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("add tare, other department")
            << add << 1 << 1 << u"7"_s << q << u"Добавление позиции продажи тары..."_s
            << u"ItemTareEx(1000:int, 100:int, Item1:QString, 0:int, 7:short)"_s;
        // Tare return ignores the department and the text. It sends the price first and the
        // quantity second, both as ints.
        QTest::newRow("add tare return: price first")
            << add << 2 << 1 << u"7"_s << u"3000"_s << u"Добавление позиции возврата тары..."_s
            << u"ReturnTare(100:int, 3000:int)"_s;
        // Voids send the quantity as the unparsed field text (QString). The other arguments are
        // parsed as for adding.
        QTest::newRow("void goods") << cancel << 0 << 1 << QString() << q << u"Отмена товарной позиции ..."_s
                                    << u"VoidItem(1000:QString, 100:int, Item1:QString, 0:int)"_s;
        // The text is passed exactly as typed, leading space and comma included, with no rounding.
        QTest::newRow("void goods, quantity as typed")
            << cancel << 0 << 1 << QString() << u" 2,5"_s << u"Отмена товарной позиции ..."_s
            << u"VoidItem( 2,5:QString, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("void goods, other department")
            << cancel << 0 << 1 << u"2"_s << q << u"Отмена товарной позиции ..."_s
            << u"VoidItemEx(1000:QString, 100:int, Item1:QString, 0:int, 2:short)"_s;
        QTest::newRow("void tare") << cancel << 1 << 1 << QString() << q
                                   << u"Отмена позиции продажи тары..."_s
                                   << u"VoidItemTare(1000:QString, 100:int, Item1:QString, 0:int)"_s;
        QTest::newRow("void tare, other department")
            << cancel << 1 << 1 << u"9"_s << q << u"Отмена позиции продажи тары..."_s
            << u"VoidItemTareEx(1000:QString, 100:int, Item1:QString, 0:int, 9:short)"_s;
        // The void of a tare return sends the price as int and the quantity as typed text. Its
        // progress message says "Добавление", unlike the other voids.
        QTest::newRow("void tare return: price first, quantity as text")
            << cancel << 2 << 1 << u"9"_s << u"3000"_s << u"Добавление позиции отмены возврата тары..."_s
            << u"VoidReturnTare(100:int, 3000:QString)"_s;
    }
    void positions()
    {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(int, section);
        QFETCH(QString, typed);
        QFETCH(QString, quantity);
        QFETCH(QString, progress);
        QFETCH(QString, call);

        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6, qint16(section));
        // The radio button's click fires the group's handling. Setting checked state directly
        // might not update the window's position kind.
        form->OptionPosType->button(kind)->click();
        // A null typed value keeps the section text produced by the load. An empty but non-null
        // value would overwrite it.
        if (!typed.isNull())
            form->TxtSection->setText(typed);
        form->TxtQuantity->setText(quantity);
        // The driver's operation name is the described call up to its opening parenthesis. For
        // example, "ItemEx(...)" gives "ItemEx".
        const QString operation = call.left(call.indexOf(u'('));
        QString shownDuringCall;
        captureStatus(driver, form.get(), operation, &shownDuringCall);
        // Drops the load's calls so the comparison below sees only what the click causes.
        driver->clearCalls();

        trigger(form.get(), button);
        // Every successful position command is followed by its error comment and a full refresh.
        QCOMPARE(driver->described(), (QStringList{call, comment(0)} + refreshCalls()));
        QCOMPARE(shownDuringCall, progress);
        QCOMPARE(form->StatusText->text(), u"Статус: Код 0"_s);
        QVERIFY(form->isVisible());
        form->close();
    }

    // A nonzero return code still triggers the error comment and a refresh. The command's input
    // fields are kept for another try.
    void positionFailureRefreshes()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 4);
        driver->setResult(u"Item"_s, 12);
        // Set after the load, so 777 can only reach TxtAllItems through the refresh that follows
        // the failed Item call.
        driver->setResultFor(u"GetDocInfo"_s, qint16(2), 777);
        driver->clearCalls();
        QTest::mouseClick(form->CmdItem, Qt::LeftButton);
        QCOMPARE(
            driver->described(),
            (QStringList{u"Item(1000:int, 100:int, Item1:QString, 0:int)"_s, comment(12)} + refreshCalls()));
        QCOMPARE(form->StatusText->text(), u"Статус: Код 12"_s);
        QCOMPARE(form->TxtAllItems->text(), u"777"_s);
        QCOMPARE(form->TxtQuantity->text(), u"1000"_s);
        QVERIFY(form->isVisible());
        form->close();
    }

    void refusedInput_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        // Fields sent as 32-bit ints are refused with notWholeNumber when they hold letters, are
        // empty, or do not fit.
        QTest::newRow("add: quantity letters")
            << 6 << u"CmdItem"_s << u"TxtQuantity"_s << u"abc"_s << NC::notWholeNumber(u"Кол-во"_s);
        QTest::newRow("add: quantity empty")
            << 6 << u"CmdItem"_s << u"TxtQuantity"_s << QString() << NC::notWholeNumber(u"Кол-во"_s);
        // Under the comma locale "1.5" is not a whole number. The price is refused rather than
        // rounded, unlike the add quantity.
        QTest::newRow("add: price with full stop (comma locale)")
            << 6 << u"CmdItem"_s << u"TxtAmount"_s << u"1.5"_s << NC::notWholeNumber(u"Цена"_s);
        // 3000000000 exceeds the 32-bit int range, so it is refused rather than wrapped.
        QTest::newRow("add: price beyond 32 bits")
            << 6 << u"CmdItem"_s << u"TxtAmount"_s << u"3000000000"_s << NC::notWholeNumber(u"Цена"_s);
        QTest::newRow("add: tax group letters")
            << 6 << u"CmdItem"_s << u"TxtTaxGroup"_s << u"A"_s << NC::notWholeNumber(u"Налог"_s);
        // The department must fit a 16-bit short. 40000 and -40000 are refused with the 16-bit
        // message, although letters alone are accepted as 0.
        QTest::newRow("add: department beyond 16 bits")
            << 6 << u"CmdItem"_s << u"TxtSection"_s << u"40000"_s << NC::notWholeNumber16(u"Отдел"_s);
        // The void quantity is sent as text, yet letters are still refused with notNumber. Other
        // void fields keep the whole-number rule.
        QTest::newRow("void: quantity letters")
            << 6 << u"CmdVoidItem"_s << u"TxtQuantity"_s << u"много"_s << NC::notNumber(u"Кол-во"_s);
        QTest::newRow("void: price letters")
            << 6 << u"CmdVoidItem"_s << u"TxtAmount"_s << u"x"_s << NC::notWholeNumber(u"Цена"_s);
        QTest::newRow("void: tax group empty")
            << 6 << u"CmdVoidItem"_s << u"TxtTaxGroup"_s << QString() << NC::notWholeNumber(u"Налог"_s);
        QTest::newRow("void: department beyond 16 bits")
            << 6 << u"CmdVoidItem"_s << u"TxtSection"_s << u"-40000"_s << NC::notWholeNumber16(u"Отдел"_s);
        // "-1o0" holds a letter o, so it is not a whole number.
        QTest::newRow("absolute correction") << 6 << u"CmdItemChange"_s << u"TxtAbsCh"_s << u"-1o0"_s
                                             << NC::notWholeNumber(u"Абсолютная Скидка / Наценка"_s);
        QTest::newRow("percent correction") << 6 << u"CmdProcChange"_s << u"TxtChProc"_s << u"%"_s
                                            << NC::notWholeNumber(u"Процентная Скидка / Наценка"_s);
        QTest::newRow("correction with text")
            << 6 << u"CmdAbsoluteChangeText"_s << u"TxtAbsChText"_s << QString()
            << NC::notWholeNumber(u"Абсолютная Скидка / Наценка с текстом"_s);
        // The tender amount is sent as a double, so it is validated as a number, not a whole
        // number.
        QTest::newRow("tender amount")
            << 6 << u"CmdTender"_s << u"TxtTenderAmount"_s << u"пятьсот"_s << NC::notNumber(u"Сумма"_s);
        // The text-line number is sent as text, but letters are still refused. textLine shows that
        // an empty number passes.
        QTest::newRow("text line number")
            << 6 << u"cmdText"_s << u"TxtNumTextLine"_s << u"второй"_s << NC::notNumber(u"№"_s);
    }
    void refusedInput()
    {
        QFETCH(int, major);
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);

        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, major);
        auto *edit = form->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->setText(text);
        // Snapshot of the main position fields. A refused command must leave every field
        // untouched, not only the one under test.
        const QString before = form->TxtQuantity->text() + form->TxtAmount->text() + form->TxtSection->text();
        driver->clearCalls();
        trigger(form.get(), button);
        // Validation happens before any driver call, so a refused input produces no call at all,
        // not even a refresh.
        QCOMPARE(driver->calls().size(), 0);
        QCOMPARE(form->StatusText->text(), message);
        // The refused text is kept so the user can correct it.
        QCOMPARE(edit->text(), text);
        QCOMPARE(form->TxtQuantity->text() + form->TxtAmount->text() + form->TxtSection->text(), before);
        QVERIFY(form->isVisible());
        form->close();
    }

    void commands_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("call");
        // False for the commands that are followed only by their error comment, with no refresh of
        // the document block.
        QTest::addColumn<bool>("refresh");

        // No field text is set, so the designer defaults apply: TxtAbsCh is -100 and TxtChProc is
        // -10.
        QTest::newRow("absolute") << u"CmdItemChange"_s << QString() << QString()
                                  << u"Абсолютная скидка/наценка..."_s << u"AbsoluteCorrection(-100:int)"_s
                                  << true;
        QTest::newRow("absolute surcharge")
            << u"CmdItemChange"_s << u"TxtAbsCh"_s << u"250"_s << u"Абсолютная скидка/наценка..."_s
            << u"AbsoluteCorrection(250:int)"_s << true;
        QTest::newRow("percent default")
            << u"CmdProcChange"_s << QString() << QString() << u"Процентная скидка/наценка..."_s
            << u"PercentCorrection(-10:int)"_s << true;
        // The percent is parsed in the locale and rounded half to even. -2,5 becomes -2 and 3,5
        // becomes 4.
        QTest::newRow("percent -2,5 to even")
            << u"CmdProcChange"_s << u"TxtChProc"_s << u"-2,5"_s << u"Процентная скидка/наценка..."_s
            << u"PercentCorrection(-2:int)"_s << true;
        QTest::newRow("percent 3,5 to even")
            << u"CmdProcChange"_s << u"TxtChProc"_s << u"3,5"_s << u"Процентная скидка/наценка..."_s
            << u"PercentCorrection(4:int)"_s << true;
        // The amount comes from TxtAbsChText (default -100) and the text from
        // TxtAbsoluteChangeText.
        QTest::newRow("absolute with text")
            << u"CmdAbsoluteChangeText"_s << u"TxtAbsoluteChangeText"_s << u"Скидка постоянному"_s
            << u"Абсолютная скидка/наценка с текстом..."_s
            << u"AbsoluteCorrectionText(-100:int, Скидка постоянному:QString)"_s << true;
        QTest::newRow("correct last") << u"CmdCorrection"_s << QString() << QString()
                                      << u"Отмена последней операции..."_s << u"CorrectLastItem()"_s << true;
        QTest::newRow("repeat") << u"CmdRepeat"_s << QString() << QString()
                                << u"Повтор последней операции..."_s << u"RepeatItem()"_s << true;
        QTest::newRow("subtotal") << u"CmdItog"_s << QString() << QString()
                                  << u"Печать промежуточного итога..."_s << u"PrintResult()"_s << false;
        QTest::newRow("clear extra lines")
            << u"mnClearExtraStrings"_s << QString() << QString() << u"Очистка строк в конце чека..."_s
            << u"ClearExtraStrings2()"_s << false;
        QTest::newRow("reset payments") << u"CmdTenderReset"_s << QString() << QString()
                                        << u"Сброс данных оплаты..."_s << u"ResetPayInfo()"_s << true;
    }
    void commands()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, progress);
        QFETCH(QString, call);
        QFETCH(bool, refresh);

        // Each command is run once with success (0) and once with code 3, each on a fresh driver
        // and window. This shows that the refresh rule does not depend on the return code.
        for (int result : {0, 3}) {
            auto driver = std::make_shared<RecordingDriver>();
            auto form = openSale(driver, 6);
            if (!field.isEmpty())
                form->findChild<QLineEdit *>(field)->setText(text);
            QString shownDuringCall;
            captureStatus(driver, form.get(), call.left(call.indexOf(u'(')), &shownDuringCall, result);
            driver->clearCalls();
            ::trigger(form.get(), trigger);
            QCOMPARE(driver->described(),
                     (QStringList{call, comment(result)} + (refresh ? refreshCalls() : QStringList())));
            QCOMPARE(shownDuringCall, progress);
            QCOMPARE(form->StatusText->text(), u"Статус: Код %1"_s.arg(result));
            QVERIFY(form->isVisible());
            form->close();
        }
    }

    // The window closes whenever GetDeviceInfo(102) answers 0 after the reset, whatever ResetError
    // returned.
    void resetError_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("documentOpen");
        QTest::addColumn<bool>("closes");
        QTest::newRow("still open") << 0 << 1 << false;
        QTest::newRow("no document any more") << 0 << 0 << true;
        QTest::newRow("failed, still open") << 5 << 1 << false;
        QTest::newRow("failed, no document any more") << 5 << 0 << true;
    }
    void resetError()
    {
        QFETCH(int, result);
        QFETCH(int, documentOpen);
        QFETCH(bool, closes);
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        // Set after the load, so only the check that follows ResetError sees this answer.
        driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), documentOpen);
        QString shownDuringCall;
        captureStatus(driver, form.get(), u"ResetError"_s, &shownDuringCall, result);
        driver->clearCalls();
        QTest::mouseClick(form->CmdResetError, Qt::LeftButton);
        QCOMPARE(shownDuringCall, u"Сброс ошибки..."_s);
        // A closing window skips the refresh. One that stays open refreshes after the check.
        QCOMPARE(driver->described(),
                 (QStringList{u"ResetError()"_s, comment(result), u"GetDeviceInfo(102:short)"_s} +
                  (closes ? QStringList() : refreshCalls())));
        QCOMPARE(form->StatusText->text(), u"Статус: Код %1"_s.arg(result));
        // The close happens inside the click handler, so the window is already hidden here.
        QCOMPARE(form->isVisible(), !closes);
        form->close();
    }

    void textLine_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("call");
        // v5 prints the line directly with TextLine. TxtNumTextLine is not sent.
        QTest::newRow("v5 prints the line")
            << 5 << u"2"_s << u"Печать текстовой строки..."_s << u"TextLine(Спасибо за покупку:QString)"_s;
        // From v6 the line is queued with AddExtraString2, and the number is passed as the field
        // text.
        QTest::newRow("v6 adds an extra line")
            << 6 << u"2"_s << u"Добавление текстовой строки в конце чека..."_s
            << u"AddExtraString2(Спасибо за покупку:QString, 2:QString)"_s;
        // Unlike a non-numeric number, an empty one is accepted and sent as an empty string.
        QTest::newRow("v6 empty number sent as typed")
            << 6 << QString() << u"Добавление текстовой строки в конце чека..."_s
            << u"AddExtraString2(Спасибо за покупку:QString, :QString)"_s;
        // From v7 the button makes no text call. It only refreshes, and no progress or result
        // reaches the status line.
        QTest::newRow("v7 only refreshes") << 7 << u"2"_s << QString() << QString();
    }
    void textLine()
    {
        QFETCH(int, major);
        QFETCH(QString, number);
        QFETCH(QString, progress);
        QFETCH(QString, call);
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, major);
        form->TxtTextLine->setText(u"Спасибо за покупку"_s);
        form->TxtNumTextLine->setText(number);
        QString shownDuringCall;
        if (!call.isEmpty())
            captureStatus(driver, form.get(), call.left(call.indexOf(u'(')), &shownDuringCall);
        // A marker text that would be replaced by any progress or result message. The v7 row
        // checks that it survives.
        form->StatusText->setText(u"прежний текст"_s);
        driver->clearCalls();
        QTest::mouseClick(form->cmdText, Qt::LeftButton);
        if (call.isEmpty()) {
            QCOMPARE(driver->described(), refreshCalls());
            QCOMPARE(form->StatusText->text(), u"прежний текст"_s);
        } else {
            QCOMPARE(driver->described(), (QStringList{call, comment(0)} + refreshCalls()));
            QCOMPARE(shownDuringCall, progress);
            QCOMPARE(form->StatusText->text(), u"Статус: Код 0"_s);
        }
        form->close();
    }

    void tender_data()
    {
        QTest::addColumn<int>("tenderIndex");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("call");
        // An index of -1 keeps the preselected cash, id 8, and a null amount keeps the default
        // 5000.
        QTest::newRow("cash, defaults") << -1 << QString() << QString() << QString()
                                        << u"Tender2(5000:double, 8:int, :QString, :QString)"_s;
        // The combo index plus one is the tender id sent, so index 5 gives 6.
        QTest::newRow("cheque is 6") << 5 << u"1500"_s << QString() << QString()
                                     << u"Tender2(1500:double, 6:int, :QString, :QString)"_s;
        // The amount is parsed with the locale comma into a double: "12,5" becomes 12.5. The card
        // and authorization texts are passed as typed.
        QTest::newRow("card 1 with numbers")
            << 0 << u"12,5"_s << u"4000 1234"_s << u"A77"_s
            << u"Tender2(12.5:double, 1:int, 4000 1234:QString, A77:QString)"_s;
        // The amount is sent as typed, not converted into smaller units. 0,01 stays 0.01.
        QTest::newRow("credit, no scaling") << 6 << u"0,01"_s << QString() << QString()
                                            << u"Tender2(0.01:double, 7:int, :QString, :QString)"_s;
    }
    void tender()
    {
        QFETCH(int, tenderIndex);
        QFETCH(QString, amount);
        QFETCH(QString, card);
        QFETCH(QString, auth);
        QFETCH(QString, call);
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        // An answer of 1 keeps the receipt open, so the window stays visible and the refresh
        // follows.
        driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        if (tenderIndex >= 0)
            form->ComboTenderID->setCurrentIndex(tenderIndex);
        if (!amount.isNull())
            form->TxtTenderAmount->setText(amount);
        form->TxtTenderCardNum->setText(card);
        form->TxtTenderAuthCode->setText(auth);
        QString shownDuringCall;
        captureStatus(driver, form.get(), u"Tender2"_s, &shownDuringCall);
        driver->clearCalls();
        QTest::mouseClick(form->CmdTender, Qt::LeftButton);
        QCOMPARE(driver->described(),
                 (QStringList{call, comment(0), u"GetDeviceInfo(102:short)"_s} + refreshCalls()));
        QCOMPARE(shownDuringCall, u"Платеж..."_s);
        QCOMPARE(form->StatusText->text(), u"Статус: Код 0"_s);
        QVERIFY(form->isVisible());
        form->close();
    }

    void tenderClosing_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("documentOpen");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("closeDocEnabled");
        // Only an answer of 0 from GetDeviceInfo(102) closes the window. The "open flag other than
        // 1" row shows that 2 also keeps it open.
        QTest::newRow("paid, receipt still open") << 0 << 1 << false << true;
        QTest::newRow("paid, open flag other than 1") << 0 << 2 << false << true;
        QTest::newRow("paid, registrar ended the receipt") << 0 << 0 << true << true;
        // A failed tender leaves CmdCloseDoc as it was. Only a successful one enables it.
        QTest::newRow("failed, receipt still open") << 9 << 1 << false << false;
        QTest::newRow("failed, registrar reports no receipt") << 9 << 0 << true << false;
    }
    void tenderClosing()
    {
        QFETCH(int, result);
        QFETCH(int, documentOpen);
        QFETCH(bool, closes);
        QFETCH(bool, closeDocEnabled);
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        // Starts disabled so that enabling by a successful tender can be observed.
        form->CmdCloseDoc->setEnabled(false);
        driver->setResult(u"Tender2"_s, result);
        driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), documentOpen);
        driver->setResultFor(u"GetDocInfo"_s, qint16(5), 1);
        driver->setResultFor(u"GetDocInfo"_s, qint16(6), 5000);
        driver->clearCalls();
        QTest::mouseClick(form->CmdTender, Qt::LeftButton);
        // operations() holds operation names without arguments, so only the order is compared
        // here.
        QCOMPARE(driver->operations().mid(0, 3),
                 (QStringList{u"Tender2"_s, u"GetErrorComment"_s, u"GetDeviceInfo"_s}));
        // When the window closes, the three calls are all there is. Otherwise the full refresh
        // follows.
        QCOMPARE(driver->operations().size(), closes ? 3 : 3 + refreshCalls().size());
        QCOMPARE(form->StatusText->text(), u"Статус: Код %1"_s.arg(result));
        QCOMPARE(form->isVisible(), !closes);
        QCOMPARE(form->CmdCloseDoc->isEnabled(), closeDocEnabled);
        if (closes) {
            // A receipt ended by the registrar closes the window as accepted, not rejected.
            QCOMPARE(form->result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(form->TxtTenders->text(), u"1"_s);
            QCOMPARE(form->TxtAllTenderAmount->text(), u"5000"_s);
        }
        form->close();
    }

    void endAndCancel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("closes");
        // On success no error comment is requested. The progress message stays in the status line
        // as the window closes as accepted.
        QTest::newRow("end") << u"CmdCloseDoc"_s << 0 << u"Завершение чека..."_s
                             << QStringList{u"EndDocument()"_s} << u"Завершение чека..."_s << true;
        // A failed EndDocument reports the code and refreshes, because the receipt is still open.
        QTest::newRow("end fails") << u"CmdCloseDoc"_s << 4 << u"Завершение чека..."_s
                                   << (QStringList{u"EndDocument()"_s, comment(4)} + refreshCalls())
                                   << u"Статус: Код 4"_s << false;
        QTest::newRow("cancel") << u"CmdCancel"_s << 0 << u"Отмена чека..."_s
                                << QStringList{u"CancelDocument()"_s} << u"Отмена чека..."_s << true;
        // A failed CancelDocument reports its code but does not refresh the document block.
        QTest::newRow("cancel fails: no refresh")
            << u"CmdCancel"_s << 4 << u"Отмена чека..."_s << QStringList{u"CancelDocument()"_s, comment(4)}
            << u"Статус: Код 4"_s << false;
    }
    void endAndCancel()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(QString, progress);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        QFETCH(bool, closes);
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        QString shownDuringCall;
        // chopped(2) removes the "()" of the expected first call, leaving the operation name, such
        // as "EndDocument".
        captureStatus(driver, form.get(), calls.first().chopped(2), &shownDuringCall, result);
        driver->clearCalls();
        trigger(form.get(), button);
        QCOMPARE(shownDuringCall, progress);
        QCOMPARE(driver->described(), calls);
        QCOMPARE(form->StatusText->text(), status);
        QCOMPARE(form->isVisible(), !closes);
        if (closes)
            QCOMPARE(form->result(), int(QDialog::Accepted));
        form->close();
    }

    // Closing through the close box only hides the window. It neither ends nor cancels the receipt
    // on the driver.
    void closeBoxMakesNoCall()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        driver->clearCalls();
        form->close();
        QVERIFY(!form->isVisible());
        QVERIFY(driver->calls().isEmpty());
    }

    void keysFireNothing()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        // Key events reach the focused line edit only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        driver->clearCalls();
        // Enter in a field fires no command; Escape does not leave the receipt without its window.
        form->TxtQuantity->setFocus();
        QTest::keyClick(form->TxtQuantity, Qt::Key_Return);
        QTest::keyClick(form->TxtQuantity, Qt::Key_Enter);
        QTest::keyClick(form->TxtQuantity, Qt::Key_Escape);
        // Escape on the window itself would normally reject a dialog. Here it must not close the
        // window and leave the receipt open without it.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(driver->calls().isEmpty());
        QVERIFY(form->isVisible());
        form->close();
    }

    // Each toggle of the box writes option 16 at once with 0 or 1. It does not read the option
    // back and does not write to the status line.
    void autoCloseBox()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6, 1, 1);
        QVERIFY(form->CheckAutoCloseReceipt->isChecked());
        driver->clearCalls();
        QTest::mouseClick(form->CheckAutoCloseReceipt, Qt::LeftButton);
        QVERIFY(!form->CheckAutoCloseReceipt->isChecked());
        QCOMPARE(driver->described(), QStringList{u"SetDriverOpt(16:short, 0:short)"_s});
        QTest::mouseClick(form->CheckAutoCloseReceipt, Qt::LeftButton);
        QCOMPARE(driver->described(),
                 (QStringList{u"SetDriverOpt(16:short, 0:short)"_s, u"SetDriverOpt(16:short, 1:short)"_s}));
        QCOMPARE(form->StatusText->text(), QString()); // the result is not shown
        form->close();
    }

    void statusWindowShowsPaperEnds()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        // Only GetDeviceInfo(44) is set to 1, so only the second row should come back checked.
        driver->setResultFor(u"GetDeviceInfo"_s, qint16(44), 1);
        driver->clearCalls();
        QStringList rows;
        bool printerOnly = false;
        QWidget *parentSeen = nullptr;
        // The callback receives the modal window opened by the click. It must close it, or the
        // click would not return.
        whenModal([&](QWidget *w) {
            auto *dlg = qobject_cast<dlgStatus *>(w);
            if (dlg) {
                printerOnly = dlg->m_bPrinterOnly;
                parentSeen = dlg->parentWidget();
                // Each row's text is recorded with " +" appended when the row is checked, so the
                // check state is part of the comparison.
                for (int i = 0; i < dlg->findChild<QTreeWidget *>(u"lvStatus"_s)->topLevelItemCount(); ++i)
                    rows << dlg->findChild<QTreeWidget *>(u"lvStatus"_s)->topLevelItem(i)->text(0) +
                                (dlg->findChild<QTreeWidget *>(u"lvStatus"_s)
                                             ->topLevelItem(i)
                                             ->checkState(0) == Qt::Checked
                                     ? u" +"_s
                                     : u""_s);
            }
            w->close();
        });
        QTest::mouseClick(form->CmdStatus, Qt::LeftButton);
        // The status window is opened in printer-only mode and parented to the sale window. It
        // reads exactly the two values listed below.
        QVERIFY(printerOnly);
        QCOMPARE(parentSeen, form.get());
        QCOMPARE(rows, (QStringList{u"Конец бумаги в подкладном принтере"_s,
                                    u"Конец бумаги в термо-принтере +"_s}));
        QCOMPARE(driver->described(),
                 (QStringList{u"GetDeviceInfo(43:short)"_s, u"GetDeviceInfo(44:short)"_s}));
        QVERIFY(form->isVisible());
        form->close();
    }

    void statisticsWindowUsesVersion()
    {
        auto driver = std::make_shared<RecordingDriver>();
        // Opened as v5. The statistics window receives this version, and at v5 its session list
        // has 40 rows.
        auto form = openSale(driver, 5);
        int sessionRows = -1;
        QWidget *parentSeen = nullptr;
        whenModal([&](QWidget *w) {
            if (auto *dlg = qobject_cast<dlgExtraInfo2 *>(w)) {
                sessionRows = dlg->findChild<QTreeWidget *>(u"lvSession"_s)->topLevelItemCount();
                parentSeen = dlg->parentWidget();
            }
            // Any modal window is closed, even one of an unexpected type, so a wrong window fails
            // the checks instead of hanging the test.
            w->close();
        });
        QTest::mouseClick(form->CmdExtraInfo, Qt::LeftButton);
        QCOMPARE(sessionRows, 40);
        QCOMPARE(parentSeen, form.get());
        form->close();
    }

    // A failing driver call is shown as "Ошибка: " followed by its message. The window stays open.
    void driverFailureIsShown()
    {
        auto driver = std::make_shared<RecordingDriver>();
        auto form = openSale(driver, 6);
        driver->setFailure(u"Item"_s, u"Неверный тип аргумента"_s);
        QTest::mouseClick(form->CmdItem, Qt::LeftButton);
        QCOMPARE(form->StatusText->text(), u"Ошибка: Неверный тип аргумента"_s);
        QVERIFY(form->isVisible());
        form->close();
    }

    void loadFailureIsShown()
    {
        auto driver = std::make_shared<RecordingDriver>();
        // A failure during the load is shown the same way, and the window still opens.
        driver->setFailure(u"GetDocInfo"_s, u"Нет связи"_s);
        auto form = openSale(driver, 6);
        QCOMPARE(form->StatusText->text(), u"Ошибка: Нет связи"_s);
        QVERIFY(form->isVisible());
        form->close();
    }
};

// Creates the application object Qt Widgets tests need and runs every private slot of tst_FormSale
// in order.
QTEST_MAIN(tst_FormSale)
#include "tst_formsale.moc"
