/*
 * Qt Test suite for dlgInfo, a one-tab dialog that lists device texts read by GetTextDeviceInfo
 * with numbers from 20 upward: 5 rows for majors below 4 and 9 otherwise. The texts are read once,
 * on the first show. Two number boxes are each paired with a spin control ranged 0 to 122, and
 * they write to each other. Each box's "Получить" button reads GetTextDeviceInfo of 1000 or 1200
 * plus the spin value, as an int, into the value box beside it. The tests cover the typing rule,
 * text shown exactly as returned, status-line reporting of driver failures and how it clears,
 * Ctrl+Tab on a single tab, control naming and clipping, and closing without driver calls.
 */
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "dlgInfo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Row labels in read order, one per number from 20 to 28; versions with 5 rows use the first five.
const QStringList kLabels = {
    u"Заводской номер"_s,
    u"ИНН"_s,
    u"Рег. номер"_s,
    u"Итог продаж"_s,
    u"Версия"_s,
    u"Последний КПК"_s,
    u"Номер ЭКЛЗ"_s,
    u"Дата последнего документа в ЭКЛЗ"_s,
    u"Время последнего документа в ЭКЛЗ"_s,
};

QTreeWidget *list(QWidget *dlg)
{
    return dlg->findChild<QTreeWidget *>(u"lvTextInfo"_s);
}

// Looks the list up again for each row; a missing list crashes here.
QStringList column(QWidget *dlg, int c)
{
    QStringList out;
    for (int i = 0; i < list(dlg)->topLevelItemCount(); ++i)
        out << list(dlg)->topLevelItem(i)->text(c);
    return out;
}

QSpinBox *spin(QWidget *dlg, const QString &name)
{
    return dlg->findChild<QSpinBox *>(name);
}

// The driver answers each text information number with "текст N".
void answerTexts(RecordingDriver &driver)
{
    // Echoing the requested number into the answer ties each displayed value to the call that
    // produced it.
    driver.setHandler(u"GetTextDeviceInfo"_s, [](QVariantList &args) -> QVariant {
        return u"текст %1"_s.arg(args.value(0).toInt());
    });
}

} // namespace

