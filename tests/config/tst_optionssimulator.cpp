#include "DeviceContext.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "OptionsWindow.h"
#include "Registry.h"
#include "SimulatedRegistrar.h"
#include "TestPrompts.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace OptionsWindow;

namespace {

const QString kSimulatorKey = u"Software\\QRM\\Tarvik Simulator"_s;
const QString kOk = u"Статус: Нет ошибок"_s;

const QStringList kGroups = {u"OptionDateFormat"_s, u"OptionRounding"_s, u"OptionRoundupTaxYield"_s,
                             u"OptionRoundUpTax"_s, u"PaperTypeOption"_s};
const QStringList kFields = {u"TxtSessionTimeLimit"_s, u"TxtStartBarCodeHeight"_s, u"TxtEndBarCodeHeight"_s,
                             u"ClockCorrectionText"_s};

// What the option controls show, "name=state", the code page apart.
QStringList optionStates(QWidget *w)
{
    QStringList out;
    for (const auto &[n, box] : kAppliedBoxes)
        out << box + (ticked(w, box) ? u"=1"_s : u"=0"_s);
    for (const QString &g : kGroups)
        out << g + u'=' + QString::number(chosen(w, g));
    for (const QString &f : kFields)
        out << f + u'=' + WindowFixture::text(w, f).trimmed();
    return out;
}

// Clicks a control as a user would and returns the status line afterwards (a status left from an
// earlier command does not pass for this one's).
QString press(QWidget *w, const QString &control)
{
    showPageOf(w, control);
    auto *button = w->findChild<QAbstractButton *>(control);
    if (!button || !button->isEnabled())
        return u"<disabled or missing: %1>"_s.arg(control);
    w->findChild<QLineEdit *>(u"StatusText"_s)->clear();
    if (qobject_cast<QPushButton *>(button))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
    return WindowFixture::status(w);
}

void typeInto(QWidget *w, const QString &field, const QString &text)
{
    showPageOf(w, field);
    WindowFixture::type(w, field, text);
}

// The results of the writes a window makes, "Operation(args) -> result" for each refused one.
class RefusedWrites
{
public:
    explicit RefusedWrites(std::shared_ptr<Driver> driver)
        : m_driver(std::move(driver)), m_id(m_driver->addObserver([this](const DriverCall &call) {
              if (call.operation.startsWith(u"Set"_s) && call.result.toInt() != 0)
                  refused << RecordingDriver::describe(call) + u" -> "_s + call.result.toString();
          }))
    {
    }
    ~RefusedWrites() { m_driver->removeObserver(m_id); }
    RefusedWrites(const RefusedWrites &) = delete;
    RefusedWrites &operator=(const RefusedWrites &) = delete;
    QStringList refused;

private:
    std::shared_ptr<Driver> m_driver;
    int m_id;
};

} // namespace

