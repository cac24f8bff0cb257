/*
 * Tests the dlgEKLZ window against the recording driver that WindowFixture supplies. Each test
 * scripts the driver's answers before building or showing the window, then acts through f.click or
 * f.record and checks the calls, progress texts and status they capture. Building the window only
 * lays out captions, spin controls, date pickers and an empty report, and calls the driver not at
 * all. Showing it reads the near-full flag once. Each report button sends one EKLZPrintReportByNum
 * or EKLZPrintReportByDate call, reads text lines back when the electronic box is checked, and
 * ends with GetErrorComment.
 */
#include "Captions.h"
#include "Indicator.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "WindowHelpers.h"
#include "dlgEKLZ.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The text area that electronic reports are appended to; window() checks that it exists and starts
// empty.
QPlainTextEdit *report(QWidget *w)
{
    return w->findChild<QPlainTextEdit *>(u"txtReport"_s);
}

// Null when no spin box has that name, so later dereferences rely on window() having checked every
// name.
QSpinBox *upDown(QWidget *w, const QString &name)
{
    return w->findChild<QSpinBox *>(name);
}

QDateEdit *picker(QWidget *w, const QString &name)
{
    return w->findChild<QDateEdit *>(name);
}

// The checked state decides, at the next report command, whether 100 is added to the report code
// and whether the text is read back.
void setElectronic(QWidget *w, bool electronic)
{
    w->findChild<QCheckBox *>(u"cbElectronic"_s)->setChecked(electronic);
}

// The electronic report the driver gives: these lines, then empty ones. Each report asked for
// starts again at line 1.
void scriptReport(RecordingDriver &driver, const QStringList &lines)
{
    // The window asks for line n as argument -n, so the lambda negates it to get a 1-based index.
    // With lines {"ОТЧЕТ"}, -1 gives "ОТЧЕТ" and -2 gives an empty string, which ends the read.
    // Calling this again replaces the handler, so a later report sees only the new lines.
    driver.setHandler(u"GetTextDeviceInfo"_s, [lines](QVariantList &args) -> QVariant {
        const int n = -args.value(0).toInt();
        return n >= 1 && n <= lines.size() ? lines.at(n - 1) : QString();
    });
}

// The closing call of every command whose driver result is 0; a nonzero result shows its own code
// here instead.
const QString kOk = u"GetErrorComment(0:int)"_s;

} // namespace

