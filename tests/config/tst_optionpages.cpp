/*
 * Checks the one-shot command buttons on the FormOptions pages against a scripted driver. It
 * compares captions, labels and initial field values, then the exact driver calls, progress text
 * and status line each click produces. Each test builds a WindowFixture and scripts driver results
 * or handlers before the window opens. It then types into fields through typeInto, clicks a
 * command and compares the returned CommandOutcome. Data-driven tests pair a _data function that
 * fills QTest columns with a body that fetches them by the same names, and cleanup fails any test
 * that leaves a top-level window visible.
 */
#include "ModalHelper.h"
#include "OptionsWindow.h"
#include "TestPrompts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace OptionsWindow;

namespace {

// Builds the text a recorded SetOrderHeader call is expected to have, with the line number and
// bold flag typed short and the text QString; for example header(2, "Строка 2", 1) gives
// "SetOrderHeader(2:short, Строка 2:QString, 1:short)".
QString header(int n, const QString &text, int bold)
{
    return u"SetOrderHeader(%1:short, %2:QString, %3:short)"_s.arg(n).arg(text).arg(bold);
}

// Types the field on its page.
void typeInto(QWidget *w, const QString &field, const QString &text)
{
    showPageOf(w, field);
    WindowFixture::type(w, field, text);
}

// Sets the state directly with setChecked instead of a click, so the box ends as asked whatever it
// was before, and its page is not shown first.
void setTicked(QWidget *w, const QString &box, bool on)
{
    w->findChild<QAbstractButton *>(box)->setChecked(on);
}

} // namespace

// The one-shot commands on the settings window's pages: header, date and time, bar codes, images.
class tst_OptionPages : public QObject
{
    Q_OBJECT

private slots:
    // Makes the Russian locale the process default once, before any test builds a window.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // No window is left open.
    void cleanup() { QCOMPARE(visibleTopLevels(), QWidgetList()); }

