/*
 * Exercises the settings window against a scripted registrar driver, on the major/minor version
 * given to WindowFixture. Table-driven checks cover the static layout: option boxes with their
 * captions and tabs, radio groups, number fields, and the eight tab captions. Further cases check
 * the exact sequence of reads on first show, how each read value maps onto a control, the decoding
 * of date and time, and the header lines. Other cases check which controls are disabled for each
 * version, own-version answer (info 201) and shift state (info 4), with reason tooltips and page
 * notes. The last ones check that every page fits and that full cut is forced off on 4.1 and 4.2.
 */
#include "ModalHelper.h"
#include "OptionsWindow.h"
#include "WindowChecks.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace OptionsWindow;

namespace {

// The option check boxes: option number, control, caption, tab (1..8).
struct Box
{
    // Registrar option number, as used in GetDeviceOpt.
    int number;
    const char16_t *name;
    const char16_t *caption;
    // One-based tab index; the tests compare it with pageOf as tab - 1.
    int tab;
};
const Box kBoxes[] = {
    {3, u"CheckPrintTaxesInBill", u"Развернутая печать налогов", 1},
    {4, u"CheckPrintNDSInBill", u"Печать \"в т.ч. НДС\"", 1},
    {5, u"CheckPrintTaxRatesInBill", u"Печать ставок налогов", 1},
    {6, u"CheckPrintTaxesInReport", u"Печать ставок налогов на X и Z отчетах", 1},
    {8, u"CheckPrintQuantity", u"Печать количества покупок", 1},
    {9, u"CheckPrintSectionNum", u"Печать номера отдела", 1},
    {10, u"CheckFullCutCheck", u"Полная резка чека", 5},
    {11, u"CheckCenterHeader", u"Центрировать клише", 2},
    {12, u"CheckHeightTotal", u"Итог высоким шрифтом", 1},
    {13, u"CheckBoldTotal", u"Итог жирным шрифтом", 1},
    {14, u"CheckAsteriskTotal", u"\" * \" перед итогом", 1},
    {15, u"CheckCheckCashBeforeChange", u"Проверять наличие денег в кассе при подсчете сдачи", 5},
    {16, u"CheckPermitZeroTotalBill", u"Разрешать чек с нулевым итогом", 5},
    {17, u"CheckMinuteBeep", u"Ежеминутный сигнал", 5},
    {18, u"CheckDisableSaleWithOpenDrawer", u"Блокировать продажи при открытом денежном ящике", 5},
    {19, u"CheckUseBothPrinters", u"Печать на обоих принтерах", 5},
    {20, u"CheckAlwaysOpenDrawer", u"Всегда открывать денежный ящик (даже если открыт)", 5},
    {21, u"CheckGeneralQuantity", u"Счетчик покупок - общее количество", 5},
    {24, u"CheckPrintEKLZ", u"Выводить контрольную ленту из ЭКЛЗ при снятии Z-отчета", 5},
    {25, u"CheckPrintDelimiter", u"Печатать строку - разделитель перед содержимым чека", 1},
    {26, u"CheckPrintSessionDateTime", u"Печатать дату и время начала смены на X и Z-отчетах", 1},
    {27, u"CheckAlwaysTakeOffZReport", u"Снимать Z-отчет при закрытии ККМ всегда", 5},
    {28, u"CheckCountStorno", u"Вести учет сторно и коррекции", 5},
    {29, u"CheckTotalSum", u"Накопление всех итогов", 5},
    {30, u"CheckLockDrawer", u"Полностью блокировать денежный ящик", 5},
    {31, u"CheckPrintZeroSumTax1", u"По налогу 1", 1},
    {32, u"CheckPrintZeroSumTax2", u"По налогу 2", 1},
    {33, u"CheckPrintZeroSumTax3", u"По налогу 3", 1},
    {34, u"CheckPrintZeroSumTax4", u"По налогу 4", 1},
    {35, u"CheckExecuteS1",
     u"Выполнять команды чтения информации S1 и сброса ошибки  при превышении лимита смены", 6},
    {36, u"CheckPrintLineBetweenSales", u"Печатать линии между записями о продажах", 1},
    {42, u"CheckPrintTaxYield", u"Печатать налогооблагаемую базу на чеке", 1},
    {45, u"CheckStartSessionNotNullMoney", u"Перенос остатка в кассе на следующую смену", 5},
    {47, u"ClockOnCheck", u"Часы включены", 8},
    {49, u"PrintPic1Check", u"Печатать рисунок 1", 8},
    {50, u"PrintPic2Check", u"Печатать рисунок 2", 8},
    {51, u"PrintPic3Check", u"Печатать рисунок 3", 8},
};

// Captions shared by the three rounding groups (options 23, 43, 44), in button-index order.
const QStringList kRounding = {u"Округление вниз"_s, u"Округление 4/5"_s, u"Округление вверх"_s};

// The device options read at load, in order.
const int kLoadOrder[] = {3,  5,  6,  4,  10, 9,  8,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                          43, 44, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 42, 45};

// Formats a GetDeviceInfo call the way the driver describes it, for example info(201) gives
// "GetDeviceInfo(201:short)".
QString info(int n)
{
    return u"GetDeviceInfo(%1:short)"_s.arg(n);
}

// Controls that depend on the version or the shift (option buttons one by one).
QStringList watchedControls()
{
    // The list holds every check box from kBoxes, each radio button as group_index, and the
    // remaining fields, spin boxes and buttons. The enabling case reports those among them that
    // are disabled.
    QStringList names;
    for (const Box &b : kBoxes)
        names << s(b.name);
    for (const auto &[group, count] : QList<std::pair<QString, int>>{{u"OptionDateFormat"_s, 3},
                                                                     {u"OptionRounding"_s, 3},
                                                                     {u"OptionRoundupTaxYield"_s, 3},
                                                                     {u"OptionRoundUpTax"_s, 3},
                                                                     {u"opCodePage"_s, 3},
                                                                     {u"PaperTypeOption"_s, 5},
                                                                     {u"opCodeType"_s, 9},
                                                                     {u"opBarCodeAlignment"_s, 3},
                                                                     {u"OpBarCodeFontSize"_s, 2}})
        for (int i = 0; i < count; ++i)
            names << u"%1_%2"_s.arg(group).arg(i);
    names << u"TxtSessionTimeLimit"_s << u"udSessionTimeLimit"_s << u"TxtStartBarCodeHeight"_s
          << u"udStartBarCodeHeight"_s << u"TxtEndBarCodeHeight"_s << u"udEndBarCodeHeight"_s
          << u"ClockCorrectionText"_s << u"TxtBarCode"_s << u"TxtBarCodeHeight"_s << u"udBarCodeHeight"_s
          << u"TxtScaling"_s << u"udScaling"_s << u"TxtWidth"_s << u"udWidth"_s << u"CheckPrintCodeBefore"_s
          << u"CheckPrintCodeAfter"_s << u"CmdProgramBarCode"_s << u"TxtBarCodeDirect"_s
          << u"CmdProgramBarCodeDirect"_s << u"TxtImageFileName"_s << u"CmdBrowseImageFile"_s
          << u"TxtNumImage"_s << u"udNumImage"_s << u"CmdLoadImage"_s << u"CmdSetImage"_s
          << u"CmdDeleteImage"_s << u"cmdLoadImages"_s << u"cmdSetPrintPic"_s << u"CmdSetHeader"_s
          << u"CmdSetDate"_s << u"CmdSetTime"_s;
    return names;
}

// Expands a radio group into its button names; buttons(u"OptionRounding"_s, 3) gives
// OptionRounding_0, OptionRounding_1 and OptionRounding_2.
QStringList buttons(const QString &group, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << u"%1_%2"_s.arg(group).arg(i);
    return names;
}

// The controls disabled while a shift is open, on any version; they include the date-format and
// discount-rounding buttons.
const QStringList kShiftLocked =
    QStringList{u"CheckPrintTaxesInBill"_s,     u"CheckPrintTaxRatesInBill"_s, u"CheckPrintNDSInBill"_s,
                u"CheckPrintSectionNum"_s,      u"CheckPrintQuantity"_s,       u"CheckCenterHeader"_s,
                u"CheckHeightTotal"_s,          u"CheckBoldTotal"_s,           u"CheckAsteriskTotal"_s,
                u"CheckGeneralQuantity"_s,      u"CheckPrintDelimiter"_s,      u"CheckPrintSessionDateTime"_s,
                u"CheckAlwaysTakeOffZReport"_s, u"CheckCountStorno"_s,         u"CheckTotalSum"_s,
                u"CheckPrintZeroSumTax1"_s,     u"CheckPrintZeroSumTax2"_s,    u"CheckPrintZeroSumTax3"_s,
                u"CheckPrintZeroSumTax4"_s,     u"TxtSessionTimeLimit"_s,      u"udSessionTimeLimit"_s} +
    buttons(u"OptionDateFormat"_s, 3) + buttons(u"OptionRounding"_s, 3);
// Bar-code and image controls that the enabling table shows disabled on 6.0, 3.0 and 2.5.
const QStringList kBarCodeAndImages =
    QStringList{
        u"TxtBarCode"_s,          u"TxtBarCodeHeight"_s,  u"udBarCodeHeight"_s,  u"TxtScaling"_s,
        u"udScaling"_s,           u"TxtWidth"_s,          u"udWidth"_s,          u"CheckPrintCodeBefore"_s,
        u"CheckPrintCodeAfter"_s, u"CmdProgramBarCode"_s, u"TxtImageFileName"_s, u"TxtNumImage"_s,
        u"udNumImage"_s,          u"CmdLoadImage"_s,      u"CmdSetImage"_s,      u"CmdDeleteImage"_s} +
    buttons(u"opCodeType"_s, 9) + buttons(u"opBarCodeAlignment"_s, 3) + buttons(u"OpBarCodeFontSize"_s, 2);
// Start/end bar-code heights and direct bar-code controls, disabled only where the window's own
// version read is 2.
const QStringList kHeightsAndMask = {u"TxtStartBarCodeHeight"_s, u"udStartBarCodeHeight"_s,
                                     u"TxtEndBarCodeHeight"_s,   u"udEndBarCodeHeight"_s,
                                     u"TxtBarCodeDirect"_s,      u"CmdProgramBarCodeDirect"_s};
// Clock, picture and paper-type controls of the last tab, enabled only on major 6 in the enabling
// table.
const QStringList kPrinterPage = QStringList{u"ClockOnCheck"_s, u"ClockCorrectionText"_s, u"PrintPic1Check"_s,
                                             u"PrintPic2Check"_s, u"PrintPic3Check"_s} +
                                 buttons(u"PaperTypeOption"_s, 5);
const QStringList kOwnVersion3 = {u"CheckLockDrawer"_s, u"CheckExecuteS1"_s, u"CheckPrintLineBetweenSales"_s};
// Option 45, enabled only on majors 6 and 7 in the enabling table.
const QString kKeepMoney = u"CheckStartSessionNotNullMoney"_s;

} // namespace

