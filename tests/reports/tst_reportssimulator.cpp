/*
 * Drives the application's reports, ЭКЛЗ, line display and print-document-mode windows against a
 * simulated registrar configured through the registry. It checks what each command adds to the
 * simulator's tape file or puts in the electronic report box, and the status line it leaves. The
 * test slots share state and rely on running in declaration order. initTestCase opens a session on
 * the main device; shiftReportsShowTheSales and secondShift then make one receipt in each of two
 * shifts two days apart and store their КПК numbers in m_kpk, which the ЭКЛЗ report rows query.
 * Printed output is always judged by taking the tape's length before a command and reading only
 * what was appended after it.
 */
#include "DeviceContext.h"
#include "FormReports.h"
#include "Indicator.h"
#include "ModuleDriver.h"
#include "Registry.h"
#include "SimulatedRegistrar.h"
#include "WindowFixture.h"
#include "dlgEKLZ.h"
#include "dlgLineDisplay.h"
#include "dlgPrintDocumentMode.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Where the simulated registrar reads its model and data directory.
const QString kSimulatorKey = u"Software\\QRM\\Tarvik Simulator"_s;

// The status line left by a command that succeeded; most press results are compared against it.
const QString kOk = u"Статус: Нет ошибок"_s;

// Clicks a control of the window as a user would and returns the status line afterwards.
QString press(QWidget *window, const QString &control)
{
    // findChild searches the whole child tree by object name, so controls inside group boxes or
    // tabs are found too.
    auto *button = window->findChild<QAbstractButton *>(control);
    // Returns a marker instead of failing, so a QCOMPARE against kOk names the missing or disabled
    // control in its failure message.
    if (!button)
        return u"<no control: %1>"_s.arg(control);
    if (!button->isEnabled())
        return u"<disabled: %1>"_s.arg(control);
    // A status left from an earlier command must not pass for this one's.
    window->findChild<QLineEdit *>(u"StatusText"_s)->clear();
    // Push buttons get a real mouse click through QTest, which needs the window shown; other
    // buttons such as check boxes use click(), which toggles their state first.
    if (qobject_cast<QPushButton *>(button))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click(); // a check box changes its state as a click does
    return WindowFixture::status(window);
}

QString reportText(QWidget *eklz)
{
    // Electronic ЭКЛЗ reports land in this text box instead of on the tape.
    return eklz->findChild<QPlainTextEdit *>(u"txtReport"_s)->toPlainText();
}

} // namespace