class tst_dlgInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void window()
    {
        WindowFixture f(6);
        dlgInfo dlg(f.context);
        QCOMPARE(dlg.objectName(), u"dlgInfo"_s);
        // No title text: one blank, which the desktop does not replace with the program's name.
        QCOMPARE(dlg.windowTitle(), u" "_s);
        auto *tabs = dlg.findChild<QTabWidget *>(u"tbsOptions"_s);
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), u"Информация"_s);
        QCOMPARE(list(&dlg)->columnCount(), 2);
        QCOMPARE(list(&dlg)->headerItem()->text(0), u"Параметр"_s);
        QCOMPARE(list(&dlg)->headerItem()->text(1), u"Значение"_s);

        // Label1 and Label2 caption the descriptor pair, Label3 and Label4 the message pair. Both
        // value captions read "Значение".
        const QList<std::pair<QString, QString>> captions = {
            {u"Label1"_s, u"Дескриптор №"_s},
            {u"Label2"_s, u"Значение"_s},
            {u"Label3"_s, u"Сообщение №"_s},
            {u"Label4"_s, u"Значение"_s},
        };
        for (const auto &[name, text] : captions)
            QCOMPARE(dlg.findChild<QLabel *>(name)->text(), text);
        QCOMPARE(WindowFixture::labelOf(&dlg, u"txtDescriptorNum"_s), u"Дескриптор №"_s);
        QCOMPARE(WindowFixture::labelOf(&dlg, u"txtMessageNum"_s), u"Сообщение №"_s);
        QCOMPARE(WindowFixture::labelOf(&dlg, u"txtDescriptorValue"_s), u"Значение"_s);
        QCOMPARE(WindowFixture::labelOf(&dlg, u"txtMessageValue"_s), u"Значение"_s);
        for (const QString &b : {u"cmdGetDescriptorValue"_s, u"cmdGetMessageValue"_s})
            QCOMPARE(dlg.findChild<QPushButton *>(b)->text(), u"Получить"_s);
        QCOMPARE(dlg.findChild<QPushButton *>(u"CmdCancel"_s)->text(), u"Закрыть"_s);

        // Before any typing or read, all four boxes show "0".
        for (const QString &box :
             {u"txtDescriptorNum"_s, u"txtDescriptorValue"_s, u"txtMessageNum"_s, u"txtMessageValue"_s})
            QCOMPARE(WindowFixture::text(&dlg, box), u"0"_s);
        // Both spin controls share the 0 to 122 range with step 1, which the typing rule and the
        // 1000 and 1200 offsets depend on.
        for (const QString &name : {u"udDescriptorNum"_s, u"udMessageNum"_s}) {
            QSpinBox *s = spin(&dlg, name);
            QVERIFY2(s, qPrintable(name));
            QCOMPARE(s->minimum(), 0);
            QCOMPARE(s->maximum(), 122);
            QCOMPARE(s->singleStep(), 1);
            QCOMPARE(s->value(), 0);
        }
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
    }

    void rowsByVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("rows");
        // Majors 1 and 3 list 5 rows; 4, 6 and 7 list 9.
        QTest::newRow("v1") << 1 << 5;
        QTest::newRow("v3") << 3 << 5;
        QTest::newRow("v4") << 4 << 9;
        QTest::newRow("v6") << 6 << 9;
        QTest::newRow("v7") << 7 << 9;
    }
    void rowsByVersion()
    {
        QFETCH(int, major);
        QFETCH(int, rows);
        WindowFixture f(major);
        answerTexts(*f.driver);
        dlgInfo dlg(f.context);
        dlg.show();

        QStringList calls, values;
        for (int k = 1; k <= rows; ++k) {
            // Load reads use numbers 20 upward, passed as short, for example 20 to 24 when there
            // are 5 rows.
            calls << u"GetTextDeviceInfo(%1:short)"_s.arg(k + 19);
            values << u"текст %1"_s.arg(k + 19);
        }
        QCOMPARE(f.driver->described(), calls);
        QCOMPARE(column(&dlg, 0), kLabels.mid(0, rows));
        QCOMPARE(column(&dlg, 1), values);
        // A successful load leaves the status line empty rather than showing a success text.
        QCOMPARE(WindowFixture::status(&dlg), QString());
        QVERIFY(!f.driver->operations().contains(u"GetErrorComment"_s));
        // Loaded once: showing the window again reads nothing more.
        dlg.hide();
        dlg.show();
        QCOMPARE(f.driver->calls().size(), rows);
        QCOMPARE(list(&dlg)->topLevelItemCount(), rows);
    }

    // The texts are shown exactly as the driver returns them, an empty one as an empty cell.
    void textsShownAsReturned()
    {
        WindowFixture f(4);
        // Blanks, leading zeros and digit grouping must survive unchanged, so the dialog must not
        // trim or reformat the text.
        f.driver->setResultFor(u"GetTextDeviceInfo"_s, qint16(20), u"  00012345 "_s);
        f.driver->setResultFor(u"GetTextDeviceInfo"_s, qint16(23), u"1 234,50"_s);
        f.driver->setResultFor(u"GetTextDeviceInfo"_s, qint16(21), QString());
        dlgInfo dlg(f.context);
        dlg.show();
        QCOMPARE(column(&dlg, 1).value(0), u"  00012345 "_s);
        QCOMPARE(column(&dlg, 1).value(1), QString());
        QCOMPARE(column(&dlg, 1).value(3), u"1 234,50"_s);
    }

    // "Получить" reads the spin control's value plus 1000 (descriptor) or 1200 (message), as a 32-bit
    // integer, into the value box beside it.
    void reads_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("valueBox");

        const QString dNum = u"txtDescriptorNum"_s, dGet = u"cmdGetDescriptorValue"_s,
                      dValue = u"txtDescriptorValue"_s;
        const QString mNum = u"txtMessageNum"_s, mGet = u"cmdGetMessageValue"_s,
                      mValue = u"txtMessageValue"_s;
        // Each row names the number box to type into, the text typed, the button clicked, the
        // single call expected and the box that receives the result.
        QTest::newRow("descriptor 45")
            << dNum << u"45"_s << dGet << u"GetTextDeviceInfo(1045:int)"_s << dValue;
        QTest::newRow("descriptor 0") << dNum << u"0"_s << dGet << u"GetTextDeviceInfo(1000:int)"_s << dValue;
        QTest::newRow("descriptor 122")
            << dNum << u"122"_s << dGet << u"GetTextDeviceInfo(1122:int)"_s << dValue;
        // "12.5" rounds half to even, to 12, so the call is 1012. "123" is out of range, so the
        // spin keeps 0 and the call is 1000.
        QTest::newRow("descriptor 12.5 rounds to even")
            << dNum << u"12.5"_s << dGet << u"GetTextDeviceInfo(1012:int)"_s << dValue;
        QTest::newRow("descriptor 123 keeps the last value")
            << dNum << u"123"_s << dGet << u"GetTextDeviceInfo(1000:int)"_s << dValue;
        QTest::newRow("message 122") << mNum << u"122"_s << mGet << u"GetTextDeviceInfo(1322:int)"_s
                                     << mValue;
        QTest::newRow("message 0") << mNum << u"0"_s << mGet << u"GetTextDeviceInfo(1200:int)"_s << mValue;
        QTest::newRow("message 45 typed")
            << mNum << u"45"_s << mGet << u"GetTextDeviceInfo(1245:int)"_s << mValue;
        // Only the leading number counts, so "7abc" reads 1207.
        QTest::newRow("message 7abc")
            << mNum << u"7abc"_s << mGet << u"GetTextDeviceInfo(1207:int)"_s << mValue;
    }
    void reads()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, call);
        QFETCH(QString, valueBox);

        WindowFixture f(6);
        answerTexts(*f.driver);
        dlgInfo dlg(f.context);
        dlg.show();
        WindowFixture::type(&dlg, box, typed);
        const CommandOutcome out = f.click(&dlg, button);
        QCOMPARE(out.calls, QStringList{call});
        // Extracts the number from the expected call: "GetTextDeviceInfo(1045:int)" becomes
        // "1045:int)" after the parenthesis, then "1045" before the colon.
        const int number = call.section(u'(', 1).section(u':', 0, 0).toInt();
        QCOMPARE(WindowFixture::text(&dlg, valueBox), u"текст %1"_s.arg(number));
        QCOMPARE(out.status, QString()); // no result code, no status text
    }

    // A read replaces the value box's text; an empty text empties it. The other box is not touched.
    void valueReplaced()
    {
        WindowFixture f(6);
        // Results are consumed in order. The first nine go to the version 6 load, "ИТОГ" to the
        // first click and the empty string to the second.
        f.driver->setResults(u"GetTextDeviceInfo"_s, {u"x"_s, u"x"_s, u"x"_s, u"x"_s, u"x"_s, u"x"_s, u"x"_s,
                                                      u"x"_s, u"x"_s, u"ИТОГ"_s, QString()});
        dlgInfo dlg(f.context);
        dlg.show();
        f.click(&dlg, u"cmdGetDescriptorValue"_s);
        QCOMPARE(WindowFixture::text(&dlg, u"txtDescriptorValue"_s), u"ИТОГ"_s);
        f.click(&dlg, u"cmdGetDescriptorValue"_s);
        QCOMPARE(WindowFixture::text(&dlg, u"txtDescriptorValue"_s), QString());
        QCOMPARE(WindowFixture::text(&dlg, u"txtMessageValue"_s), u"0"_s);
    }

    // Typing into either number box: the leading number, rounded half to even, becomes the spin value
    // when it lies in 0..122; otherwise the box shows the spin value again.
    void typingRule_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");     // the spin value afterwards (it was 7)
        QTest::addColumn<QString>("shown"); // the box afterwards

        for (const auto &[box, spin] : {std::pair(u"txtDescriptorNum"_s, u"udDescriptorNum"_s),
                                        std::pair(u"txtMessageNum"_s, u"udMessageNum"_s)}) {
            // Prefixing each row name with the box name keeps row names unique across the two
            // pairs.
            const QByteArray p = box.toLatin1() + ' ';
            QTest::newRow(p + "in range") << box << spin << u"45"_s << 45 << u"45"_s;
            QTest::newRow(p + "upper bound") << box << spin << u"122"_s << 122 << u"122"_s;
            QTest::newRow(p + "above range") << box << spin << u"123"_s << 7 << u"7"_s;
            QTest::newRow(p + "negative") << box << spin << u"-1"_s << 7 << u"7"_s;
            // 70000 is rejected like any value above 122, so the spin keeps 7.
            QTest::newRow(p + "beyond 16 bits") << box << spin << u"70000"_s << 7 << u"7"_s;
            QTest::newRow(p + "half to even down") << box << spin << u"2.5"_s << 2 << u"2.5"_s;
            QTest::newRow(p + "half to even up") << box << spin << u"3.5"_s << 4 << u"3.5"_s;
            // Even in the Russian locale a comma ends the number, so "9,9" sets 9. An accepted
            // entry keeps the typed text; a rejected one, or one with no number, shows the spin
            // value.
            QTest::newRow(p + "comma ends the number") << box << spin << u"9,9"_s << 9 << u"9,9"_s;
            QTest::newRow(p + "blanks skipped") << box << spin << u"  12"_s << 12 << u"  12"_s;
            QTest::newRow(p + "no number is 0") << box << spin << u"abc"_s << 0 << u"0"_s;
            QTest::newRow(p + "empty is 0") << box << spin << QString() << 0 << u"0"_s;
        }
    }
    void typingRule()
    {
        QFETCH(QString, box);
        QFETCH(QString, spin);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, shown);

        WindowFixture f(6);
        dlgInfo dlg(f.context);
        dlg.show();
        ::spin(&dlg, spin)->setValue(7);
        QCOMPARE(WindowFixture::text(&dlg, box), u"7"_s); // the spin control writes its value back
        WindowFixture::type(&dlg, box, typed);
        QCOMPARE(::spin(&dlg, spin)->value(), value);
        QCOMPARE(WindowFixture::text(&dlg, box), shown);
        // Typing must cause no driver calls besides the load reads.
        QVERIFY(f.driver->operationsExcept({u"GetTextDeviceInfo"_s}).isEmpty());
    }

    // Typed key by key: 2, 0, 0 leaves 20 (200 is out of range), and "Получить" reads 1020.
    void typedDigitByDigit()
    {
        WindowFixture f(6);
        dlgInfo dlg(f.context);
        dlg.show();
        auto *box = dlg.findChild<QLineEdit *>(u"txtDescriptorNum"_s);
        box->setFocus();
        box->selectAll();
        // With the text selected, the first key replaces it. After "20", the third digit would
        // make 200, which is out of range, so the box stays "20".
        QTest::keyClicks(box, u"200"_s);
        QCOMPARE(box->text(), u"20"_s);
        QCOMPARE(f.click(&dlg, u"cmdGetDescriptorValue"_s).calls,
                 QStringList{u"GetTextDeviceInfo(1020:int)"_s});
    }

    void arrowsWriteTheBox()
    {
        WindowFixture f(6);
        dlgInfo dlg(f.context);
        dlg.show();
        for (const auto &[box, name] : {std::pair(u"txtDescriptorNum"_s, u"udDescriptorNum"_s),
                                        std::pair(u"txtMessageNum"_s, u"udMessageNum"_s)}) {
            QSpinBox *s = spin(&dlg, name);
            // Two steps up from 0 give 2 and one down gives 1. Each step rewrites the box, and
            // stepping past 122 leaves 122.
            s->stepUp();
            s->stepUp();
            QCOMPARE(WindowFixture::text(&dlg, box), u"2"_s);
            s->stepDown();
            QCOMPARE(WindowFixture::text(&dlg, box), u"1"_s);
            s->setValue(122);
            s->stepUp(); // stops at the top of the range
            QCOMPARE(WindowFixture::text(&dlg, box), u"122"_s);
        }
        // The message spin was left at 122, so the read is 1200 + 122.
        QCOMPARE(f.click(&dlg, u"cmdGetMessageValue"_s).calls, QStringList{u"GetTextDeviceInfo(1322:int)"_s});
    }

    // A failing read at load stops the list there; a failing "Получить" leaves the box as it was. The
    // failure shows in the status line, and the next read that succeeds clears it.
    void failures()
    {
        WindowFixture f(6);
        f.driver->setHandler(u"GetTextDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            const int n = args.value(0).toInt();
            // Number 22 is the third load read, so the list keeps two rows and the call count
            // includes the failed read. Number 1005 fails the first click.
            if (n == 22 || n == 1005)
                throw DriverError(u"Нет связи с устройством"_s);
            return u"текст %1"_s.arg(n);
        });
        dlgInfo dlg(f.context);
        dlg.show();
        QCOMPARE(column(&dlg, 0), kLabels.mid(0, 2));
        QCOMPARE(f.driver->calls().size(), 3);
        QCOMPARE(WindowFixture::status(&dlg), u"Ошибка: Нет связи с устройством"_s);

        WindowFixture::type(&dlg, u"txtDescriptorNum"_s, u"5"_s);
        CommandOutcome out = f.click(&dlg, u"cmdGetDescriptorValue"_s);
        QCOMPARE(out.status, u"Ошибка: Нет связи с устройством"_s);
        // A failed read leaves the value box at its previous "0".
        QCOMPARE(WindowFixture::text(&dlg, u"txtDescriptorValue"_s), u"0"_s);

        WindowFixture::type(&dlg, u"txtDescriptorNum"_s, u"6"_s);
        out = f.click(&dlg, u"cmdGetDescriptorValue"_s);
        QCOMPARE(out.calls, QStringList{u"GetTextDeviceInfo(1006:int)"_s});
        // The next successful read clears the status line.
        QCOMPARE(out.status, QString());
        QCOMPARE(WindowFixture::text(&dlg, u"txtDescriptorValue"_s), u"текст 1006"_s);
    }

    // Ctrl+Tab selects the next tab, wrapping: with the one tab, it stays.
    void ctrlTabStaysOnTheOnlyTab()
    {
        WindowFixture f(6);
        dlgInfo dlg(f.context);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto *tabs = dlg.findChild<QTabWidget *>(u"tbsOptions"_s);
        auto *box = dlg.findChild<QLineEdit *>(u"txtDescriptorNum"_s);
        box->setFocus();
        // Ctrl+Tab with focus in a number box changes neither the only tab nor the box's text.
        QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(dlg.findChild<QWidget *>(u"picInfo"_s)->isVisible());
        QCOMPARE(box->text(), u"0"_s);
    }

    void namedAndNotClipped()
    {
        WindowFixture f(6);
        answerTexts(*f.driver);
        dlgInfo dlg(f.context);
        dlg.show();
        QCOMPARE(unnamedControls(&dlg), QStringList());
        QCOMPARE(clippedControls(&dlg), QStringList());
        // The labels of the list are whole, and the number boxes hold three digits.
        QTreeWidget *lv = list(&dlg);
        // Every label fits in the first column, whether or not its row is shown for this version.
        for (const QString &label : kLabels)
            QVERIFY2(lv->columnWidth(0) >= lv->fontMetrics().horizontalAdvance(label), qPrintable(label));
        auto *box = dlg.findChild<QLineEdit *>(u"txtDescriptorNum"_s);
        QVERIFY(box->width() >= box->fontMetrics().horizontalAdvance(u"122"_s));
        // The ninth row's bottom lies within the viewport, so all nine rows show without
        // scrolling.
        QVERIFY(lv->visualItemRect(lv->topLevelItem(8)).bottom() <= lv->viewport()->height());
        // When the TARVIK_SHOTS environment variable is set, a screenshot of the dialog is saved
        // to a file under /tmp.
        if (qEnvironmentVariableIsSet("TARVIK_SHOTS"))
            dlg.grab().save(u"/tmp/shot-dlginfo.png"_s);
    }

    void closes()
    {
        WindowFixture f(6);
        dlgInfo dlg(f.context);
        dlg.show();
        // Clearing after show discards the load reads, so the check below sees only what closing
        // does.
        f.driver->clearCalls();
        QTest::mouseClick(dlg.findChild<QPushButton *>(u"CmdCancel"_s), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(f.driver->calls().isEmpty());
    }
};

QTEST_MAIN(tst_dlgInfo)
#include "tst_dlginfo.moc"