    // Inspects the window as built: button captions, field labels, initial field texts, note
    // labels, group-box titles, length limits, starting choices, up-down ranges and the page each
    // command sits on.
    void pageControls()
    {
        WindowFixture f;
        // Built straight from the fixture's context rather than through opened, and not shown
        // here.
        FormOptions w(f.context);
        const QList<std::pair<QString, QString>> buttons = {
            {u"CmdSetHeader"_s, u"Задать заголовок"_s},
            {u"CmdSetDate"_s, u"Установка даты"_s},
            {u"CmdSetTime"_s, u"Установка времени"_s},
            {u"CmdProgramBarCode"_s, u"Задать штрих-код"_s},
            {u"CmdProgramBarCodeDirect"_s, u"Задать двоичную маску штрих-кода"_s},
            {u"CmdBrowseImageFile"_s, u"..."_s},
            {u"CmdLoadImage"_s, u"Загрузить рисунок"_s},
            {u"CmdSetImage"_s, u"Использовать рисунок"_s},
            {u"CmdDeleteImage"_s, u"Удалить рисунок"_s},
            {u"cmdLoadImages"_s, u"Загрузить рисунки"_s},
            {u"cmdSetPrintPic"_s, u"Задать печать рисунков"_s},
            {u"CheckPrintCodeBefore"_s, u"Расшифровка до кода"_s},
            {u"CheckPrintCodeAfter"_s, u"Расшифровка после кода"_s},
        };
        // Structured bindings pair each object name with its expected caption; QCOMPARE ends the
        // test at the first mismatch.
        for (const auto &[name, caption] : buttons)
            QCOMPARE(w.findChild<QAbstractButton *>(name)->text(), caption);
        const QList<std::pair<QString, QString>> labels = {
            {u"TxtDay"_s, u"День"_s},
            {u"TxtMonth"_s, u"Месяц"_s},
            {u"TxtYear"_s, u"Год"_s},
            {u"TxtHour"_s, u"Час"_s},
            {u"TxtMin"_s, u"Мин."_s},
            {u"TxtSec"_s, u"Сек."_s},
            {u"TxtBarCode"_s, u"Код"_s},
            {u"TxtBarCodeHeight"_s, u"Высота (1-255)"_s},
            {u"TxtScaling"_s, u"Шкалирование  (0-3)"_s},
            {u"TxtWidth"_s, u"Толщина линий  (0-2)"_s},
            {u"TxtBarCodeDirect"_s, u"Маска"_s},
            {u"TxtImageFileName"_s, u"Файл рисунка"_s},
            {u"TxtNumImage"_s, u"Номер рисунка"_s},
            {u"Picture1FileText"_s, u"Рисунок 1"_s},
            {u"Picture2FileText"_s, u"Рисунок 2"_s},
            {u"Picture3FileText"_s, u"Рисунок 3"_s},
        };
        // Captions of the entry fields are read through WindowFixture::labelOf, not from the
        // fields' own text.
        for (const auto &[name, label] : labels)
            QCOMPARE(WindowFixture::labelOf(&w, name), label);
        // A null QString here expects an empty field, since null and empty QStrings compare equal.
        const QList<std::pair<QString, QString>> initial = {
            {u"TxtBarCode"_s, u"12345678901"_s}, {u"TxtBarCodeHeight"_s, u"50"_s},
            {u"TxtScaling"_s, u"0"_s},           {u"TxtWidth"_s, u"0"_s},
            {u"TxtBarCodeDirect"_s, QString()},  {u"TxtImageFileName"_s, u"Z:\\Tarvik\\Listing\\1.bmp"_s},
            {u"TxtNumImage"_s, u"0"_s},          {u"Picture1FileText"_s, QString()},
        };
        for (const auto &[name, text] : initial)
            QCOMPARE(WindowFixture::text(&w, name), text);
        // Compared with the full label text, including the trailing space of LabelBarCodeHeights.
        const QList<std::pair<QString, QString>> notes = {
            {u"LabelHeader"_s, u"Заголовок"_s},
            {u"LabelBoldHeader"_s, u"Жирный шрифт"_s},
            {u"LabelBarCodeHeights"_s, u"Высота штрих-кода "_s},
            {u"LabelSessionLimitVer1"_s,
             u"Для принтеров версии 1 текущая продолжительность смены не может быть определена программно. "
             u"Чтобы узнать текущую продолжительность смены, выведите на печать отчет по программированию."_s},
        };
        for (const auto &[name, text] : notes)
            QCOMPARE(w.findChild<QLabel *>(name)->text(), text);
        for (const auto &[frame, title] :
             QList<std::pair<QString, QString>>{{u"fraDate"_s, u"Дата"_s},
                                                {u"fraTime"_s, u"Время"_s},
                                                {u"fraCodeType"_s, u"Тип кода"_s},
                                                {u"fraBarCodeAlignment"_s, u"Выравнивание"_s},
                                                {u"fraBarCodeFontSize"_s, u"Размер шрифта"_s}})
            QCOMPARE(w.findChild<QGroupBox *>(frame)->title(), title);
        // The date button and the seconds field must lie inside their group boxes, not merely
        // exist somewhere in the window.
        QVERIFY(w.findChild<QWidget *>(u"fraDate"_s)->isAncestorOf(w.findChild<QWidget *>(u"CmdSetDate"_s)));
        QVERIFY(w.findChild<QWidget *>(u"fraTime"_s)->isAncestorOf(w.findChild<QWidget *>(u"TxtSec"_s)));
        // Both fields take at most 144 typed characters; browseImageFile shows a path set from the
        // file dialog is not cut to this limit.
        QCOMPARE(w.findChild<QLineEdit *>(u"TxtBarCodeDirect"_s)->maxLength(), 144);
        QCOMPARE(w.findChild<QLineEdit *>(u"TxtImageFileName"_s)->maxLength(), 144);
        // Each option group starts on choice 0.
        QCOMPARE(chosen(&w, u"opCodeType"_s), 0);
        QCOMPARE(chosen(&w, u"opBarCodeAlignment"_s), 0);
        QCOMPARE(chosen(&w, u"OpBarCodeFontSize"_s), 0);
        const QStringList types = {u"UPC A"_s, u"UPC E"_s,   u"JAN 13"_s,  u"JAN 8"_s,  u"CODE 39"_s,
                                   u"ITF"_s,   u"CODABAR"_s, u"CODE 93"_s, u"CODE128"_s};
        // The code-type buttons are numbered opCodeType_0 to opCodeType_8 in this order;
        // programBarCode relies on index 8 being CODE128 and index 4 CODE 39.
        for (int i = 0; i < types.size(); ++i)
            QCOMPARE(w.findChild<QAbstractButton *>(u"opCodeType_%1"_s.arg(i))->text(), types.at(i));
        QCOMPARE(upDownValue(&w, u"udBarCodeHeight"_s), 50);
        QCOMPARE(w.findChild<QSpinBox *>(u"udBarCodeHeight"_s)->maximum(), 255);
        QCOMPARE(w.findChild<QSpinBox *>(u"udWidth"_s)->maximum(), 3); // although its label says 0-2
        QCOMPARE(w.findChild<QSpinBox *>(u"udNumImage"_s)->maximum(), 255);
        // Header is on page 1, date on 2, the single image on 5, the bar code on 6 and the three
        // pictures on 7.
        QCOMPARE(pageOf(&w, u"CmdSetHeader"_s), 1);
        QCOMPARE(pageOf(&w, u"CmdSetDate"_s), 2);
        QCOMPARE(pageOf(&w, u"CmdLoadImage"_s), 5);
        QCOMPARE(pageOf(&w, u"CmdProgramBarCode"_s), 6);
        QCOMPARE(pageOf(&w, u"cmdLoadImages"_s), 7);
    }