// The reports, ЭКЛЗ, line display and slip-mode windows on the simulated registrar module: what they
// ask for is printed on the paper tape or comes back as text, and it shows the documents made in the
// same test; the settings they write are kept by the device and read back.
class tst_ReportsSimulator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The main device for the whole test case, shared with m_context; other slots create their own
    // drivers for other data directories.
    std::shared_ptr<Driver> m_driver;
    // Recreated only in initTestCase, so every window built on it talks to the main device.
    std::unique_ptr<DeviceContext> m_context;

    // Documents made on the way: the КПК number of each receipt, by its item.
    QHash<QString, qint64> m_kpk;
    // The day the first shift is closed; the second is closed two days later.
    const QDate m_firstDay = QDate::currentDate();

    // Each device gets a subdirectory of the temporary directory ("main", "small", "display"); the
    // XDG homes are placed there too.
    QString dataDirectory(const QString &name) const { return m_dir.path() + u"/"_s + name; }

    QString tape(const QString &device = u"main"_s) const
    {
        // A missing tape reads as empty, so before the first print size() is 0 and mid(0) returns
        // the whole tape.
        QFile f(dataDirectory(device) + u"/tape.txt"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A registrar of this model in its own data directory, initialised as the start window does it.
    static void configure(int major, int minor, const QString &directory, quint32 eklzCapacity = 20000)
    {
        Registry reg(Registry::CurrentUser);
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        // All four values go under the one kSimulatorKey, so each configure call replaces the
        // model, directory and capacity written by the previous one.
        reg.setValue(kSimulatorKey, u"MajorVersion"_s, RegistryValue::dwordValue(quint32(major)));
        reg.setValue(kSimulatorKey, u"MinorVersion"_s, RegistryValue::dwordValue(quint32(minor)));
        reg.setValue(kSimulatorKey, u"DataDirectory"_s, RegistryValue::string(directory));
        // The default of 20000 records is used for the main device; nearFullIndicatorTurnsRed
        // passes 10 to get a journal that fills quickly.
        reg.setValue(kSimulatorKey, u"EklzCapacity"_s, RegistryValue::dwordValue(eklzCapacity));
        QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
    }

    static std::shared_ptr<Driver> initialisedDriver() { return SimulatedRegistrar::initialised(); }

    // A sale receipt of one item paid in cash, made through the driver; returns its КПК number.
    static qint64 sell(Driver &driver, const QString &item, qint32 kopecks)
    {
        // The calls short-circuit: the first non-zero return skips the rest and sell returns -1,
        // so callers check for a value above 0. Item takes a quantity of 1000 and the price in
        // kopecks, and Tender2 pays the same amount; the 4500 sale shows as 45.00 on the X report.
        if (driver.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s) != 0 ||
            driver.call(u"Item"_s, qint32(1000), kopecks, item, qint32(0)) != 0 ||
            driver.call(u"Tender2"_s, double(kopecks), qint32(8), QString(), QString()) != 0 ||
            driver.call(u"EndDocument"_s) != 0)
            return -1;
        // Read after EndDocument, device info item 25 gives the receipt's КПК number;
        // activationCountsTheJournal reads the same item as the journal's record count.
        return driver.textDeviceInfo(25).toLongLong();
    }

    // The Z report, taken from the reports window.
    QString zReport()
    {
        FormReports reports(*m_context, true, u"Кассир1"_s);
        reports.show();
        // A fresh window is built for each call, so the Z report always starts from the device's
        // current state.
        return press(&reports, u"CmdZ1Report"_s);
    }

    // Asks the driver for its own wording of the code, so the expected text is never hard-coded.
    QString comment(int code) { return u"Статус: "_s + m_driver->errorComment(code); }

private slots:
    void initTestCase()
    {
        // Set before any window exists, because a default locale only applies to objects created
        // after it.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(m_dir.isValid());
        // The XDG homes must point into the temporary directory before anything reads them, so
        // files written under those standard locations stay out of the user's home.
        qputenv("XDG_CONFIG_HOME", dataDirectory(u"config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", dataDirectory(u"data"_s).toUtf8());
        // Model 6.1 for the main device, which all later shifts and ЭКЛЗ reports use.
        configure(6, 1, dataDirectory(u"main"_s));
        m_driver = initialisedDriver();
        QVERIFY(m_driver);
        // The context pairs the driver with the model version read from it; windows consult that
        // version, as lineDisplayIsKeptAndReadBack does with hasLineDisplay.
        m_context = std::make_unique<DeviceContext>(m_driver, ModelVersion::read(*m_driver));
        // Opens the session as Кассир1, the name the X1 report later prints on its КАССИР line.
        QCOMPARE(m_driver->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
    }

    void cleanupTestCase()
    {
        // Guarded because initTestCase can stop before m_driver is set.
        if (m_driver)
            m_driver->call(u"DeinitDevice"_s);
    }

    // Each row gives the button to press and the heading expected in the tape text the command
    // appends.
    void reportsAndTestsPrint_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("heading");
        QTest::newRow("test receipt") << u"CmdTest"_s << u"ПРОБНЫЙ ЧЕК"_s;
        QTest::newRow("print test") << u"CmdFullTestPrint"_s << u"ТЕСТ ПЕЧАТИ"_s;
        QTest::newRow("printer test") << u"CmdTestDevice"_s << u"ТЕСТ ПРИНТЕРА"_s;
        QTest::newRow("programming report") << u"CmdProgReport"_s << u"ОТЧЕТ ПО ПРОГРАММИРОВАНИЮ"_s;
        QTest::newRow("tax chains report") << u"CmdTaxChainsReport"_s << u"НАЛОГОВЫЕ ЦЕПОЧКИ"_s;
        QTest::newRow("tax chain report") << u"CmdTaxChainReport"_s << u"НАЛОГОВАЯ ЦЕПОЧКА 2"_s;
        QTest::newRow("X1 report") << u"CmdX1Report"_s << u"ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"_s;
        QTest::newRow("X2 report") << u"CmdX2Report"_s << u"ОТЧЕТ ПО ОТДЕЛАМ (X2)"_s;
    }
    void reportsAndTestsPrint()
    {
        QFETCH(QString, button);
        QFETCH(QString, heading);
        FormReports w(*m_context, true, u"Кассир1"_s);
        w.show();
        // Both fields are filled for every row: the tax chain row expects "НАЛОГОВАЯ ЦЕПОЧКА 2"
        // because chain 2 is typed here.
        WindowFixture::type(&w, u"TextChainNum"_s, u"2"_s);
        WindowFixture::type(&w, u"TextSum"_s, u"1000"_s);
        // Only text appended after this length belongs to the command under test.
        const qsizetype before = tape().size();
        QCOMPARE(press(&w, button), kOk);
        QVERIFY2(tape().mid(before).contains(heading), qPrintable(tape().mid(before)));
    }

    void shiftReportsShowTheSales()
    {
        // Shift 1's only sale is 4500 kopecks, which must show as 45.00 in the X1, X2 and Z
        // reports below.
        m_kpk[u"Хлеб"_s] = sell(*m_driver, u"Хлеб"_s, 4500);
        QVERIFY(m_kpk[u"Хлеб"_s] > 0);
        FormReports w(*m_context, true, u"Кассир1"_s);
        w.show();

        qsizetype before = tape().size();
        QCOMPARE(press(&w, u"CmdX1Report"_s), kOk);
        QString printed = tape().mid(before);
        // The " +" in the pattern allows any padding between the label and the right-aligned
        // amount.
        QVERIFY2(printed.contains(QRegularExpression(u"\nПРОДАЖИ +45\\.00\n"_s)), qPrintable(printed));
        QVERIFY(printed.contains(QRegularExpression(u"\nКАССИР +Кассир1\n"_s)));

        before = tape().size();
        QCOMPARE(press(&w, u"CmdX2Report"_s), kOk);
        printed = tape().mid(before);
        QVERIFY2(printed.contains(QRegularExpression(u"\nОТДЕЛ 01 +45\\.00\n"_s)), qPrintable(printed));

        before = tape().size();
        // Closes shift 1; as the first Z report, it must print number 1.
        QCOMPARE(press(&w, u"CmdZ1Report"_s), kOk);
        printed = tape().mid(before);
        QVERIFY2(printed.contains(u"СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)"_s), qPrintable(printed));
        QVERIFY(printed.contains(QRegularExpression(u"\nПРОДАЖИ +45\\.00\n"_s)));
        QVERIFY(printed.contains(QRegularExpression(u"\nZ-ОТЧЕТ N +1\n"_s)));
        // Nothing to close a second time.
        QCOMPARE(press(&w, u"CmdZ1Report"_s), comment(9));
    }

    // The second shift, two days later by the device's clock: another receipt, closed by the Z report.
    void secondShift()
    {
        // Two days after the first shift, so the ЭКЛЗ date rows can pick out either day and find
        // nothing on the day between.
        const QDate later = m_firstDay.addDays(2);
        // Day and month go as strings and the year as a number.
        QCOMPARE(m_driver->call(u"SetDate"_s, QString::number(later.day()), QString::number(later.month()),
                                qint32(later.year())),
                 0);
        m_kpk[u"Молоко"_s] = sell(*m_driver, u"Молоко"_s, 8900);
        // КПК numbers grow, so the milk receipt's number must exceed the bread one.
        QVERIFY(m_kpk[u"Молоко"_s] > m_kpk[u"Хлеб"_s]);
        // Closes shift 2, which makes the journal hold two closed shifts for the ЭКЛЗ reports.
        QCOMPARE(zReport(), kOk);
    }

    // Every ЭКЛЗ report, printed and electronic, shows the journal for the shifts, dates and КПК asked.
    void eklzReports_data()
    {
        // QTest calls this data function just before eklzReports runs, so m_kpk has already been
        // filled by the earlier slots.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields"); // field, text, ...
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // value() yields 0 when a receipt failed to register, and that row then looks for an
        // unrelated number.
        const QString bread = QString::number(m_kpk.value(u"Хлеб"_s));
        const QString milk = QString::number(m_kpk.value(u"Молоко"_s));
        // Pads to eight digits, e.g. "7" gives "КПК 00000007".
        auto kpk = [](const QString &n) { return u"КПК %1"_s.arg(n.toLongLong(), 8, 10, QLatin1Char('0')); };

        QTest::newRow("activation") << u"CmdReportActivization"_s << QStringList()
                                    << QStringList{u"ИТОГ АКТИВИЗАЦИИ"_s, u"ЗАПИСЕЙ В ЭКЛЗ"_s}
                                    << QStringList{u"Хлеб"_s};
        QTest::newRow("control band, shift 1")
            << u"CmdCheckBand"_s << QStringList{u"TxtNumSession1"_s, u"1"_s}
            << QStringList{u"КОНТРОЛЬНАЯ ЛЕНТА СМЕНЫ 1"_s, kpk(bread), u"Хлеб"_s} << QStringList{u"Молоко"_s};
        QTest::newRow("control band, shift 2")
            << u"CmdCheckBand"_s << QStringList{u"TxtNumSession1"_s, u"2"_s}
            << QStringList{u"КОНТРОЛЬНАЯ ЛЕНТА СМЕНЫ 2"_s, kpk(milk), u"Молоко"_s} << QStringList{u"Хлеб"_s};
        QTest::newRow("totals, shift 1")
            << u"CmdSessionTotals"_s << QStringList{u"TxtNumSession2"_s, u"1"_s}
            << QStringList{u"ИТОГИ СМЕНЫ 1"_s, u"СМЕНА 0001"_s, u"45.00"_s} << QStringList{u"89.00"_s};
        QTest::newRow("totals, shift 2")
            << u"CmdSessionTotals"_s << QStringList{u"TxtNumSession2"_s, u"2"_s}
            << QStringList{u"ИТОГИ СМЕНЫ 2"_s, u"СМЕНА 0002"_s, u"89.00"_s} << QStringList{u"45.00"_s};
        QTest::newRow("document by КПК")
            << u"CmdDocument"_s << QStringList{u"TxtNumDocument"_s, milk}
            << QStringList{u"ДОКУМЕНТ ПО НОМЕРУ КПК "_s + milk, u"Молоко"_s} << QStringList{u"Хлеб"_s};
        // 134.00 is the total of both shifts, 45.00 + 89.00.
        QTest::newRow("short, shifts 1-2")
            << u"CmdReportShortSessionNum"_s
            << QStringList{u"TxtNumSession3_1"_s, u"1"_s, u"TxtNumSession3_2"_s, u"2"_s}
            << QStringList{u"КРАТКИЙ ОТЧЕТ ПО СМЕНАМ 1-2"_s, u"СМЕНА 0001"_s, u"СМЕНА 0002"_s, u"134.00"_s}
            << QStringList{u"ВОЗВРАТЫ ПРОДАЖ"_s};
        // The full report lists a returns section even with no returns, while the short reports
        // must not.
        QTest::newRow("full, shift 2 only")
            << u"CmdReportFullSessionNum"_s
            << QStringList{u"TxtNumSession4_1"_s, u"2"_s, u"TxtNumSession4_2"_s, u"2"_s}
            << QStringList{u"ПОЛНЫЙ ОТЧЕТ ПО СМЕНАМ 2-2"_s, u"СМЕНА 0002"_s, u"ВОЗВРАТЫ ПРОДАЖ"_s, u"89.00"_s}
            << QStringList{u"СМЕНА 0001"_s};
        // Dates travel as ISO strings in the QStringList and are parsed back in eklzReports.
        const QString day0 = m_firstDay.toString(Qt::ISODate);
        const QString day2 = m_firstDay.addDays(2).toString(Qt::ISODate);
        QTest::newRow("short, day of shift 1")
            << u"CmdReportShortSessionDate"_s << QStringList{u"dtDate1_1"_s, day0, u"dtDate1_2"_s, day0}
            << QStringList{u"КРАТКИЙ ОТЧЕТ ПО ДАТАМ"_s, u"СМЕНА 0001"_s, u"45.00"_s}
            << QStringList{u"СМЕНА 0002"_s, u"89.00"_s, u"ВОЗВРАТЫ ПРОДАЖ"_s};
        QTest::newRow("full, day of shift 2")
            << u"CmdReportFullSessionDate"_s << QStringList{u"dtDate2_1"_s, day2, u"dtDate2_2"_s, day2}
            << QStringList{u"ПОЛНЫЙ ОТЧЕТ ПО ДАТАМ"_s, u"СМЕНА 0002"_s, u"89.00"_s, u"ВОЗВРАТЫ ПРОДАЖ"_s}
            << QStringList{u"СМЕНА 0001"_s};
        QTest::newRow("short, both days")
            << u"CmdReportShortSessionDate"_s << QStringList{u"dtDate1_1"_s, day0, u"dtDate1_2"_s, day2}
            << QStringList{u"КРАТКИЙ ОТЧЕТ ПО ДАТАМ"_s, u"СМЕНА 0001"_s, u"СМЕНА 0002"_s, u"134.00"_s}
            << QStringList{u"ВОЗВРАТЫ ПРОДАЖ"_s};
    }
    void eklzReports()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QString body; // the electronic report without its last line (the time it was made)
        // The electronic pass runs first, so body is set before the printed pass compares against
        // it.
        for (bool electronic : {true, false}) {
            dlgEKLZ w(*m_context);
            w.show();
            // Fields come in name/value pairs; the i + 1 bound ignores a trailing name that has no
            // value.
            for (int i = 0; i + 1 < fields.size(); i += 2) {
                // Date pickers take a parsed date; any other field is typed as text.
                if (auto *picker = w.findChild<QDateEdit *>(fields[i]))
                    picker->setDate(QDate::fromString(fields[i + 1], Qt::ISODate));
                else
                    WindowFixture::type(&w, fields[i], fields[i + 1]);
            }
            w.findChild<QCheckBox *>(u"cbElectronic"_s)->setChecked(electronic);
            const qsizetype before = tape().size();
            QCOMPARE(press(&w, button), kOk);
            const QString text = electronic ? reportText(&w) : tape().mid(before);
            for (const QString &s : present)
                QVERIFY2(text.contains(s), qPrintable(s + u" not in:\n"_s + text));
            for (const QString &s : absent)
                QVERIFY2(!text.contains(s), qPrintable(s + u" in:\n"_s + text));
            if (electronic) {
                QVERIFY(text.endsWith(u"\n\n"_s));
                QCOMPARE(text.count(u"\n\n"_s), 1); // one empty line: the end
                QCOMPARE(tape().size(), before);    // nothing printed
                // Cuts off the time line: for "A\nB\nTIME\n\n", searching back from the third-last
                // character finds the newline before TIME, so body becomes "A\nB".
                body = text.first(text.lastIndexOf(u'\n', -3));
            } else {
                // A printed report must leave the electronic box empty.
                QCOMPARE(reportText(&w), QString());
                // The same report as the electronic one.
                QVERIFY2(text.contains(body), qPrintable(body + u"\n---\n"_s + text));
            }
        }
    }

    // The activation report counts what the journal holds.
    void activationCountsTheJournal()
    {
        // The same device info item that sell reads after each receipt.
        const qint64 records = m_driver->textDeviceInfo(25).toLongLong();
        // At least two receipts and two Z reports are in the journal by now.
        QVERIFY(records >= 4); // two receipts and two Z reports
        dlgEKLZ w(*m_context);
        w.show();
        w.findChild<QCheckBox *>(u"cbElectronic"_s)->setChecked(true);
        QCOMPARE(press(&w, u"CmdReportActivization"_s), kOk);
        // The record count must appear exactly on the report's ЗАПИСЕЙ В ЭКЛЗ line.
        QVERIFY2(reportText(&w).contains(QRegularExpression(u"\nЗАПИСЕЙ В ЭКЛЗ +%1\n"_s.arg(records))),
                 qPrintable(reportText(&w)));
    }

    // Shifts, dates and КПК numbers the journal does not hold: the registrar's refusal, and an
    // electronic report that ends at once.
    void eklzReportsWithoutData_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("control band, shift 9") << u"CmdCheckBand"_s << u"TxtNumSession1"_s << u"9"_s;
        QTest::newRow("totals, shift 9") << u"CmdSessionTotals"_s << u"TxtNumSession2"_s << u"9"_s;
        QTest::newRow("КПК 99999") << u"CmdDocument"_s << u"TxtNumDocument"_s << u"99999"_s;
        QTest::newRow("shifts 5-9") << u"CmdReportShortSessionNum"_s << u"TxtNumSession3_1"_s << u"5"_s;
        QTest::newRow("dates in 2001") << u"CmdReportFullSessionDate"_s << u"dtDate2_1"_s << u"2001-01-01"_s;
        // No shift was closed on this day, so the journal holds nothing for it.
        QTest::newRow("the day between the shifts")
            << u"CmdReportFullSessionDate"_s << u"dtDate2_1"_s << m_firstDay.addDays(1).toString(Qt::ISODate);
    }
    void eklzReportsWithoutData()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, value);
        dlgEKLZ w(*m_context);
        w.show();
        // For date rows both ends of the range get the same day; the range is always the dtDate2
        // pair, the only one these rows use.
        if (field.startsWith(u"dt"_s)) {
            const QDate day = QDate::fromString(value, Qt::ISODate);
            w.findChild<QDateEdit *>(u"dtDate2_1"_s)->setDate(day);
            w.findChild<QDateEdit *>(u"dtDate2_2"_s)->setDate(day);
        } else {
            WindowFixture::type(&w, field, value);
            // Sets the upper shift of the short-report range, giving shifts 5-9 for that row.
            WindowFixture::type(&w, u"TxtNumSession3_2"_s, u"9"_s);
        }
        w.findChild<QCheckBox *>(u"cbElectronic"_s)->setChecked(true);
        // Every row must be refused with the same code, and the electronic box gets only a
        // newline.
        QCOMPARE(press(&w, button), comment(23));
        QCOMPARE(reportText(&w), u"\n"_s);
    }

    void nearFullIndicatorIsRead()
    {
        dlgEKLZ w(*m_context);
        w.show();
        // Grey on the main device, whose 20000-record journal is far from full;
        // nearFullIndicatorTurnsRed checks the red case.
        QCOMPARE(w.findChild<Indicator *>(u"PicEKLZNearEnd"_s)->color(), QColor(128, 128, 128));
    }

    // Each window lives in its own block and is destroyed before the next is built, so the later
    // windows show settings read back from the device, not left-over widget state.
    void slipModeIsKeptAndReadBack()
    {
        {
            dlgPrintDocumentMode w(*m_context, u"Кассир2"_s);
            w.show();
            QVERIFY(!w.findChild<QCheckBox *>(u"cbSlipDocMode"_s)->isChecked());
            w.findChild<QCheckBox *>(u"cbSlipDocMode"_s)->setChecked(true);
            w.findChild<QRadioButton *>(u"opRightSide"_s)->click();
            // Two copies with the fiscal one second: the tape must show "КОПИЯ 1" and "КОПИЯ 2
            // ФИСКАЛЬНАЯ" and no "КОПИЯ 3".
            WindowFixture::type(&w, u"TxtNumberOfCopies"_s, u"2"_s);
            WindowFixture::type(&w, u"TxtFiscalCopyNumber"_s, u"2"_s);
            WindowFixture::type(&w, u"TxtRowsBefore"_s, u"3"_s);
            WindowFixture::type(&w, u"TxtRowsBetween"_s, u"14"_s);
            QCOMPARE(press(&w, u"ApplyButton"_s), kOk);
            // Values the registrar does not take: its refusal, and the mode stays.
            WindowFixture::type(&w, u"TxtNumberOfCopies"_s, u"12"_s);
            QCOMPARE(press(&w, u"ApplyButton"_s), comment(7));
        }
        {
            dlgPrintDocumentMode w(*m_context, u"Кассир2"_s);
            w.show();
            QVERIFY(w.findChild<QCheckBox *>(u"cbSlipDocMode"_s)->isChecked());
            QVERIFY(w.findChild<QRadioButton *>(u"opRightSide"_s)->isChecked());
            QCOMPARE(WindowFixture::text(&w, u"TxtNumberOfCopies"_s), u"2"_s);
            QCOMPARE(WindowFixture::text(&w, u"TxtFiscalCopyNumber"_s), u"2"_s);
            QCOMPARE(WindowFixture::text(&w, u"TxtRowsBefore"_s), u"3"_s);
            QCOMPARE(WindowFixture::text(&w, u"TxtRowsBetween"_s), u"14"_s);
        }
        // The next document is printed on the slip as set.
        const qsizetype before = tape().size();
        // Sold after the slip settings, so this receipt's printout carries the slip markers.
        QVERIFY(sell(*m_driver, u"Сыр"_s, 30000) > 0);
        const QString printed = tape().mid(before);
        QVERIFY2(printed.contains(u"[ПОДКЛАДНОЙ ДОКУМЕНТ: КОПИЯ 1, С ПРАВОЙ СТОРОНЫ]"_s),
                 qPrintable(printed));
        QVERIFY(printed.contains(u"[ПОДКЛАДНОЙ ДОКУМЕНТ: КОПИЯ 2 ФИСКАЛЬНАЯ, С ПРАВОЙ СТОРОНЫ]"_s));
        QVERIFY(!printed.contains(u"КОПИЯ 3"_s));
        {
            dlgPrintDocumentMode w(*m_context, u"Кассир2"_s);
            w.show();
            // Turning slip mode off also brings the copy count back to 1, as the last window
            // reads.
            w.findChild<QCheckBox *>(u"cbSlipDocMode"_s)->setChecked(false);
            QCOMPARE(press(&w, u"ApplyButton"_s), kOk);
        }
        dlgPrintDocumentMode w(*m_context, u"Кассир2"_s);
        w.show();
        QVERIFY(!w.findChild<QCheckBox *>(u"cbSlipDocMode"_s)->isChecked());
        QCOMPARE(WindowFixture::text(&w, u"TxtNumberOfCopies"_s), u"1"_s);
    }

    // A registrar with the ЭКЛЗ nearly full (a small one): the square is red.
    void nearFullIndicatorTurnsRed()
    {
        // A separate directory with a 10-record journal; nine receipts fill it far enough to turn
        // the indicator red.
        configure(6, 1, dataDirectory(u"small"_s), 10);
        auto driver = initialisedDriver();
        QVERIFY(driver);
        QCOMPARE(driver->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        for (int i = 1; i <= 9; ++i)
            QVERIFY(sell(*driver, u"Товар %1"_s.arg(i), 100) > 0);
        // This context belongs to the small device only; m_context still points at the main one.
        DeviceContext context(driver, ModelVersion::read(*driver));
        dlgEKLZ w(context);
        w.show();
        QCOMPARE(w.findChild<Indicator *>(u"PicEKLZNearEnd"_s)->color(), QColor(255, 0, 0));
        // Releases this device before the next slot configures another.
        driver->call(u"DeinitDevice"_s);
    }

    void lineDisplayIsKeptAndReadBack()
    {
        // Model 4.3 has a line display, which the version check below requires.
        configure(4, 3, dataDirectory(u"display"_s));
        auto driver = initialisedDriver();
        QVERIFY(driver);
        DeviceContext context(driver, ModelVersion::read(*driver));
        QVERIFY(context.version.hasLineDisplay());
        // The simulator writes what the display shows to display.txt in that device's directory.
        auto shown = [this] {
            QFile f(dataDirectory(u"display"_s) + u"/display.txt"_s);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        {
            dlgLineDisplay w(context);
            w.show();
            // Opening the window reads its settings without leaving a status.
            QCOMPARE(WindowFixture::status(&w), QString());
            QVERIFY(w.findChild<QRadioButton *>(u"opLineDisplayProtocol_0"_s)->isChecked());
            QVERIFY(!w.findChild<QCheckBox *>(u"cbLockLineDisplay"_s)->isChecked());
            QCOMPARE(press(&w, u"cmdInit"_s), kOk);
            WindowFixture::type(&w, u"txtMsg"_s, u"Добро пожаловать"_s);
            QCOMPARE(press(&w, u"cmdString"_s), kOk);
            QVERIFY2(shown().contains(u"Добро пожаловать"_s), qPrintable(shown()));
            WindowFixture::type(&w, u"txtData"_s, u"AB"_s);
            QCOMPARE(press(&w, u"cmdDataDirect"_s), kOk);
            // "AB" is sent as raw bytes and appears as their ASCII codes in hex.
            QVERIFY2(shown().contains(u"[41 42]"_s), qPrintable(shown()));

            w.findChild<QRadioButton *>(u"opLineDisplayProtocol_1"_s)->click();
            QCOMPARE(press(&w, u"cmdSetProtocol"_s), kOk);
            // Pressing the check box toggles the lock through click().
            QCOMPARE(press(&w, u"cbLockLineDisplay"_s), kOk);
            // Locked: the display takes no text.
            QCOMPARE(press(&w, u"cmdString"_s), u"Статус: "_s + driver->errorComment(37));
        }
        // The device keeps both settings: the next program that initialises it reads them back.
        QCOMPARE(driver->call(u"DeinitDevice"_s), 0);
        // The registry still holds the "display" configuration, so this driver opens the same
        // device again.
        driver = initialisedDriver();
        QVERIFY(driver);
        // A new context replaces the old one, because the previous driver was deinitialised.
        context = DeviceContext(driver, ModelVersion::read(*driver));
        {
            dlgLineDisplay w(context);
            w.show();
            QCOMPARE(WindowFixture::status(&w), QString());
            QVERIFY(w.findChild<QRadioButton *>(u"opLineDisplayProtocol_1"_s)->isChecked());
            QVERIFY(w.findChild<QCheckBox *>(u"cbLockLineDisplay"_s)->isChecked());
            // Unlocks and restores protocol 0, so the last window can check the defaults are back
            // and text is shown again.
            QCOMPARE(press(&w, u"cbLockLineDisplay"_s), kOk);
            w.findChild<QRadioButton *>(u"opLineDisplayProtocol_0"_s)->click();
            QCOMPARE(press(&w, u"cmdSetProtocol"_s), kOk);
        }
        dlgLineDisplay w(context);
        w.show();
        QVERIFY(w.findChild<QRadioButton *>(u"opLineDisplayProtocol_0"_s)->isChecked());
        QVERIFY(!w.findChild<QCheckBox *>(u"cbLockLineDisplay"_s)->isChecked());
        WindowFixture::type(&w, u"txtMsg"_s, u"Спасибо"_s);
        QCOMPARE(press(&w, u"cmdString"_s), kOk);
        QVERIFY(shown().contains(u"Спасибо"_s));
        // Releases the display device at the end of the test case's last slot.
        driver->call(u"DeinitDevice"_s);
    }
};

QTEST_MAIN(tst_ReportsSimulator)
#include "tst_reportssimulator.moc"