// The settings window on the simulated registrar module: what it writes is kept by the device, read back
// when the window opens again (after the program has ended, too), and used where a registrar uses it:
// the header lines, the clock, bar codes and pictures on the receipts.
class tst_OptionsSimulator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_device; // the current registrar's data directory
    std::shared_ptr<Driver> m_driver;
    std::unique_ptr<DeviceContext> m_context;

    // A fresh registrar of this model, initialised as the start window does it.
    void registrar(int major, int minor, const QString &name)
    {
        end();
        m_device = m_dir.path() + u'/' + name;
        Registry reg(Registry::CurrentUser);
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        reg.setValue(kSimulatorKey, u"MajorVersion"_s, RegistryValue::dwordValue(quint32(major)));
        reg.setValue(kSimulatorKey, u"MinorVersion"_s, RegistryValue::dwordValue(quint32(minor)));
        reg.setValue(kSimulatorKey, u"DataDirectory"_s, RegistryValue::string(m_device));
        QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        start();
    }

    // The program starts on the current registrar: a new driver, initialised.
    void start()
    {
        m_driver = SimulatedRegistrar::initialised();
        QVERIFY(m_driver);
        m_context = std::make_unique<DeviceContext>(m_driver, ModelVersion::read(*m_driver));
    }

    // The program ends.
    void end()
    {
        if (m_driver)
            m_driver->call(u"DeinitDevice"_s);
        m_context.reset();
        m_driver.reset();
    }

    // The program ends and starts again.
    void restart()
    {
        end();
        start();
    }

    std::unique_ptr<FormOptions> window()
    {
        auto w = std::make_unique<FormOptions>(*m_context);
        w->show();
        return w;
    }

    QString tape() const
    {
        QFile f(m_device + u"/tape.txt"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A sale receipt of one item paid in cash, with the shift opened first if needed; returns what the
    // registrar printed for it.
    QString receipt()
    {
        const qsizetype before = tape().size();
        Driver &d = *m_driver;
        if (d.deviceInfo(4).toInt() == 0)
            [&] { QCOMPARE(d.call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0); }();
        [&] {
            QCOMPARE(d.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 0);
            QCOMPARE(d.call(u"Item"_s, qint32(1000), qint32(4500), u"Хлеб"_s, qint32(0)), 0);
            QCOMPARE(d.call(u"Tender2"_s, double(4500), qint32(8), QString(), QString()), 0);
            QCOMPARE(d.call(u"EndDocument"_s), 0);
        }();
        return tape().mid(before);
    }

    // A bitmap for the registrar's pictures.
    QString bitmap(const QString &name, int width, int height)
    {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(0);
        const QString path = m_dir.path() + u'/' + name;
        return image.save(path, "BMP") ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + u"/config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + u"/data"_s).toUtf8());
    }

    void cleanup()
    {
        end();
        QCOMPARE(visibleTopLevels(), QWidgetList()); // no window is left open
    }

    // Every option changed and applied is accepted, kept, and shown again by the next opening, also
    // after the program has ended; the code page belongs to the driver of the run.
    void optionsKeptAndReadBack()
    {
        registrar(6, 1, u"options"_s);
        auto w = window();
        QCOMPARE(WindowFixture::status(w.get()), QString());
        const QStringList loaded = optionStates(w.get());
        for (const auto &[n, box] : kAppliedBoxes)
            press(w.get(), box);
        press(w.get(), u"OptionDateFormat_1"_s);
        press(w.get(), u"OptionRounding_2"_s);
        press(w.get(), u"OptionRoundupTaxYield_0"_s);
        press(w.get(), u"OptionRoundUpTax_2"_s);
        press(w.get(), u"PaperTypeOption_3"_s);
        press(w.get(), u"opCodePage_2"_s);
        typeInto(w.get(), u"TxtSessionTimeLimit"_s, u"12"_s);
        typeInto(w.get(), u"TxtStartBarCodeHeight"_s, u"2"_s);
        typeInto(w.get(), u"TxtEndBarCodeHeight"_s, u"1"_s);
        typeInto(w.get(), u"ClockCorrectionText"_s, u"-5"_s);
        const QStringList changed = optionStates(w.get());
        for (int i = 0; i < changed.size(); ++i)
            QVERIFY2(changed.at(i) != loaded.at(i), qPrintable(changed.at(i)));

        RefusedWrites writes(m_driver);
        QCOMPARE(press(w.get(), u"CmdApply"_s), u"Нет ошибок"_s);
        QCOMPARE(writes.refused, QStringList());
        w.reset();

        auto again = window();
        QCOMPARE(optionStates(again.get()), changed);
        QCOMPARE(chosen(again.get(), u"opCodePage"_s), 2);
        again.reset();

        restart();
        auto next = window();
        QCOMPARE(optionStates(next.get()), changed);
    }

    // Options applied in the window change what the registrar prints.
    void optionsUsedOnReceipts()
    {
        registrar(6, 1, u"printing"_s);
        QString printed = receipt();
        QVERIFY2(!printed.contains(u"\nTarvik 402\n"_s), qPrintable(printed)); // centred at first
        auto w = window();
        QVERIFY(!enabledOnPage(w.get(), u"CheckCenterHeader"_s)); // the shift of the first receipt is open
        QCOMPARE(m_driver->call(u"EndSession"_s), 0);
        w.reset();
        w = window();
        QVERIFY(enabledOnPage(w.get(), u"CheckCenterHeader"_s));
        press(w.get(), u"OptionDateFormat_1"_s);
        press(w.get(), u"CheckCenterHeader"_s);
        QCOMPARE(press(w.get(), u"CmdApply"_s), u"Нет ошибок"_s);
        printed = receipt();
        QVERIFY2(printed.contains(u"\nTarvik 402\n"_s), qPrintable(printed));
        const QString today =
            QDate::fromString(m_driver->deviceInfo(31).toString().rightJustified(6, u'0'), u"ddMMyy"_s)
                .toString(u"yy.MM.dd"_s);
        QVERIFY2(printed.contains(today + u' '), qPrintable(printed));
    }

    // Whatever the model, every write the window offers after a change is one the model takes, except
    // those the model lacks although the window offers them.
    void everyOfferedWriteTaken_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QList<int>>("refused"); // options the model answers "not supported"
        QTest::newRow("7.1") << 7 << 1 << QList<int>{};
        QTest::newRow("5.1") << 5 << 1 << QList<int>{};
        QTest::newRow("4.3") << 4 << 3 << QList<int>{24, 42};
        // The box of option 10 is cleared on 4.2 and held as cleared: Apply leaves the option alone.
        QTest::newRow("4.2") << 4 << 2 << QList<int>{42};
        QTest::newRow("3.1") << 3 << 1 << QList<int>{24, 42};
        QTest::newRow("2.1") << 2 << 1 << QList<int>{24, 42};
    }
    void everyOfferedWriteTaken()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QList<int>, refused);
        registrar(major, minor, u"model%1%2"_s.arg(major).arg(minor));
        auto w = window();
        for (const auto &[n, box] : kAppliedBoxes)
            if (enabledOnPage(w.get(), box))
                press(w.get(), box);
        RefusedWrites writes(m_driver);
        press(w.get(), u"CmdApply"_s);
        QStringList expected;
        for (int n : refused)
            expected << u"SetDeviceOpt(%1:short, "_s.arg(n);
        QStringList actual;
        for (const QString &r : writes.refused)
            actual << r.left(r.indexOf(u' ') + 1);
        QVERIFY2(actual == expected, qPrintable(writes.refused.join(u"; "_s)));
    }

    // The header lines are kept, read back and printed on receipts, bold ones marked.
    void headerKeptAndPrinted()
    {
        registrar(6, 1, u"header"_s);
        auto w = window();
        QCOMPARE(WindowFixture::text(w.get(), u"TxtHeader_0"_s), u"Tarvik 402"_s);
        const QStringList lines = {u"ООО \"Ромашка\""_s,
                                   u"Магазин N 5"_s,
                                   u"г. Москва, ул. Садовая, 1"_s,
                                   QString(),
                                   u"ИНН 7701234567"_s,
                                   QString(),
                                   QString(),
                                   u"Спасибо!"_s};
        for (int i = 0; i < 8; ++i) {
            typeInto(w.get(), u"TxtHeader_%1"_s.arg(i), lines.at(i));
            w->findChild<QAbstractButton *>(u"CheckBoldHeader_%1"_s.arg(i))->setChecked(i == 1);
        }
        QCOMPARE(press(w.get(), u"CmdSetHeader"_s), kOk);
        w.reset();

        restart();
        auto next = window();
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(WindowFixture::text(next.get(), u"TxtHeader_%1"_s.arg(i)), lines.at(i));
            QCOMPARE(ticked(next.get(), u"CheckBoldHeader_%1"_s.arg(i)), i == 1);
        }
        const QString printed = receipt();
        // Only the second header line is bold: it ends with the bold marker within the paper's 48 columns.
        const QStringList tapeLines = printed.split(u'\n');
        const auto lineWith = [&](const QString &text) {
            for (const QString &line : tapeLines) {
                if (line.contains(text))
                    return line;
            }
            return QString();
        };
        const QString shop = lineWith(u"Магазин N 5"_s);
        QVERIFY2(shop.endsWith(u" [Ж]"_s) && shop.size() == 48, qPrintable(printed));
        const QString company = lineWith(u"ООО \"Ромашка\""_s);
        QVERIFY2(!company.isEmpty() && !company.contains(u"[Ж]"_s), qPrintable(printed));
        QVERIFY(printed.contains(u"г. Москва, ул. Садовая, 1"_s));
        QVERIFY(printed.indexOf(u"Спасибо!"_s) > printed.indexOf(u"ИНН 7701234567"_s));
        QVERIFY(!printed.contains(u"Tarvik 402\n"_s));

        // A document open in the registrar refuses the header; the lines stay as they were.
        QCOMPARE(m_driver->call(u"StartDocument"_s, qint32(3), qint16(1), u"1"_s, u"Кассир2"_s), 0);
        typeInto(next.get(), u"TxtHeader_0"_s, u"Другой"_s);
        const QString refused = press(next.get(), u"CmdSetHeader"_s);
        QVERIFY2(refused.startsWith(u"Статус: "_s) && refused != kOk, qPrintable(refused));
        QCOMPARE(m_driver->call(u"CancelDocument"_s), 0);
        QCOMPARE(m_driver->textDeviceInfo(31), lines.at(0));
    }

    // The date and time set in the window are the registrar's clock: read back and printed.
    void clockSetAndPrinted()
    {
        registrar(6, 1, u"clock"_s);
        auto w = window();
        typeInto(w.get(), u"TxtDay"_s, u"15"_s);
        typeInto(w.get(), u"TxtMonth"_s, u"6"_s);
        typeInto(w.get(), u"TxtYear"_s, u"2031"_s);
        QCOMPARE(press(w.get(), u"CmdSetDate"_s), kOk);
        typeInto(w.get(), u"TxtHour"_s, u"10"_s);
        typeInto(w.get(), u"TxtMin"_s, u"20"_s);
        typeInto(w.get(), u"TxtSec"_s, u"30"_s);
        QCOMPARE(press(w.get(), u"CmdSetTime"_s), kOk);
        // A date the calendar lacks is refused with the registrar's word.
        typeInto(w.get(), u"TxtDay"_s, u"31"_s);
        typeInto(w.get(), u"TxtMonth"_s, u"02"_s);
        const QString refused = press(w.get(), u"CmdSetDate"_s);
        QVERIFY2(refused.startsWith(u"Статус: "_s) && refused != kOk, qPrintable(refused));
        w.reset();

        restart();
        auto next = window();
        QCOMPARE(WindowFixture::text(next.get(), u"TxtDay"_s), u"15"_s);
        QCOMPARE(WindowFixture::text(next.get(), u"TxtMonth"_s), u"06"_s);
        QCOMPARE(WindowFixture::text(next.get(), u"TxtYear"_s), u"2031"_s);
        QCOMPARE(WindowFixture::text(next.get(), u"TxtHour"_s), u"10"_s);
        QCOMPARE(WindowFixture::text(next.get(), u"TxtMin"_s), u"20"_s);
        const QString printed = receipt();
        QVERIFY2(printed.contains(u"15.06.31 10:20"_s), qPrintable(printed));
    }

    // The window opened right after setting the time shows that time.
    void timeReadsBackAsSet()
    {
        registrar(6, 1, u"seconds"_s);
        auto w = window();
        typeInto(w.get(), u"TxtHour"_s, u"10"_s);
        typeInto(w.get(), u"TxtMin"_s, u"20"_s);
        typeInto(w.get(), u"TxtSec"_s, u"0"_s);
        QCOMPARE(press(w.get(), u"CmdSetTime"_s), kOk);
        w.reset();
        auto next = window();
        const QString shown = WindowFixture::text(next.get(), u"TxtHour"_s) + u':' +
                              WindowFixture::text(next.get(), u"TxtMin"_s) + u':' +
                              WindowFixture::text(next.get(), u"TxtSec"_s);
        QVERIFY2(shown >= u"10:20:00"_s && shown <= u"10:20:02"_s, qPrintable(shown));
    }

    // The programmed bar code and its heights: kept, the heights read back, printed on receipts.
    void barCodeKeptAndPrinted()
    {
        registrar(6, 1, u"barcode"_s);
        auto w = window();
        QCOMPARE(press(w.get(), u"CmdProgramBarCode"_s), kOk); // as the window opens: UPC A 12345678901
        press(w.get(), u"opCodeType_8"_s);
        typeInto(w.get(), u"TxtBarCode"_s, u"ABC-123"_s);
        QCOMPARE(press(w.get(), u"CmdProgramBarCode"_s), kOk);
        typeInto(w.get(), u"TxtStartBarCodeHeight"_s, u"2"_s);
        typeInto(w.get(), u"TxtEndBarCodeHeight"_s, u"1"_s);
        QCOMPARE(press(w.get(), u"CmdApply"_s), u"Нет ошибок"_s);
        // A code its type does not allow is refused.
        press(w.get(), u"opCodeType_0"_s);
        const QString refused = press(w.get(), u"CmdProgramBarCode"_s);
        QVERIFY2(refused.startsWith(u"Статус: "_s) && refused != kOk, qPrintable(refused));
        w.reset();

        restart();
        auto next = window();
        QCOMPARE(upDownValue(next.get(), u"udStartBarCodeHeight"_s), 2);
        QCOMPARE(upDownValue(next.get(), u"udEndBarCodeHeight"_s), 1);
        QString printed = receipt();
        QCOMPARE(printed.count(u"[ШТРИХ-КОД CODE128]"_s), 2);
        QVERIFY2(printed.contains(u"\nABC-123\n"_s), qPrintable(printed));
        QVERIFY(printed.indexOf(u"[ШТРИХ-КОД CODE128]"_s) < printed.indexOf(u"Хлеб"_s));

        typeInto(next.get(), u"TxtBarCodeDirect"_s, u"0110100111"_s);
        QCOMPARE(press(next.get(), u"CmdProgramBarCodeDirect"_s), kOk);
        printed = receipt();
        QCOMPARE(printed.count(u"[ШТРИХ-КОД МАСКА]"_s), 2);
        QVERIFY2(printed.contains(u" || |  |||"_s), qPrintable(printed));
    }

    // A numbered picture loaded from a file chosen in the dialog, used on receipts, then deleted.
    void numberedPicture()
    {
        registrar(6, 1, u"picture"_s);
        const QString logo = bitmap(u"logo.bmp"_s, 64, 32);
        QVERIFY(!logo.isEmpty());
        TestPrompts prompts;
        prompts.nextFileName(logo);
        auto w = window();
        press(w.get(), u"CmdBrowseImageFile"_s);
        QCOMPARE(WindowFixture::text(w.get(), u"TxtImageFileName"_s), logo);
        typeInto(w.get(), u"TxtNumImage"_s, u"7"_s);
        QCOMPARE(press(w.get(), u"CmdLoadImage"_s), kOk);
        QCOMPARE(press(w.get(), u"CmdSetImage"_s), kOk);
        w.reset();

        restart();
        QString printed = receipt();
        QVERIFY2(printed.contains(u"[РИСУНОК 7: 64x32 точек, 1 бит]"_s), qPrintable(printed));

        auto next = window();
        typeInto(next.get(), u"TxtNumImage"_s, u"7"_s);
        QCOMPARE(press(next.get(), u"CmdDeleteImage"_s), kOk);
        const QString gone = press(next.get(), u"CmdSetImage"_s);
        QVERIFY2(gone.startsWith(u"Статус: "_s) && gone != kOk, qPrintable(gone));
        printed = receipt();
        QVERIFY2(!printed.contains(u"[РИСУНОК"_s), qPrintable(printed));
        // A file that is not there.
        typeInto(next.get(), u"TxtImageFileName"_s, m_dir.path() + u"/missing.bmp"_s);
        const QString missing = press(next.get(), u"CmdLoadImage"_s);
        QVERIFY2(missing.startsWith(u"Статус: "_s) && missing != kOk, qPrintable(missing));
    }

    // The three pictures of the printer page: loaded, chosen for printing, read back, printed.
    void threePictures()
    {
        registrar(6, 1, u"pictures"_s);
        auto w = window();
        for (int n = 1; n <= 3; ++n)
            typeInto(w.get(), u"Picture%1FileText"_s.arg(n), bitmap(u"p%1.bmp"_s.arg(n), 100 + n, 40));
        // Printing a picture not loaded yet is refused, and stops the rest.
        press(w.get(), u"PrintPic1Check"_s);
        press(w.get(), u"PrintPic3Check"_s);
        const QString early = press(w.get(), u"cmdSetPrintPic"_s);
        QVERIFY2(early.startsWith(u"Статус: "_s) && early != kOk, qPrintable(early));
        QCOMPARE(press(w.get(), u"cmdLoadImages"_s), kOk);
        QCOMPARE(press(w.get(), u"cmdSetPrintPic"_s), kOk);
        w.reset();

        restart();
        auto next = window();
        QVERIFY(ticked(next.get(), u"PrintPic1Check"_s));
        QVERIFY(!ticked(next.get(), u"PrintPic2Check"_s));
        QVERIFY(ticked(next.get(), u"PrintPic3Check"_s));
        const QString printed = receipt();
        QVERIFY2(printed.contains(u"[РИСУНОК ЛМ470Д 1: 101x40 точек, 1 бит]"_s), qPrintable(printed));
        QVERIFY(!printed.contains(u"ЛМ470Д 2"_s));
        QVERIFY(printed.contains(u"[РИСУНОК ЛМ470Д 3: 103x40 точек, 1 бит]"_s));
    }

    // With the shift open the between-shift options are locked; the others can still be written.
    void shiftOpen()
    {
        registrar(6, 1, u"shift"_s);
        QCOMPARE(m_driver->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        auto w = window();
        QVERIFY(!enabledOnPage(w.get(), u"CheckPrintTaxesInBill"_s));
        QVERIFY(!enabledOnPage(w.get(), u"TxtSessionTimeLimit"_s));
        press(w.get(), u"CheckMinuteBeep"_s);
        press(w.get(), u"OptionRoundUpTax_0"_s);
        RefusedWrites writes(m_driver);
        QCOMPARE(press(w.get(), u"CmdApply"_s), u"Нет ошибок"_s);
        QCOMPARE(writes.refused, QStringList());
        QCOMPARE(m_driver->value(u"GetDeviceOpt"_s, qint16(17)).toInt(), 1);
        QCOMPARE(m_driver->value(u"GetDeviceOpt"_s, qint16(44)).toInt(), 0);
    }
};

QTEST_MAIN(tst_OptionsSimulator)
#include "tst_optionssimulator.moc"