class tst_dlgEKLZ : public QObject
{
    Q_OBJECT

private slots:
    // Set once, before any window is built, so every test builds its window under the same default
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void window()
    {
        WindowFixture f;
        const QDate day(2031, 7, 15);
        // The third argument replaces the window's clock, so the pickers' starting date can be
        // compared exactly at the end of the loop below.
        dlgEKLZ w(f.context, nullptr, [day] { return day; });
        QCOMPARE(w.objectName(), u"dlgEKLZ"_s);
        QCOMPARE(w.windowTitle(), u"ЭКЛЗ"_s);
        const QList<std::pair<QString, QString>> captions = {
            {u"CmdReportActivization"_s, u"Итог активизации"_s},
            {u"CloseButton"_s, u"Закрыть"_s},
            {u"CmdCheckBand"_s, u"Контрольная лента"_s},
            {u"CmdSessionTotals"_s, u"Итоги смены"_s},
            {u"CmdDocument"_s, u"Документ по номеру"_s},
            {u"CmdReportShortSessionNum"_s, u"Краткий по закрытиям смен"_s},
            {u"CmdReportFullSessionNum"_s, u"Полный по закрытиям смен"_s},
            {u"CmdReportShortSessionDate"_s, u"Краткий по датам"_s},
            {u"CmdReportFullSessionDate"_s, u"Полный по датам"_s},
            {u"cbElectronic"_s, u"В электронном виде"_s},
        };
        // wrongCaptions lists every mismatch, so a single failure reports all wrong captions
        // together.
        QCOMPARE(wrongCaptions(&w, captions), QStringList());
        // Each row gives a number field, the spin box it mirrors, the field's label and the spin
        // box's maximum; the minimum is always 1.
        const QList<std::tuple<QString, QString, QString, int>> numbers = {
            {u"TxtNumSession1"_s, u"udNumSession1"_s, u"Номер смены"_s, 9999},
            {u"TxtNumSession2"_s, u"udNumSession2"_s, u"Номер смены"_s, 9999},
            {u"TxtNumDocument"_s, u"udNumDocument"_s, u"Номер КПК"_s, 99999999},
            {u"TxtNumSession3_1"_s, u"udNumSession3_1"_s, u"Номер смены 1"_s, 9999},
            {u"TxtNumSession3_2"_s, u"udNumSession3_2"_s, u"Номер смены 2"_s, 9999},
            {u"TxtNumSession4_1"_s, u"udNumSession4_1"_s, u"Номер смены 1"_s, 9999},
            {u"TxtNumSession4_2"_s, u"udNumSession4_2"_s, u"Номер смены 2"_s, 9999},
        };
        for (const auto &[field, spin, label, maximum] : numbers) {
            // The field shows the spin box's starting value of 1.
            QCOMPARE(WindowFixture::text(&w, field), u"1"_s);
            QCOMPARE(WindowFixture::labelOf(&w, field), label);
            QSpinBox *ud = upDown(&w, spin);
            QVERIFY2(ud, qPrintable(spin));
            QCOMPARE(ud->minimum(), 1);
            QCOMPARE(ud->maximum(), maximum);
            QCOMPARE(ud->singleStep(), 1);
            QCOMPARE(ud->value(), 1);
        }
        const QList<std::pair<QString, QString>> dates = {
            {u"dtDate1_1"_s, u"Начальная"_s},
            {u"dtDate1_2"_s, u"Конечная"_s},
            {u"dtDate2_1"_s, u"Начальная"_s},
            {u"dtDate2_2"_s, u"Конечная"_s},
        };
        for (const auto &[name, label] : dates) {
            QDateEdit *dt = picker(&w, name);
            QVERIFY2(dt, qPrintable(name));
            QCOMPARE(WindowFixture::labelOf(&w, name), label);
            QCOMPARE(dt->minimumDate(), QDate(2000, 1, 1));
            QCOMPARE(dt->maximumDate(), QDate(2099, 12, 31));
            QVERIFY(dt->calendarPopup());
            QCOMPARE(dt->date(), day);
        }
        QVERIFY(!w.findChild<QCheckBox *>(u"cbElectronic"_s)->isChecked());
        QVERIFY(w.findChild<Indicator *>(u"PicEKLZNearEnd"_s));
        QVERIFY(report(&w));
        QCOMPARE(report(&w)->toPlainText(), QString());
        QCOMPARE(WindowFixture::labelOf(&w, u"StatusText"_s), u"Статус"_s);
        QCOMPARE(WindowFixture::status(&w), QString());
        // Construction makes no driver calls; the first read happens when the window is shown.
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    // Without a clock of its own the window starts at the computer's date, whenever it is opened (a
    // midnight passing while it is built leaves either day).
    void datesStartOnTheComputersDay()
    {
        WindowFixture f;
        // The two readings bracket the construction, so a day that changes in between still
        // passes.
        const QDate before = QDate::currentDate();
        dlgEKLZ w(f.context);
        const QDate after = QDate::currentDate();
        for (const QString &name : {u"dtDate1_1"_s, u"dtDate1_2"_s, u"dtDate2_1"_s, u"dtDate2_2"_s}) {
            const QDate shown = picker(&w, name)->date();
            QVERIFY2(shown >= before && shown <= after,
                     qPrintable(name + u' ' + shown.toString(Qt::ISODate)));
        }
    }

    // Rows come from the shared helper, each giving a raw driver value and whether the window must
    // count it as set.
    void nearFullIndicator_data() { addFlagValueRows(); }
    void nearFullIndicator()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, on);
        // Red when the flag is set, grey when it is not.
        const QColor color = on ? QColor(255, 0, 0) : QColor(128, 128, 128);
        WindowFixture f;
        // Answers GetDeviceInfo only when its argument is the 16-bit value 40.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(40), value);
        dlgEKLZ w(f.context);
        w.show();
        // Showing makes exactly this one call and leaves the status empty.
        QCOMPARE(f.driver->described(), QStringList{u"GetDeviceInfo(40:short)"_s});
        QCOMPARE(w.findChild<Indicator *>(u"PicEKLZNearEnd"_s)->color(), color);
        QCOMPARE(WindowFixture::status(&w), QString());
        // Read once: showing again or making a report does not read it again.
        w.hide();
        w.show();
        // Hiding and showing again adds no second read.
        QCOMPARE(f.driver->calls().size(), 1);
        // The report makes calls of its own, but GetDeviceInfo is not among them.
        QVERIFY(!f.click(&w, u"CmdReportActivization"_s).calls.isEmpty());
        QCOMPARE(f.driver->callsOf(u"GetDeviceInfo"_s).size(), 0);
    }

    // Each row below becomes two test rows, printed and electronic, with the expected call string
    // built from the row's code and arguments.
    void reports_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("electronic");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("progress");

        // The spin controls hold 11, 12, 13, ... so that each report shows which it takes; the dates
        // are 01.02.2024 to 02.02.2024 and 03.03.2025 to 04.03.2025.
        struct Row
        {
            const char *name;
            QString button;
            int code;
            QString args;
            QString progress;
        };
        // The recorder writes each date argument as an ISO date-time at midnight, taken from the
        // picker values set in reports().
        const QString d1 = u"2024-02-01T00:00:00:QDateTime, 2024-02-02T00:00:00:QDateTime"_s;
        const QString d2 = u"2025-03-03T00:00:00:QDateTime, 2025-03-04T00:00:00:QDateTime"_s;
        // Report codes 1 to 6 go through EKLZPrintReportByNum; 9 and 10 go through
        // EKLZPrintReportByDate, with -1 in place of a number.
        const Row rows[] = {
            {"activation", u"CmdReportActivization"_s, 1, u"0:short, 0:short, 0:short"_s,
             u"Отчет по активизации ЭКЛЗ..."_s},
            {"control band", u"CmdCheckBand"_s, 2, u"11:int, 0:short, 0:short"_s,
             u"Запрос контрольной ленты..."_s},
            {"shift totals", u"CmdSessionTotals"_s, 3, u"12:int, 0:short, 0:short"_s,
             u"Запрос итогов смены..."_s},
            {"document", u"CmdDocument"_s, 4, u"13:int, 0:short, 0:short"_s,
             u"Запрос документа по номеру КПК..."_s},
            {"short by numbers", u"CmdReportShortSessionNum"_s, 5, u"14:int, 15:int, 0:short"_s,
             u"Краткий отчет по номерам смен по закрытиям смен..."_s},
            {"full by numbers", u"CmdReportFullSessionNum"_s, 6, u"16:int, 17:int, 0:short"_s,
             u"Полный отчет по номерам смен по закрытиям смен..."_s},
            {"short by dates", u"CmdReportShortSessionDate"_s, 9, u"-1:int, "_s + d1,
             u"Краткий отчет по датам по закрытиям смен..."_s},
            {"full by dates", u"CmdReportFullSessionDate"_s, 10, u"-1:int, "_s + d2,
             u"Полный отчет по датам по закрытиям смен..."_s},
        };
        for (const Row &r : rows) {
            const QString op = r.code >= 9 ? u"EKLZPrintReportByDate"_s : u"EKLZPrintReportByNum"_s;
            for (bool electronic : {false, true}) {
                // An electronic report adds 100 to the code, so the document row becomes
                // "EKLZPrintReportByNum(104:short, 13:int, 0:short, 0:short)".
                const int code = electronic ? r.code + 100 : r.code;
                QTest::addRow("%s, %s", r.name, electronic ? "electronic" : "printed")
                    << r.button << electronic << u"%1(%2:short, %3)"_s.arg(op).arg(code).arg(r.args)
                    << r.progress;
            }
        }
    }
    void reports()
    {
        QFETCH(QString, button);
        QFETCH(bool, electronic);
        QFETCH(QString, call);
        QFETCH(QString, progress);
        WindowFixture f;
        scriptReport(*f.driver, {u"ОТЧЕТ"_s});
        dlgEKLZ w(f.context);
        w.show();
        const QStringList spins = {u"udNumSession1"_s,   u"udNumSession2"_s,   u"udNumDocument"_s,
                                   u"udNumSession3_1"_s, u"udNumSession3_2"_s, u"udNumSession4_1"_s,
                                   u"udNumSession4_2"_s};
        // Gives udNumSession1 the value 11 through udNumSession4_2 the value 17, which matches the
        // numbers in the rows: the control band takes 11 and the full report by numbers takes 16
        // and 17.
        for (int i = 0; i < spins.size(); ++i)
            upDown(&w, spins[i])->setValue(11 + i);
        picker(&w, u"dtDate1_1"_s)->setDate(QDate(2024, 2, 1));
        picker(&w, u"dtDate1_2"_s)->setDate(QDate(2024, 2, 2));
        picker(&w, u"dtDate2_1"_s)->setDate(QDate(2025, 3, 3));
        picker(&w, u"dtDate2_2"_s)->setDate(QDate(2025, 3, 4));
        setElectronic(&w, electronic);

        const CommandOutcome out = f.click(&w, button);
        const QStringList expected = electronic ? QStringList{call, u"GetTextDeviceInfo(-1:short)"_s,
                                                              u"GetTextDeviceInfo(-2:short)"_s, kOk}
                                                : QStringList{call, kOk};
        QCOMPARE(out.calls, expected);
        // Every recorded call was made under the same progress text.
        QCOMPARE(out.progress, QStringList(expected.size(), progress));
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        // Each line read is followed by a newline, the empty last line included, which gives
        // "ОТЧЕТ\n\n".
        QCOMPARE(report(&w)->toPlainText(), electronic ? u"ОТЧЕТ\n\n"_s : QString());
        // The fields show what the reports took.
        QCOMPARE(WindowFixture::text(&w, u"TxtNumSession1"_s), u"11"_s);
    }

    // Three text lines plus the empty fourth give four reads; the expected calls are one report
    // call, four reads and one comment call.
    void threeLinesLeaveFourLineBreaks()
    {
        WindowFixture f;
        scriptReport(*f.driver, {u"Строка 1"_s, u"Строка 2"_s, u"Строка 3"_s});
        dlgEKLZ w(f.context);
        w.show();
        setElectronic(&w, true);
        const CommandOutcome out = f.click(&w, u"CmdCheckBand"_s);
        QCOMPARE(out.calls.size(), 1 + 4 + 1);
        QCOMPARE(report(&w)->toPlainText(), u"Строка 1\nСтрока 2\nСтрока 3\n\n"_s);
        // The three lines and the closing empty line each end in a newline, which makes four line
        // breaks.
        QCOMPARE(report(&w)->toPlainText().count(u'\n'), 4);
    }

    void reportsFollowOneAnother()
    {
        WindowFixture f;
        scriptReport(*f.driver, {u"Первый"_s});
        dlgEKLZ w(f.context);
        w.show();
        setElectronic(&w, true);
        f.click(&w, u"CmdReportActivization"_s);
        scriptReport(*f.driver, {u"Второй"_s, u"конец"_s});
        f.click(&w, u"CmdSessionTotals"_s);
        QCOMPARE(report(&w)->toPlainText(), u"Первый\n\nВторой\nконец\n\n"_s);
        // A printed report between them adds nothing.
        setElectronic(&w, false);
        f.click(&w, u"CmdSessionTotals"_s);
        QCOMPARE(report(&w)->toPlainText(), u"Первый\n\nВторой\nконец\n\n"_s);
    }

    // A failed report is still read in electronic mode: it ends at once on its empty first line.
    void failedElectronicReport()
    {
        WindowFixture f;
        f.driver->setResult(u"EKLZPrintReportByNum"_s, 23);
        scriptReport(*f.driver, {});
        dlgEKLZ w(f.context);
        w.show();
        setElectronic(&w, true);
        const CommandOutcome out = f.click(&w, u"CmdDocument"_s);
        // The document report is code 4, plus 100 for electronic mode, with the spin box default
        // of 1. The read still happens, and the comment call carries the failure code 23.
        QCOMPARE(out.calls, (QStringList{u"EKLZPrintReportByNum(104:short, 1:int, 0:short, 0:short)"_s,
                                         u"GetTextDeviceInfo(-1:short)"_s, u"GetErrorComment(23:int)"_s}));
        QCOMPARE(out.status, u"Статус: Код 23"_s);
        // The single empty line still adds one newline.
        QCOMPARE(report(&w)->toPlainText(), u"\n"_s);
    }

    // The line number is 16-bit: a report with no empty line stops after line 32767 and says so.
    void reportWithoutEndStops()
    {
        WindowFixture f;
        // This handler never returns an empty line, so only the line limit ends the read.
        f.driver->setHandler(u"GetTextDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            return u"строка %1"_s.arg(-args.value(0).toInt());
        });
        dlgEKLZ w(f.context);
        w.show();
        setElectronic(&w, true);
        const CommandOutcome out = f.click(&w, u"CmdReportFullSessionNum"_s);
        const QList<DriverCall> lines = f.driver->callsOf(u"GetTextDeviceInfo"_s);
        // The number of reads equals dlgEKLZ::MaxReportLines, and the last line asked for is
        // -32767.
        QCOMPARE(lines.size(), dlgEKLZ::MaxReportLines);
        QCOMPARE(lines.last().arguments, QVariantList{QVariant::fromValue(qint16(-32767))});
        QCOMPARE(out.calls.last(), kOk);
        // The status keeps code 0 and adds a note that names the 32767-line limit.
        QVERIFY2(out.status.startsWith(u"Статус: Код 0. "_s), qPrintable(out.status));
        QVERIFY2(out.status.contains(u"32767"_s) && out.status.contains(u"пустой строкой"_s),
                 qPrintable(out.status));
        const QString text = report(&w)->toPlainText();
        // Every one of the 32767 lines ends in a newline, and no empty line follows them.
        QCOMPARE(text.count(u'\n'), 32767);
        QVERIFY(text.startsWith(u"строка 1\nстрока 2\n"_s));
        QVERIFY(text.endsWith(u"строка 32767\n"_s));
    }

    // A report whose empty line is the 32767th ends normally.
    void reportEndingOnTheLastLine()
    {
        WindowFixture f;
        f.driver->setHandler(u"GetTextDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            const int n = -args.value(0).toInt();
            return n < 32767 ? u"%1"_s.arg(n) : QString();
        });
        dlgEKLZ w(f.context);
        w.show();
        setElectronic(&w, true);
        const CommandOutcome out = f.click(&w, u"CmdReportActivization"_s);
        // The number of reads is the same as in the previous test, but here the status carries no
        // limit note.
        QCOMPARE(f.driver->callsOf(u"GetTextDeviceInfo"_s).size(), 32767);
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        QVERIFY(report(&w)->toPlainText().endsWith(u"32766\n\n"_s));
    }

    // A failing call while the text is read leaves what was read and says what failed.
    void failureWhileReading()
    {
        WindowFixture f;
        f.driver->setHandler(u"GetTextDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            if (args.value(0).toInt() == -3)
                throw DriverError(u"Нет связи с устройством"_s);
            return u"строка"_s;
        });
        dlgEKLZ w(f.context);
        w.show();
        setElectronic(&w, true);
        const CommandOutcome out = f.click(&w, u"CmdReportActivization"_s);
        // A thrown driver error replaces the "Статус: Код" form with "Ошибка:" and the error text.
        QCOMPARE(out.status, u"Ошибка: Нет связи с устройством"_s);
        QCOMPARE(report(&w)->toPlainText(), u"строка\nстрока\n"_s);
        // After a thrown error no GetErrorComment call is made.
        QVERIFY(!f.driver->operations().contains(u"GetErrorComment"_s));
    }

    // Each number field falls back to its spin control's value unless it holds a number in range.
    void numberFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value"); // the spin control afterwards (it was 7)
        QTest::addColumn<QString>("shown");
        QTest::newRow("in range") << u"TxtNumSession1"_s << u"udNumSession1"_s << u"42"_s << 42 << u"42"_s;
        // A number with a fraction is rounded into the spin box (12.6 gives 13), while the field
        // keeps the text as typed.
        QTest::newRow("rounded") << u"TxtNumSession2"_s << u"udNumSession2"_s << u"12.6"_s << 13 << u"12.6"_s;
        QTest::newRow("zero") << u"TxtNumSession1"_s << u"udNumSession1"_s << u"0"_s << 7 << u"7"_s;
        QTest::newRow("cleared") << u"TxtNumSession3_1"_s << u"udNumSession3_1"_s << QString() << 7 << u"7"_s;
        // 10000 is above the shift maximum of 9999; the КПК rows test its maximum of 99999999 and
        // values above it.
        QTest::newRow("above the shifts")
            << u"TxtNumSession4_2"_s << u"udNumSession4_2"_s << u"10000"_s << 7 << u"7"_s;
        QTest::newRow("negative") << u"TxtNumSession3_2"_s << u"udNumSession3_2"_s << u"-5"_s << 7 << u"7"_s;
        QTest::newRow("letters") << u"TxtNumSession4_1"_s << u"udNumSession4_1"_s << u"abc"_s << 7 << u"7"_s;
        QTest::newRow("largest КПК") << u"TxtNumDocument"_s << u"udNumDocument"_s << u"99999999"_s << 99999999
                                     << u"99999999"_s;
        QTest::newRow("above the КПК")
            << u"TxtNumDocument"_s << u"udNumDocument"_s << u"100000000"_s << 7 << u"7"_s;
        QTest::newRow("beyond 32 bits")
            << u"TxtNumDocument"_s << u"udNumDocument"_s << u"99999999999"_s << 7 << u"7"_s;
    }
    void numberFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, spin);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, shown);
        WindowFixture f;
        dlgEKLZ w(f.context);
        w.show();
        // Setting 7 first means that an unchanged spin box shows up as 7 rather than the starting
        // value of 1.
        upDown(&w, spin)->setValue(7);
        QCOMPARE(WindowFixture::text(&w, field), u"7"_s);
        // Typing updates the spin box at once whenever the text is a number in range.
        WindowFixture::type(&w, field, typed);
        QCOMPARE(upDown(&w, spin)->value(), value);
        // While the user types, the field keeps the text; the fall-back comes when the editing ends.
        QCOMPARE(WindowFixture::text(&w, field), typed);
        // Emitting the signal directly ends the edit without any change of focus.
        emit w.findChild<QLineEdit *>(field)->editingFinished();
        QCOMPARE(WindowFixture::text(&w, field), shown);
        // Editing a field never starts a report.
        QVERIFY(f.driver->callsOf(u"EKLZPrintReportByNum"_s).isEmpty());
    }

    // Emptying a field and typing a new number gives that number, key by key; focus leaving a field that
    // holds no valid number, or a command, brings the spin box's value back.
    void typingKeyByKey_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("spin");
        QTest::newRow("КПК") << u"TxtNumDocument"_s << u"udNumDocument"_s;
        QTest::newRow("shift") << u"TxtNumSession1"_s << u"udNumSession1"_s;
    }
    void typingKeyByKey()
    {
        QFETCH(QString, field);
        QFETCH(QString, spin);
        WindowFixture f;
        dlgEKLZ w(f.context);
        w.show();
        // The window must be exposed before the key clicks below reach the focused field.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *edit = w.findChild<QLineEdit *>(field);
        edit->setFocus();
        // Selecting everything before Backspace empties the field in a single key.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        QTest::keyClick(edit, Qt::Key_7);
        QCOMPARE(edit->text(), u"7"_s);
        QCOMPARE(upDown(&w, spin)->value(), 7);
        // Emptied again, then the editing ends: the last valid number shows.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        // Return ends the edit while the field is empty, so the field shows the spin box's 7
        // again.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), u"7"_s);
        // Emptied, then a command: the command takes the spin box's value and the field shows it.
        edit->clear();
        f.click(&w, u"CmdDocument"_s);
        QCOMPARE(edit->text(), u"7"_s);
    }

    // Typing fills the spin control the report then takes.
    void typedNumberReachesTheReport()
    {
        WindowFixture f;
        dlgEKLZ w(f.context);
        w.show();
        WindowFixture::type(&w, u"TxtNumDocument"_s, u"1234567"_s);
        WindowFixture::type(&w, u"TxtNumSession3_1"_s, u"3"_s);
        // 0 is out of range, so udNumSession3_2 keeps its starting value of 1.
        WindowFixture::type(&w, u"TxtNumSession3_2"_s, u"0"_s); // falls back to 1 at the command
        // A printed document report has code 4 and sends the typed 1234567.
        QCOMPARE(f.click(&w, u"CmdDocument"_s).calls.first(),
                 u"EKLZPrintReportByNum(4:short, 1234567:int, 0:short, 0:short)"_s);
        // The short report by numbers has code 5 and takes 3 and the fallback value of 1.
        QCOMPARE(f.click(&w, u"CmdReportShortSessionNum"_s).calls.first(),
                 u"EKLZPrintReportByNum(5:short, 3:int, 1:int, 0:short)"_s);
        // The arrows write the field.
        upDown(&w, u"udNumSession2"_s)->stepUp();
        QCOMPARE(WindowFixture::text(&w, u"TxtNumSession2"_s), u"2"_s);
    }

    void startDateMayFollowTheEnd()
    {
        WindowFixture f;
        dlgEKLZ w(f.context);
        w.show();
        // The window does not enforce any order between the two dates; they are sent exactly as
        // picked.
        picker(&w, u"dtDate2_1"_s)->setDate(QDate(2030, 12, 31));
        picker(&w, u"dtDate2_2"_s)->setDate(QDate(2001, 1, 1));
        QCOMPARE(f.click(&w, u"CmdReportFullSessionDate"_s).calls.first(),
                 u"EKLZPrintReportByDate(10:short, -1:int, 2030-12-31T00:00:00:QDateTime, "
                 "2001-01-01T00:00:00:QDateTime)"_s);
        // The pickers keep to their range.
        picker(&w, u"dtDate1_1"_s)->setDate(QDate(1999, 12, 31));
        QCOMPARE(picker(&w, u"dtDate1_1"_s)->date(), QDate(2000, 1, 1));
    }

    void dispatchFailureOfTheReport()
    {
        WindowFixture f;
        // Makes EKLZPrintReportByDate fail with this message, so even in electronic mode no read
        // or comment call follows it.
        f.driver->setFailure(u"EKLZPrintReportByDate"_s, u"Неверные аргументы"_s);
        dlgEKLZ w(f.context);
        w.show();
        setElectronic(&w, true);
        const CommandOutcome out = f.click(&w, u"CmdReportShortSessionDate"_s);
        QCOMPARE(out.calls.size(), 1);
        QCOMPARE(out.status, u"Ошибка: Неверные аргументы"_s);
        // A failed command leaves the window open.
        QVERIFY(w.isVisible());
    }

    void loadFailureShown()
    {
        WindowFixture f;
        // A failed read on show puts the error in the status and leaves the indicator grey.
        f.driver->setFailure(u"GetDeviceInfo"_s, u"Нет связи с устройством"_s);
        dlgEKLZ w(f.context);
        w.show();
        QCOMPARE(WindowFixture::status(&w), u"Ошибка: Нет связи с устройством"_s);
        QCOMPARE(w.findChild<Indicator *>(u"PicEKLZNearEnd"_s)->color(), QColor(128, 128, 128));
    }

    void closes()
    {
        WindowFixture f;
        dlgEKLZ w(f.context);
        w.show();
        // Closing the window makes no driver calls beyond the read made on show.
        QTest::mouseClick(w.findChild<QPushButton *>(u"CloseButton"_s), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(f.driver->described(), QStringList{u"GetDeviceInfo(40:short)"_s});
    }

    void accessibleAndWhole()
    {
        WindowFixture f;
        dlgEKLZ w(f.context);
        w.show();
        // Both checks from WindowChecks return lists of problem controls; empty lists mean none
        // were found.
        QCOMPARE(unnamedControls(&w), QStringList());
        QCOMPARE(clippedControls(&w), QStringList());
    }
};

QTEST_MAIN(tst_dlgEKLZ)
#include "tst_dlgeklz.moc"