class tst_FormOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // No window is left open.
    void cleanup() { QCOMPARE(visibleTopLevels(), QWidgetList()); }

    void window()
    {
        WindowFixture f;
        FormOptions w(f.context);
        QCOMPARE(w.objectName(), u"FormOptions"_s);
        QCOMPARE(w.windowTitle(), u"Настройки"_s);
        auto *tabs = w.findChild<QTabBar *>(u"tbsOptions"_s);
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        QCOMPARE(captions, (QStringList{u"Печать"_s, u"Заголовок"_s, u"Дата/Время"_s, u"Округление"_s,
                                        u"Прочее"_s, u"Прочее 2"_s, u"Штрих-код"_s, u"ЛМ470Д"_s}));
        QCOMPARE(w.findChild<QPushButton *>(u"CmdApply"_s)->text(), u"Применить"_s);
        QCOMPARE(w.findChild<QPushButton *>(u"CmdCancel"_s)->text(), u"Закрыть"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"StatusText"_s), u"Статус"_s);
        // Apply starts disabled and, per loadedValues, stays so after loading.
        QVERIFY(!w.findChild<QPushButton *>(u"CmdApply"_s)->isEnabled());
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    void optionBoxes()
    {
        WindowFixture f;
        FormOptions w(f.context);
        for (const Box &b : kBoxes) {
            auto *box = w.findChild<QCheckBox *>(s(b.name));
            QVERIFY2(box, qPrintable(s(b.name)));
            QCOMPARE(box->text(), s(b.caption));
            // Each box must exist, carry its exact caption and sit on its table tab.
            QCOMPARE(pageOf(&w, s(b.name)), b.tab - 1);
        }
        // The zero-total boxes share their frame.
        auto *frame =
            qobject_cast<QGroupBox *>(w.findChild<QWidget *>(u"CheckPrintZeroSumTax1"_s)->parentWidget());
        QVERIFY(frame);
        QCOMPARE(frame->title(), u"Печатать нулевые итоги в отчетах"_s);
        for (int n = 2; n <= 4; ++n)
            QVERIFY(frame->isAncestorOf(w.findChild<QWidget *>(u"CheckPrintZeroSumTax%1"_s.arg(n))));
    }

    void optionGroups_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("tab");
        // Row names are the option numbers the groups load from; "driver 11" is driver option 11
        // and "paper type" is info 45.
        QTest::newRow("22") << u"OptionDateFormat"_s << u"Формат даты"_s
                            << QStringList{u"День - Месяц - Год"_s, u"Год - Месяц - День"_s,
                                           u"Месяц - День - Год"_s}
                            << 3;
        QTest::newRow("23") << u"OptionRounding"_s << u"Округление при расчете скидок и количества"_s
                            << kRounding << 4;
        QTest::newRow("43") << u"OptionRoundupTaxYield"_s << u"Округление при расчете налогооблагаемой базы"_s
                            << kRounding << 4;
        QTest::newRow("44") << u"OptionRoundUpTax"_s << u"Округление при расчете налогов"_s << kRounding << 4;
        QTest::newRow("driver 11") << u"opCodePage"_s << u"Кодовая страница"_s
                                   << QStringList{u"Кодовая страница Тарвик"_s, u"Windows 1251"_s,
                                                  u"Dos 866"_s}
                                   << 6;
        QTest::newRow("paper type") << u"PaperTypeOption"_s << u"Тип бумаги"_s
                                    << QStringList{u"0 Чёрно-белая стандартная бумага (Kanzaki P-310)"_s,
                                                   u"1 Двухцветная чёрно-красная (Kanzaki P-310RB)"_s,
                                                   u"4 Двухцветная чёрно-синяя (Kanzaki P-320BB)"_s,
                                                   u"5 Двухцветная чёрно-красная (Kanzaki P-320PB)"_s,
                                                   u"255 Двухцветная чёрно-красная (другая)"_s}
                                    << 8;
    }
    void optionGroups()
    {
        QFETCH(QString, group);
        QFETCH(QString, frame);
        QFETCH(QStringList, captions);
        QFETCH(int, tab);
        WindowFixture f;
        FormOptions w(f.context);
        auto *g = w.findChild<QButtonGroup *>(group);
        QVERIFY(g);
        QCOMPARE(g->buttons().size(), captions.size());
        for (int i = 0; i < captions.size(); ++i) {
            auto *b = w.findChild<QRadioButton *>(u"%1_%2"_s.arg(group).arg(i));
            QVERIFY(b);
            // A button's id in its group equals its position in the name suffix and the caption
            // list, so a loaded value selects the button of that index.
            QCOMPARE(g->id(b), i);
            QCOMPARE(b->text(), captions.at(i));
            // Every button of a group must sit directly in a group box carrying the frame title.
            QCOMPARE(qobject_cast<QGroupBox *>(b->parentWidget())->title(), frame);
        }
        QCOMPARE(pageOf(&w, group + u"_0"_s), tab - 1);
    }

    void numberFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("upDown");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("tab");
        // Shift duration is limited to 1..24 and starts at 24; both bar-code heights range 0..3
        // and start at 0.
        QTest::newRow("37") << u"TxtSessionTimeLimit"_s << u"udSessionTimeLimit"_s
                            << u"Продолжительность смены"_s << 1 << 24 << 24 << 6;
        QTest::newRow("38") << u"TxtStartBarCodeHeight"_s << u"udStartBarCodeHeight"_s << u"В начале чека"_s
                            << 0 << 3 << 0 << 7;
        QTest::newRow("39") << u"TxtEndBarCodeHeight"_s << u"udEndBarCodeHeight"_s << u"В конце чека"_s << 0
                            << 3 << 0 << 7;
        // The clock correction field has no spin box, so min, max and initial are unused and the
        // case returns after checking label and page.
        QTest::newRow("48") << u"ClockCorrectionText"_s << QString()
                            << u"Поправка суточного хода часов (от -31 до 31)"_s << 0 << 0 << 0 << 8;
    }
    void numberFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, upDown);
        QFETCH(QString, label);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, initial);
        QFETCH(int, tab);
        WindowFixture f;
        FormOptions w(f.context);
        QCOMPARE(WindowFixture::labelOf(&w, field), label);
        QCOMPARE(pageOf(&w, field), tab - 1);
        if (upDown.isEmpty())
            return;
        auto *u = w.findChild<QSpinBox *>(upDown);
        QCOMPARE(u->minimum(), min);
        QCOMPARE(u->maximum(), max);
        QCOMPARE(u->value(), initial);
        QCOMPARE(pageOf(&w, upDown), tab - 1);
    }

    void loadOrder_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("version 6") << 6;
        QTest::newRow("version 5") << 5;
        QTest::newRow("version 7") << 7;
        QTest::newRow("version 2") << 2;
    }
    void loadOrder()
    {
        QFETCH(int, major);
        // Minor 1 keeps the version checks that depend on the minor out of this ordering case.
        WindowFixture f(major, 1);
        FormOptions w(f.context);
        w.show();
        // The window's own version read (201) and the shift state (4) come first, then the options
        // in kLoadOrder.
        QStringList expected = {info(201), info(4)};
        for (int n : kLoadOrder)
            expected << u"GetDeviceOpt(%1:short)"_s.arg(n);
        // Only major 6 reads paper type (info 45) and options 47–51; majors 5, 7 and 2 skip them.
        if (major == 6) {
            expected << info(45);
            for (int n = 47; n <= 51; ++n)
                expected << u"GetDeviceOpt(%1:short)"_s.arg(n);
        }
        // Header line n is read as text 30 + n, immediately followed by its bold flag, info 90 +
        // n; for n = 1 that is 31 then 91.
        for (int n = 1; n <= 8; ++n)
            expected << u"GetTextDeviceInfo(%1:short)"_s.arg(30 + n) << info(90 + n);
        // The load ends with the model text (24), driver option 11, date (31), time (30), then
        // info 201 and 202.
        expected << u"GetTextDeviceInfo(24:short)"_s << u"GetDriverOpt(11:short)"_s << info(31) << info(30)
                 << info(201) << info(202);
        QCOMPARE(f.driver->described(), expected);
        QCOMPARE(WindowFixture::status(&w), QString());
        // Shown again, the window reads nothing more.
        w.hide();
        f.driver->clearCalls();
        // After hide and a cleared log, a second show must not read again, so the load happens
        // once per window.
        w.show();
        QVERIFY(f.driver->calls().isEmpty());
    }

    // What the controls show for the values read (choice made: a value a control cannot show leaves
    // it clear or with no button chosen).
    void loadedValues_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown"); // "ticked", "clear", a button index, "none", a field's text

        const QString opt = u"GetDeviceOpt"_s;
        // Box options tick only for exactly 1; 0, 2 and -1 all leave the box clear.
        QTest::newRow("box 1") << 6 << opt << 17 << 1 << u"CheckMinuteBeep"_s << u"ticked"_s;
        QTest::newRow("box 0") << 6 << opt << 17 << 0 << u"CheckMinuteBeep"_s << u"clear"_s;
        QTest::newRow("box 2") << 6 << opt << 3 << 2 << u"CheckPrintTaxesInBill"_s << u"clear"_s;
        QTest::newRow("box -1") << 6 << opt << 42 << -1 << u"CheckPrintTaxYield"_s << u"clear"_s;
        // A group selects the button whose index equals the value; values outside 0..2, such as 3
        // or -1, select nothing.
        QTest::newRow("group 2") << 6 << opt << 44 << 2 << u"OptionRoundUpTax"_s << u"2"_s;
        QTest::newRow("group 0") << 6 << opt << 22 << 0 << u"OptionDateFormat"_s << u"0"_s;
        QTest::newRow("group 3") << 6 << opt << 23 << 3 << u"OptionRounding"_s << u"none"_s;
        QTest::newRow("group -1") << 6 << opt << 43 << -1 << u"OptionRoundupTaxYield"_s << u"none"_s;
        QTest::newRow("code page 2") << 6 << u"GetDriverOpt"_s << 11 << 2 << u"opCodePage"_s << u"2"_s;
        QTest::newRow("code page 3") << 6 << u"GetDriverOpt"_s << 11 << 3 << u"opCodePage"_s << u"none"_s;
        // Paper buttons follow the order 0, 1, 4, 5, 255 of their captions, so 4 selects button 2
        // and 255 selects button 4. The unlisted 3 selects nothing, and on version 5 nothing is
        // selected at all.
        QTest::newRow("paper 4") << 6 << u"GetDeviceInfo"_s << 45 << 4 << u"PaperTypeOption"_s << u"2"_s;
        QTest::newRow("paper 255") << 6 << u"GetDeviceInfo"_s << 45 << 255 << u"PaperTypeOption"_s << u"4"_s;
        QTest::newRow("paper 3") << 6 << u"GetDeviceInfo"_s << 45 << 3 << u"PaperTypeOption"_s << u"none"_s;
        QTest::newRow("paper, version 5")
            << 5 << u"GetDeviceInfo"_s << 45 << 1 << u"PaperTypeOption"_s << u"none"_s;
        // The clock box ticks for 2 on version 6 but is shown ticked on version 5 even for 0, so
        // below 6 the value read is not applied.
        QTest::newRow("clock 2") << 6 << opt << 47 << 2 << u"ClockOnCheck"_s << u"ticked"_s;
        QTest::newRow("clock 0") << 6 << opt << 47 << 0 << u"ClockOnCheck"_s << u"clear"_s;
        QTest::newRow("clock, version 5") << 5 << opt << 47 << 0 << u"ClockOnCheck"_s << u"ticked"_s;
        // The correction field shows the value as read on 6, -7 giving "-7"; on 5 it stays "0"
        // whatever the registrar returns.
        QTest::newRow("correction") << 6 << opt << 48 << -7 << u"ClockCorrectionText"_s << u"-7"_s;
        QTest::newRow("correction, version 5") << 5 << opt << 48 << 9 << u"ClockCorrectionText"_s << u"0"_s;
        QTest::newRow("picture 1") << 6 << opt << 49 << 1 << u"PrintPic1Check"_s << u"ticked"_s;
        QTest::newRow("picture 2") << 6 << opt << 50 << 2 << u"PrintPic2Check"_s << u"clear"_s;
        QTest::newRow("picture, version 7") << 7 << opt << 51 << 1 << u"PrintPic3Check"_s << u"clear"_s;
        QTest::newRow("45, version 6") << 6 << opt << 45 << 1 << kKeepMoney << u"ticked"_s;
        QTest::newRow("45, version 5") << 5 << opt << 45 << 1 << kKeepMoney << u"clear"_s;
        QTest::newRow("45, version 7") << 7 << opt << 45 << 1 << kKeepMoney << u"clear"_s;
        // Shift duration is shown with a leading space. Values outside 1..24 (0, -3, 25) fall back
        // to " 24", and an end height of 7, outside 0..3, falls back to " 0".
        QTest::newRow("shift 12") << 6 << opt << 37 << 12 << u"TxtSessionTimeLimit"_s << u" 12"_s;
        QTest::newRow("shift 0") << 6 << opt << 37 << 0 << u"TxtSessionTimeLimit"_s << u" 24"_s;
        QTest::newRow("shift -3") << 6 << opt << 37 << -3 << u"TxtSessionTimeLimit"_s << u" 24"_s;
        QTest::newRow("shift 25") << 6 << opt << 37 << 25 << u"TxtSessionTimeLimit"_s << u" 24"_s;
        QTest::newRow("start height 2") << 6 << opt << 38 << 2 << u"TxtStartBarCodeHeight"_s << u" 2"_s;
        QTest::newRow("end height 3") << 6 << opt << 39 << 3 << u"TxtEndBarCodeHeight"_s << u" 3"_s;
        QTest::newRow("end height 7") << 6 << opt << 39 << 7 << u"TxtEndBarCodeHeight"_s << u" 0"_s;
    }
    void loadedValues()
    {
        QFETCH(int, major);
        QFETCH(QString, operation);
        QFETCH(int, number);
        QFETCH(int, value);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        // Only the one scripted answer differs from the fixture's defaults; the case then reads
        // the named control back in the form fitting its type.
        WindowFixture f(major, 1);
        f.driver->setResultFor(operation, qint16(number), value);
        FormOptions w(f.context);
        w.show();
        QString actual;
        // A line edit is read as text, a button group by the index chosen (or "none"), anything
        // else as a ticked or clear box.
        if (auto *field = w.findChild<QLineEdit *>(control))
            actual = field->text();
        else if (w.findChild<QButtonGroup *>(control))
            actual = chosen(&w, control) < 0 ? u"none"_s : QString::number(chosen(&w, control));
        else
            actual = ticked(&w, control) ? u"ticked"_s : u"clear"_s;
        QCOMPARE(actual, shown);
        QVERIFY(!w.findChild<QPushButton *>(u"CmdApply"_s)->isEnabled());
    }

    void dateAndTime_data()
    {
        QTest::addColumn<int>("date");
        QTest::addColumn<int>("time");
        QTest::addColumn<QStringList>("fields"); // day, month, year, hour, minutes, seconds
        // The date is read as a number of the form DDMMYY and the time as HHMMSS, with leading
        // zeros lost: 10304 gives 01.03.2004 and 93005 gives 09:30:05.
        QTest::newRow("five digits") << 10304 << 93005
                                     << QStringList{u"01"_s, u"03"_s, u"2004"_s, u"09"_s, u"30"_s, u"05"_s};
        QTest::newRow("six digits") << 311299 << 235959
                                    << QStringList{u"31"_s, u"12"_s, u"2099"_s, u"23"_s, u"59"_s, u"59"_s};
        // A time of 0 gives 00:00:00, and 1001 has no day digits left, so the day shows "00" with
        // month 10 and year 2001.
        QTest::newRow("midnight") << 10100 << 0
                                  << QStringList{u"01"_s, u"01"_s, u"2000"_s, u"00"_s, u"00"_s, u"00"_s};
        QTest::newRow("four digits") << 1001 << 59
                                     << QStringList{u"00"_s, u"10"_s, u"2001"_s, u"00"_s, u"00"_s, u"59"_s};
    }
    void dateAndTime()
    {
        QFETCH(int, date);
        QFETCH(int, time);
        QFETCH(QStringList, fields);
        WindowFixture f;
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(31), date);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(30), time);
        FormOptions w(f.context);
        const QStringList names = {u"TxtDay"_s,  u"TxtMonth"_s, u"TxtYear"_s,
                                   u"TxtHour"_s, u"TxtMin"_s,   u"TxtSec"_s};
        QStringList before;
        for (const QString &n : names)
            before << WindowFixture::text(&w, n);
        // Before show, the fields hold their built-in values rather than the scripted ones, which
        // proves they are filled only at show time.
        QCOMPARE(before, (QStringList{u"1"_s, u"3"_s, u"2004"_s, u"0"_s, u"0"_s, u"0"_s}));
        w.show();
        QStringList after;
        for (const QString &n : names)
            after << WindowFixture::text(&w, n);
        QCOMPARE(after, fields);
    }

    void headerAndVersions_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("note");
        QTest::newRow("version 2") << 2 << true;
        QTest::newRow("version 3") << 3 << false;
        QTest::newRow("version 6") << 6 << false;
    }
    void headerAndVersions()
    {
        QFETCH(int, major);
        QFETCH(bool, note);
        // Minor 4 is used so the minor field can be told apart from the major.
        WindowFixture f(major, 4);
        for (int n = 1; n <= 8; ++n) {
            f.driver->setResultFor(u"GetTextDeviceInfo"_s, qint16(30 + n), u"Строка %1"_s.arg(n));
            f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(90 + n), n == 2 ? 1 : (n == 3 ? 2 : 0));
        }
        f.driver->setResultFor(u"GetTextDeviceInfo"_s, qint16(24), u"Tarvik 402TK"_s);
        FormOptions w(f.context);
        // Before show, every header line carries the same placeholder text, which the read lines
        // replace on show.
        QCOMPARE(WindowFixture::text(&w, u"TxtHeader_0"_s), u"Tarvik 402"_s);
        QCOMPARE(WindowFixture::text(&w, u"TxtHeader_7"_s), u"Tarvik 402"_s);
        w.show();
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(WindowFixture::text(&w, u"TxtHeader_%1"_s.arg(n - 1)), u"Строка %1"_s.arg(n));
            QCOMPARE(ticked(&w, u"CheckBoldHeader_%1"_s.arg(n - 1)), n == 2); // bold only for exactly 1
        }
        auto *label = w.findChild<QLabel *>(u"lblHeaderInfo"_s);
        QCOMPARE(label->text(),
                 u"Данная версия ФР Тарвик не поддерживает получение загруженного заголовка чека"_s);
        // The note that the header cannot be read back is shown only on version 2; versions 3 and
        // 6 hide it.
        QCOMPARE(!label->isHidden(), note);
        // The version field shows the model text read as item 24 unchanged, while the major and
        // minor fields show the fixture's numbers.
        QCOMPARE(WindowFixture::text(&w, u"VersionText"_s), u"Tarvik 402TK"_s);
        QCOMPARE(WindowFixture::text(&w, u"MajorVersionText"_s), QString::number(major));
        QCOMPARE(WindowFixture::text(&w, u"MinorVersionText"_s), u"4"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"VersionText"_s), u"Версия"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"MajorVersionText"_s), u"Версия (ст)"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"MinorVersionText"_s), u"Версия (мл)"_s);
        QVERIFY(w.findChild<QLineEdit *>(u"VersionText"_s)->isReadOnly());
        // The header lines are typed in a fixed-pitch font, up to 48 characters each.
        auto *line = w.findChild<QLineEdit *>(u"TxtHeader_0"_s);
        QVERIFY(QFontInfo(line->font()).fixedPitch());
        QCOMPARE(line->maxLength(), 48);
        // The header line has no buddy label; it is named through its accessible name instead.
        QCOMPARE(WindowFixture::labelOf(&w, u"TxtHeader_0"_s), QString()); // named by the column caption
        QCOMPARE(line->accessibleName(), u"Заголовок, строка 1"_s);
    }

    // Disabled controls by version and shift; `own` is the major version the window reads itself.
    void enabling_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("own");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QStringList>("disabled");

        // On 6.1 with the shift closed nothing watched is disabled. The rows show the sets adding
        // up: a lower minor, another major, an open shift or a different own-version answer each
        // add their own group.
        QTest::newRow("6.1") << 6 << 1 << 6 << false << QStringList();
        QTest::newRow("6.1, shift open") << 6 << 1 << 6 << true << kShiftLocked;
        QTest::newRow("6.0") << 6 << 0 << 6 << false << kBarCodeAndImages;
        QTest::newRow("7.1") << 7 << 1 << 7 << false << kPrinterPage;
        QTest::newRow("5.1") << 5 << 1 << 5 << false << (kPrinterPage + QStringList{kKeepMoney});
        QTest::newRow("4.3") << 4 << 3 << 4 << false << (kPrinterPage + QStringList{kKeepMoney});
        // Full cut is disabled on 4.1 and 4.2 but not on 4.3, matching fullCutCleared.
        QTest::newRow("4.2") << 4 << 2 << 4 << false
                             << (kPrinterPage + QStringList{kKeepMoney, u"CheckFullCutCheck"_s});
        QTest::newRow("4.1, shift open")
            << 4 << 1 << 4 << true
            << (kShiftLocked + kPrinterPage + QStringList{kKeepMoney, u"CheckFullCutCheck"_s});
        QTest::newRow("3.0") << 3 << 0 << 3 << false
                             << (kBarCodeAndImages + kPrinterPage + QStringList{kKeepMoney});
        QTest::newRow("2.5") << 2 << 5 << 2 << false
                             << (kOwnVersion3 + kBarCodeAndImages + kHeightsAndMask + kPrinterPage +
                                 QStringList{kKeepMoney});
        // The own-version answer alone decides kOwnVersion3 and kHeightsAndMask. A 6.1 fixture
        // answering 2 loses the three kOwnVersion3 boxes, and a 2.5 fixture answering 6 keeps
        // them.
        QTest::newRow("6.1 reading itself as 2") << 6 << 1 << 2 << false << kOwnVersion3;
        QTest::newRow("2.5 reading itself as 6")
            << 2 << 5 << 6 << false
            << (kBarCodeAndImages + kHeightsAndMask + kPrinterPage + QStringList{kKeepMoney});
    }
    void enabling()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, own);
        QFETCH(bool, shift);
        QFETCH(QStringList, disabled);
        WindowFixture f(major, minor);
        // Info 201 is the window's own version read, and info 4 the shift state, 1 for open.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(201), own);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), shift ? 1 : 0);
        FormOptions w(f.context);
        w.show();
        QStringList actual;
        // Only controls in watchedControls are considered, and enabledOnPage judges each on its
        // own page. Both lists are sorted, so order does not matter.
        for (const QString &name : watchedControls())
            if (!enabledOnPage(&w, name))
                actual << name;
        actual.sort();
        disabled.sort();
        QCOMPARE(actual, disabled);
        const bool paperFrame = major == 6;
        // The paper-type frame itself must be enabled only on major 6, separately from its
        // buttons.
        QCOMPARE(enabledOnPage(&w, u"fraPaperType"_s), paperFrame);
    }

    // A disabled control tells why in its tooltip, and its page in a note under the pages; with nothing
    // disabled no page has a note. An empty control: every page is checked for no note.
    void disabledReasons_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("note"); // the reasons the control's page shows
        // Reason texts: the shift lock, and "not supported by model M.m" with the fixture's
        // version filled in.
        const QString shift = u"Изменяется только при закрытой смене"_s;
        const QString lacks41 = u"Не поддерживается моделью 4.1"_s;
        QTest::newRow("6.1, shift closed") << 6 << 1 << false << QString() << QString() << QStringList();
        QTest::newRow("6.1, shift closed, print option")
            << 6 << 1 << false << u"CheckPrintTaxesInBill"_s << QString() << QStringList();
        QTest::newRow("6.1, shift open")
            << 6 << 1 << true << u"CheckPrintTaxesInBill"_s << shift << QStringList{shift};
        QTest::newRow("6.1, shift open, date format")
            << 6 << 1 << true << u"OptionDateFormat_1"_s << shift << QStringList{shift};
        QTest::newRow("6.1, shift open, shift duration")
            << 6 << 1 << true << u"udSessionTimeLimit"_s << shift << QStringList{shift};
        // A control that stays enabled has no tooltip, yet its page note still lists the shift
        // reason, because other boxes on tab 1 are locked.
        QTest::newRow("6.1, shift open, changeable")
            << 6 << 1 << true << u"CheckPrintTaxesInReport"_s << QString() << QStringList{shift};
        QTest::newRow("4.1, full cut")
            << 4 << 1 << false << u"CheckFullCutCheck"_s << lacks41 << QStringList{lacks41};
        // The full-cut box shows only the model reason. Its page, tab 5, also holds shift-locked
        // boxes such as the general-quantity counter, so the note lists both reasons.
        QTest::newRow("4.1, shift open, full cut")
            << 4 << 1 << true << u"CheckFullCutCheck"_s << lacks41 << QStringList{shift, lacks41};
        QTest::newRow("5.1, clock") << 5 << 1 << false << u"ClockOnCheck"_s
                                    << u"Не поддерживается моделью 5.1"_s
                                    << QStringList{u"Не поддерживается моделью 5.1"_s};
        QTest::newRow("2.5, bar codes")
            << 2 << 5 << false << u"TxtStartBarCodeHeight"_s << u"Не поддерживается моделью 2.5"_s
            << QStringList{u"Не поддерживается моделью 2.5"_s};
    }
    void disabledReasons()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, shift);
        QFETCH(QString, control);
        QFETCH(QString, reason);
        QFETCH(QStringList, note);
        WindowFixture f(major, minor);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), shift ? 1 : 0);
        FormOptions w(f.context);
        w.show();
        auto *noteLabel = w.findChild<QLabel *>(u"lblDisabledNote"_s);
        QVERIFY(noteLabel);
        // With no control named, every one of the eight pages is selected in turn, and the note
        // must stay hidden on each.
        if (control.isEmpty()) {
            for (int page = 0; page < 8; ++page) {
                selectPage(&w, page);
                QVERIFY2(!noteLabel->isVisibleTo(&w), qPrintable(noteLabel->text()));
            }
            return;
        }
        showPageOf(&w, control);
        QCOMPARE(enabledOnPage(&w, control), reason.isEmpty());
        QCOMPARE(w.findChild<QWidget *>(control)->toolTip(), reason);
        QCOMPARE(noteLabel->isVisibleTo(&w), !note.isEmpty());
        if (!note.isEmpty()) {
            // The note joins its reasons with ". ", so it is split on that separator and compared
            // without regard to order.
            QStringList shown = noteLabel->text().split(u". "_s);
            shown.sort();
            note.sort();
            QCOMPARE(shown, note);
        }
        QCOMPARE(clippedControls(&w), QStringList());
    }

    // Every page whole at the window's size, every control named. TARVIK_SCREENSHOTS=folder saves the
    // pages as pictures.
    void pagesFit_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("version 6") << 6;
        QTest::newRow("version 2") << 2; // with the note on the header page
    }
    void pagesFit()
    {
        QFETCH(int, major);
        WindowFixture f(major, 1);
        // Every text read answers a long address-like line, and the model and a late date and time
        // are set, so each page is checked at its widest content.
        f.driver->setResult(u"GetTextDeviceInfo"_s, u"ООО \"Ромашка\", г. Москва, ул. Садовая, д. 1"_s);
        f.driver->setResultFor(u"GetTextDeviceInfo"_s, qint16(24), u"Tarvik 402TK %1.1"_s.arg(major));
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(31), 311224);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(30), 235959);
        FormOptions w(f.context);
        w.show();
        QCOMPARE(unnamedControls(&w), QStringList());
        const QString shots = qEnvironmentVariable("TARVIK_SCREENSHOTS");
        for (int page = 0; page < 8; ++page) {
            selectPage(&w, page);
            // Selecting page N must show its container picOptions_N before clipping is checked.
            QVERIFY(w.findChild<QWidget *>(u"picOptions_%1"_s.arg(page))->isVisible());
            // When TARVIK_SCREENSHOTS is set, each page is saved as
            // FormOptions-v<major>-page<N>.png in that folder, and a failed save fails the case.
            if (!shots.isEmpty())
                QVERIFY(
                    w.grab().save(u"%1/FormOptions-v%2-page%3.png"_s.arg(shots).arg(major).arg(page + 1)));
            const QStringList clipped = clippedControls(&w);
            QVERIFY2(clipped.isEmpty(), qPrintable(u"page %1: "_s.arg(page + 1) + clipped.join(u", "_s)));
        }
    }

    // On 4.1 and 4.2 the full-cut box is cleared, whatever the registrar holds.
    void fullCutCleared_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("ticked");
        // Minors 0 and 3 keep the tick read from the registrar; 1 and 2 clear it.
        QTest::newRow("4.0") << 0 << true;
        QTest::newRow("4.1") << 1 << false;
        QTest::newRow("4.2") << 2 << false;
        QTest::newRow("4.3") << 3 << true;
    }
    void fullCutCleared()
    {
        QFETCH(int, minor);
        QFETCH(bool, ticked);
        WindowFixture f(4, minor);
        // Option 10, the full-cut box in kBoxes, is scripted as 1, so any clear box comes from the
        // version rule.
        scriptOptions(*f.driver, {{10, 1}});
        FormOptions w(f.context);
        w.show();
        QCOMPARE(OptionsWindow::ticked(&w, u"CheckFullCutCheck"_s), ticked);
    }
};

QTEST_MAIN(tst_FormOptions)
#include "tst_formoptions.moc"