    // The header lines go in order; the first refused line stops them.
    void setHeader_data()
    {
        QTest::addColumn<int>("refused"); // the line the registrar refuses, 0: none
        QTest::addColumn<QList<int>>("bold");
        QTest::addColumn<QStringList>("calls");
        QStringList all;
        for (int n = 1; n <= 8; ++n)
            all << header(n, u"Строка %1"_s.arg(n), n == 2 || n == 8 ? 1 : 0);
        QTest::newRow("all lines") << 0 << QList<int>{2, 8} << (all + QStringList{commentCall(0)});
        QTest::newRow("line 3 refused")
            << 3 << QList<int>{2, 8} << (all.mid(0, 3) + QStringList{commentCall(9)});
        QTest::newRow("line 1 refused")
            << 1 << QList<int>{} << QStringList{header(1, u"Строка 1"_s, 0), commentCall(9)};
        QStringList plain;
        for (int n = 1; n <= 8; ++n)
            plain << header(n, u"Строка %1"_s.arg(n), 0);
        // All boxes cleared: every bold flag is 0 although the registrar reported every line bold.
        QTest::newRow("nothing bold") << 0 << QList<int>{} << (plain + QStringList{commentCall(0)});
    }
    void setHeader()
    {
        QFETCH(int, refused);
        QFETCH(QList<int>, bold);
        QFETCH(QStringList, calls);
        WindowFixture f;
        // Answers 9 only for the refused line number and 0 otherwise; refused 0 matches no line,
        // since lines run 1 to 8.
        f.driver->setHandler(u"SetOrderHeader"_s, [refused](QVariantList &args) -> QVariant {
            return args.value(0).toInt() == refused ? 9 : 0;
        });
        // The registrar reports every line bold; the user changes what is typed and ticked.
        for (int n = 1; n <= 8; ++n)
            f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(90 + n), 1);
        // The results are scripted before the window opens; with every line reported bold, rows
        // expecting 0 prove the boxes were changed by setTicked.
        auto w = opened(f);
        for (int n = 1; n <= 8; ++n) {
            // Field and box names count from 0 while header lines count from 1, so line n is
            // TxtHeader_(n-1).
            typeInto(w.get(), u"TxtHeader_%1"_s.arg(n - 1), u"Строка %1"_s.arg(n));
            setTicked(w.get(), u"CheckBoldHeader_%1"_s.arg(n - 1), bold.contains(n));
        }
        const CommandOutcome out = click(f, w.get(), u"CmdSetHeader"_s);
        QCOMPARE(out.calls, calls);
        QCOMPARE(out.progress.first(), u"Установка заголовка..."_s);
        // The status shows the driver's result code: 9 when a line was refused, otherwise 0.
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(refused ? 9 : 0));
    }

    // Lines go as typed: blanks kept, empty lines sent.
    void headerAsTyped()
    {
        WindowFixture f;
        auto w = opened(f);
        typeInto(w.get(), u"TxtHeader_2"_s, u"  Касса  "_s);
        typeInto(w.get(), u"TxtHeader_3"_s, QString());
        const QStringList calls = click(f, w.get(), u"CmdSetHeader"_s).calls;
        QCOMPARE(calls.at(2), header(3, u"  Касса  "_s, 0));
        // An emptied field still sends its line, with an empty text.
        QCOMPARE(calls.at(3), header(4, QString(), 0));
    }

    void setDateAndTime_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("typed"); // empty: as loaded
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        const QString ok = u"Статус: Код 0"_s;
        // Info 31 scripted as 10304 loads the fields as 01, 03 and 2004; day and month go as text
        // with their leading zeros, only the year as int.
        QTest::newRow("date as loaded")
            << u"CmdSetDate"_s << QStringList()
            << QStringList{u"SetDate(01:QString, 03:QString, 2004:int)"_s, commentCall()} << ok;
        QTest::newRow("date as typed")
            << u"CmdSetDate"_s << QStringList{u"1"_s, u"3"_s, u"2005"_s}
            << QStringList{u"SetDate(1:QString, 3:QString, 2005:int)"_s, commentCall()} << ok;
        // Day and month are passed on unchecked, even 32 and a month word.
        QTest::newRow("day not checked")
            << u"CmdSetDate"_s << QStringList{u"32"_s, u"март"_s, u"2005"_s}
            << QStringList{u"SetDate(32:QString, март:QString, 2005:int)"_s, commentCall()} << ok;
        // A year that is not an integer stops the command before any driver call, and the status
        // names the field.
        QTest::newRow("year not a number")
            << u"CmdSetDate"_s << QStringList{u"1"_s, u"3"_s, u"20x5"_s} << QStringList()
            << u"Ошибка: в поле «Год» должно быть целое число."_s;
        // Info 30 scripted as 93005 loads 09, 30 and 5; the seconds go as int.
        QTest::newRow("time as loaded")
            << u"CmdSetTime"_s << QStringList()
            << QStringList{u"SetTime(09:QString, 30:QString, 5:int)"_s, commentCall()} << ok;
        // An empty seconds field counts as not a number.
        QTest::newRow("seconds not a number")
            << u"CmdSetTime"_s << QStringList{u"9"_s, u"30"_s, QString()} << QStringList()
            << u"Ошибка: в поле «Сек.» должно быть целое число."_s;
    }
    void setDateAndTime()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        WindowFixture f;
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(31), 10304);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(30), 93005);
        auto w = opened(f);
        const QStringList fields = command == u"CmdSetDate"_s
                                       ? QStringList{u"TxtDay"_s, u"TxtMonth"_s, u"TxtYear"_s}
                                       : QStringList{u"TxtHour"_s, u"TxtMin"_s, u"TxtSec"_s};
        // Only as many fields are typed as there are entries; an empty list leaves the loaded
        // values.
        for (int i = 0; i < typed.size(); ++i)
            typeInto(w.get(), fields.at(i), typed.at(i));
        const CommandOutcome out = click(f, w.get(), command);
        QCOMPARE(out.calls, calls);
        QCOMPARE(out.status, status);
        // Progress is checked only when a call was made; a rejected input leaves no call to
        // compare.
        if (!calls.isEmpty())
            QCOMPARE(out.progress.first(), QString()); // no progress text
    }

    void programBarCode_data()
    {
        QTest::addColumn<QStringList>("clicked"); // controls clicked first
        QTest::addColumn<QStringList>("typed");   // field=text
        QTest::addColumn<QString>("call");
        // As it opens, the nine arguments come from the initial controls, including height 50 and
        // code 12345678901.
        QTest::newRow("as it opens")
            << QStringList() << QStringList()
            << u"ProgramBarCode(1:int, 1:int, 0:int, 0:int, 0:int, 0:int, 0:int, 50:int, "
               u"12345678901:QString)"_s;
        // Type button 8 fills the seventh argument and alignment 2 the third.
        QTest::newRow("CODE128 to the right")
            << QStringList{u"opCodeType_8"_s, u"opBarCodeAlignment_2"_s} << QStringList()
            << u"ProgramBarCode(1:int, 1:int, 2:int, 0:int, 0:int, 0:int, 8:int, 50:int, 12345678901:QString)"_s;
        // Each control has its own slot: the cleared CheckPrintCodeAfter gives 0 first, then
        // print-before 1, alignment 1, scaling 2, width 3, font size 1, type 4, height 120 and the
        // code text.
        QTest::newRow("every argument in its place")
            << QStringList{u"CheckPrintCodeAfter"_s, u"opCodeType_4"_s, u"opBarCodeAlignment_1"_s,
                           u"OpBarCodeFontSize_1"_s}
            << QStringList{u"TxtScaling=2"_s, u"TxtWidth=3"_s, u"TxtBarCodeHeight=120"_s,
                           u"TxtBarCode=ABC-1"_s}
            << u"ProgramBarCode(0:int, 1:int, 1:int, 2:int, 3:int, 1:int, 4:int, 120:int, ABC-1:QString)"_s;
        // CheckPrintCodeBefore starts ticked, so one click clears it and the second argument
        // becomes 0.
        QTest::newRow("text before off")
            << QStringList{u"CheckPrintCodeBefore"_s} << QStringList()
            << u"ProgramBarCode(1:int, 0:int, 0:int, 0:int, 0:int, 0:int, 0:int, 50:int, "
               u"12345678901:QString)"_s;
    }
    void programBarCode()
    {
        QFETCH(QStringList, clicked);
        QFETCH(QStringList, typed);
        QFETCH(QString, call);
        WindowFixture f(6, 1);
        auto w = opened(f);
        // These clicks go through the fixture before any typing, and their outcomes are dropped.
        for (const QString &c : clicked)
            click(f, w.get(), c);
        for (const QString &t : typed)
            typeInto(w.get(), t.section(u'=', 0, 0), t.section(u'=', 1));
        const CommandOutcome out = click(f, w.get(), u"CmdProgramBarCode"_s);
        // The bar code call is followed directly by commentCall(), with no other call between.
        QCOMPARE(out.calls, (QStringList{call, commentCall()}));
        QCOMPARE(out.progress.first(), u"Programming bar code..."_s);
        QCOMPARE(out.status, u"Статус: Код 0"_s);
    }

    void programMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::newRow("empty") << QString();
        QTest::newRow("bars") << u"0110100111"_s;
    }
    void programMask()
    {
        QFETCH(QString, mask);
        WindowFixture f(6, 1);
        // ProgramBarCodeDirect answers 4, so both the trailing commentCall and the status carry 4.
        f.driver->setResult(u"ProgramBarCodeDirect"_s, 4);
        auto w = opened(f);
        // Seeds the status line so the first progress entry can be compared against this text.
        w->findChild<QLineEdit *>(u"StatusText"_s)->setText(u"прежний текст"_s);
        typeInto(w.get(), u"TxtBarCodeDirect"_s, mask);
        const CommandOutcome out = click(f, w.get(), u"CmdProgramBarCodeDirect"_s);
        // An empty mask is still sent, as an empty argument.
        QCOMPARE(out.calls, (QStringList{u"ProgramBarCodeDirect(%1:QString)"_s.arg(mask), commentCall(4)}));
        QCOMPARE(out.progress.first(), u"прежний текст"_s); // nothing shown before the call
        QCOMPARE(out.status, u"Статус: Код 4"_s);
    }

    void browseImageFile_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("chosen") << u"/home/kassa/logo.bmp"_s << u"/home/kassa/logo.bmp"_s;
        // A cancel returns an empty name, and the field keeps its loaded path.
        QTest::newRow("cancelled") << QString() << u"Z:\\Tarvik\\Listing\\1.bmp"_s;
        // Longer than the field lets the user type: the chosen path goes in whole.
        const QString deep = u"/home/kassa/"_s + QString(160, u'к') + u"/logo.bmp"_s;
        // 160 extra characters take the path past the field's 144-character limit.
        QTest::newRow("longer than typing allows") << deep << deep;
    }
    void browseImageFile()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        TestPrompts prompts;
        // The next file dialog is answered with chosen, or cancelled when it is empty.
        prompts.nextFileName(chosen);
        WindowFixture f(6, 1);
        auto w = opened(f);
        const CommandOutcome out = click(f, w.get(), u"CmdBrowseImageFile"_s);
        // Browsing makes no driver call.
        QCOMPARE(out.calls, QStringList());
        QCOMPARE(WindowFixture::text(w.get(), u"TxtImageFileName"_s), shown);
        QCOMPARE(prompts.asked.size(), 1);
        const TestPrompts::Asked &asked = prompts.asked.first();
        QCOMPARE(asked.kind, u"file"_s);
        QCOMPARE(asked.title, u"Загрузить рисунок"_s);
        QCOMPARE(asked.dialog.filter, u"Точечные рисунки(*.bmp)|*.bmp|Все файлы (*.*)|*.*"_s);
        QCOMPARE(asked.dialog.defaultSuffix, u"bmp"_s);
        QVERIFY(asked.dialog.mustExist);
        // After a cancel there is no new path to load, so the rest runs only for a chosen file.
        if (chosen.isEmpty())
            return;
        // The image goes to the registrar from the path as chosen.
        const CommandOutcome load = click(f, w.get(), u"CmdLoadImage"_s);
        // The image number 0 is the up-down's initial value, and the path is the whole chosen one,
        // even past 144 characters.
        QCOMPARE(load.calls.first(), u"LoadImage(0:short, %1:QString)"_s.arg(chosen));
        // Typing is limited again once the text is within the limit.
        auto *field = w->findChild<QLineEdit *>(u"TxtImageFileName"_s);
        // Replacing the whole text with one key brings it under the limit; the 200 characters
        // typed next stop at 144.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_A);
        QTest::keyClicks(field, QString(200, u'b'));
        QCOMPARE(field->text().size(), 144);
    }

    // The image commands send the up-down's number: a typed 7 moves it, a typed 300 does not.
    void imageCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("call");
        QTest::newRow("load") << u"CmdLoadImage"_s << u"Загрузка рисунка..."_s
                              << u"LoadImage(7:short, /home/kassa/logo.bmp:QString)"_s;
        QTest::newRow("use") << u"CmdSetImage"_s << u"Установка номера рисунка..."_s
                             << u"SetImage(7:short)"_s;
        QTest::newRow("delete") << u"CmdDeleteImage"_s << u"Удаление рисунка..."_s
                                << u"DeleteImage(7:short)"_s;
    }
    void imageCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, progress);
        QFETCH(QString, call);
        WindowFixture f(6, 1);
        // command.mid(3) drops the "Cmd" prefix, so CmdLoadImage scripts LoadImage, and each
        // command answers 27.
        f.driver->setResult(command.mid(3), 27);
        auto w = opened(f);
        typeInto(w.get(), u"TxtImageFileName"_s, u"/home/kassa/logo.bmp"_s);
        typeInto(w.get(), u"TxtNumImage"_s, u"7"_s);
        typeInto(w.get(), u"TxtNumImage"_s, u"300"_s);
        // 300 is above udNumImage's maximum of 255; the field keeps 7, shown with a leading blank.
        QCOMPARE(WindowFixture::text(w.get(), u"TxtNumImage"_s), u" 7"_s);
        const CommandOutcome out = click(f, w.get(), command);
        QCOMPARE(out.calls, (QStringList{call, commentCall(27)}));
        QCOMPARE(out.progress.first(), progress);
        QCOMPARE(out.status, u"Статус: Код 27"_s);
    }

    void loadPictures()
    {
        WindowFixture f(6, 1);
        auto w = opened(f);
        typeInto(w.get(), u"Picture1FileText"_s, u"/p/1.bmp"_s);
        typeInto(w.get(), u"Picture3FileText"_s, u"/p/3.bmp"_s);
        const CommandOutcome out = click(f, w.get(), u"cmdLoadImages"_s);
        // An empty picture field keeps its place, so the middle argument is empty.
        QCOMPARE(out.calls,
                 (QStringList{u"LoadImages(/p/1.bmp:QString, :QString, /p/3.bmp:QString)"_s, commentCall()}));
        QCOMPARE(out.progress.first(), u"Loading pictures..."_s);
        QCOMPARE(out.status, u"Статус: Код 0"_s);
    }

    // Options 49..51 are written in turn, changed or not; the first refusal stops the rest.
    void picturePrinting_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("refused"); // 0: none
        QTest::addColumn<QStringList>("calls");
        // With 49 and 51 scripted as 1, version 6 writes 49=1, 50=0 and 51=1, each followed by
        // commentCall().
        QTest::newRow("version 6") << 6 << 0 << QStringList{setOpt(49, 1), commentCall(), setOpt(50, 0),
                                                            commentCall(), setOpt(51, 1), commentCall()};
        // Refusing option 49 leaves only its write, and the trailing entry carries 27.
        QTest::newRow("picture 1 refused") << 6 << 49 << QStringList{setOpt(49, 1), commentCall(27)};
        QTest::newRow("picture 2 refused")
            << 6 << 50 << QStringList{setOpt(49, 1), commentCall(), setOpt(50, 0), commentCall(27)};
        // For major version 5, every picture option is written as 0 although 49 and 51 were
        // scripted as 1.
        QTest::newRow("version 5") << 5 << 0 << QStringList{setOpt(49, 0), commentCall(), setOpt(50, 0),
                                                            commentCall(), setOpt(51, 0), commentCall()};
    }
    void picturePrinting()
    {
        QFETCH(int, major);
        QFETCH(int, refused);
        QFETCH(QStringList, calls);
        WindowFixture f(major, 1);
        scriptOptions(*f.driver, {{37, 24}, {49, 1}, {51, 1}});
        // Answers 27 only for the option number held in refused, so refused 0 lets every write
        // through.
        f.driver->setHandler(u"SetDeviceOpt"_s, [refused](QVariantList &args) -> QVariant {
            return args.value(0).toInt() == refused ? 27 : 0;
        });
        auto w = opened(f);
        const CommandOutcome out = click(f, w.get(), u"cmdSetPrintPic"_s);
        QCOMPARE(out.calls, calls);
        QCOMPARE(out.status, u"Статус: Код %1"_s.arg(refused ? 27 : 0));
        // Apply does not write them, before or after.
        touch(f, w.get());
        // Apply's recorded calls must be empty, so the picture options are written only by
        // cmdSetPrintPic.
        QCOMPARE(f.click(w.get(), u"CmdApply"_s).calls, QStringList());
    }

    // A command that fails to reach the driver reports it; the window goes on.
    void dispatchFailure()
    {
        WindowFixture f(6, 1);
        // SetOrderHeader fails to dispatch with this message, and the status shows it after
        // "Ошибка: ".
        f.driver->setFailure(u"SetOrderHeader"_s, u"Неизвестная операция"_s);
        auto w = opened(f);
        const CommandOutcome out = click(f, w.get(), u"CmdSetHeader"_s);
        QCOMPARE(out.status, u"Ошибка: Неизвестная операция"_s);
        // The next command, set date, reaches the driver as usual and reports code 0.
        QCOMPARE(click(f, w.get(), u"CmdSetDate"_s).status, u"Статус: Код 0"_s);
    }
};

// QTEST_MAIN creates the application object and runs every private slot in turn; the moc include
// supplies the meta-object for the Q_OBJECT class declared in this source.
QTEST_MAIN(tst_OptionPages)
#include "tst_optionpages.moc"
