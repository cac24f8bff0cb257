/*
 * Drives the simulated registrar through its programming commands and checks both the result code
 * and what the device reports or writes afterwards. Each test builds a fresh SimulatorFixture,
 * opens a device on it and sends commands through the device's command groups. It then reads the
 * effect back through information queries, the display file or the printed tape. Data-driven tests
 * pair a _data method with the test of the same name, and QFETCH reads the columns declared there.
 */
#include "DriverDispatcher.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

// Programming the simulated registrar: line display, images, tax chains, descriptors, payment means,
// header, date and time.
class TestSimulatorConfiguration : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, so every device opened in this file works under the Russian
    // default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Each row says whether the raw write is used, whether the display is locked, the text, and
    // the expected result; 40 characters still fit and one more is refused.
    void lineDisplayWrites_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        const QString forty(40, QLatin1Char('x'));
        QTest::newRow("text shown") << false << false << QStringLiteral("ИТОГО 12.50") << 0;
        QTest::newRow("two full lines") << false << false << forty << 0;
        QTest::newRow("text too long")
            << false << false << forty + QLatin1Char('x') << int(ResultCode::BadParameter);
        QTest::newRow("text while locked")
            << false << true << QStringLiteral("x") << int(ResultCode::DisplayLocked);
        QTest::newRow("raw data") << true << false << QStringLiteral("\x1b@") << 0;
        QTest::newRow("raw data too long")
            << true << false << forty + QLatin1Char('x') << int(ResultCode::BadParameter);
        QTest::newRow("raw data while locked")
            << true << true << QStringLiteral("x") << int(ResultCode::DisplayLocked);
    }
    void lineDisplayWrites()
    {
        QFETCH(bool, direct);
        QFETCH(bool, locked);
        QFETCH(QString, text);
        QFETCH(int, result);
        SimulatorFixture f;
        auto d = f.open(4, 3); // a model with a customer display
        QCOMPARE(d->lineDisplay().initLineDisplay(), 0);
        // Option 41 is set from the locked column; with 1, both plain and raw writes are refused
        // with DisplayLocked.
        QCOMPARE(d->configuration().setDeviceOpt(41, locked ? 1 : 0), 0);
        QCOMPARE(direct ? d->lineDisplay().stringToLineDisplayDirect(text)
                        : d->lineDisplay().stringToLineDisplay(text),
                 result);
        QFile shown(f.dir.path() + QStringLiteral("/device/display.txt"));
        QVERIFY(shown.open(QIODevice::ReadOnly));
        const QString display = QString::fromUtf8(shown.readAll());
        // A plain write splits the text at 20 characters, so "ИТОГО 12.50" (11 characters) gives
        // that text, a newline and an empty second line, while 40 x's give two lines of 20; a
        // successful raw write is not checked against the file.
        if (result == 0 && !direct)
            QCOMPARE(display, text.left(20) + QLatin1Char('\n') + text.mid(20) + QLatin1Char('\n'));
        else if (result != 0)
            QCOMPARE(display, QStringLiteral("\n")); // a refused write leaves the cleared display
    }

    // Loading is refused for a missing file and for a file that is not a bitmap; a valid bitmap is
    // kept under number 1, can be selected, is printed in a document and can be deleted only once.
    void imagesAreCheckedBitmaps()
    {
        SimulatorFixture f;
        auto d = f.open();
        const QString missing = f.dir.path() + QStringLiteral("/none.bmp");
        QCOMPARE(d->graphics().loadImage(1, missing), int(ResultCode::FileNotFound));
        const QString bad = f.dir.path() + QStringLiteral("/bad.bmp");
        {
            // The QFile closes when the block ends, so the bytes are on disk before loadImage
            // opens the file.
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a bitmap at all, just text");
        }
        QCOMPARE(d->graphics().loadImage(1, bad), int(ResultCode::BadImage));
        const QString good = f.dir.path() + QStringLiteral("/good.bmp");
        {
            // 8x2, 1 bit per pixel
            QByteArray bmp;
            // Appends v as four bytes, lowest first: 62 + 8 = 70 becomes 70, 0, 0, 0.
            auto le32 = [&](quint32 v) {
                for (int i = 0; i < 4; ++i)
                    bmp.append(char((v >> (8 * i)) & 0xff));
            };
            // Appends v as two bytes, lowest first.
            auto le16 = [&](quint16 v) {
                bmp.append(char(v & 0xff));
                bmp.append(char(v >> 8));
            };
            bmp.append("BM");
            le32(62 + 8);
            le32(0);
            le32(62);
            le32(40);
            le32(8);
            le32(2);
            le16(1);
            le16(1);
            le32(0);
            le32(8);
            le32(2835);
            le32(2835);
            le32(2);
            le32(0);
            le32(0);
            le32(0x00ffffff);
            bmp.append(QByteArray(8, char(0xAA)));
            QFile file(good);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bmp);
        }
        QCOMPARE(d->graphics().loadImage(1, good), 0);
        QCOMPARE(d->graphics().setImage(1), 0);
        // Only image 1 was loaded, so selecting image 2 is refused.
        QCOMPARE(d->graphics().setImage(2), int(ResultCode::NotFound));
        openDocument(*d, 3);
        QVERIFY(tape(f).contains(QStringLiteral("[РИСУНОК 1: 8x2 точек, 1 бит]")));
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->graphics().deleteImage(1), 0);
        // The first delete removed image 1, so a second delete of it is refused.
        QCOMPARE(d->graphics().deleteImage(1), int(ResultCode::NotFound));
    }

    // Each row gives a chain for tax group 3 and the form the device keeps; an empty canonical
    // string marks a chain that must be refused: shorter than 20 characters, a letter in both
    // cases, a letter inside itself, or the letter E.
    void taxChains_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("empty") << QStringLiteral("00000000000000000000")
                               << QStringLiteral("00000000000000000000");
        QTest::newRow("digits read as reverse")
            << QStringLiteral("2000000000000000000") + u'0' << QStringLiteral("b0000000000000000000");
        QTest::newRow("nested") << QStringLiteral("A0b0C000000000000000")
                                << QStringLiteral("A0b0C000000000000000");
        QTest::newRow("too short") << QStringLiteral("A000") << QString();
        QTest::newRow("letter twice") << QStringLiteral("Aa000000000000000000") << QString();
        QTest::newRow("inside itself") << QStringLiteral("A000A000000000000000") << QString();
        QTest::newRow("other letter") << QStringLiteral("E0000000000000000000") << QString();
    }
    void taxChains()
    {
        QFETCH(QString, chain);
        QFETCH(QString, canonical);
        SimulatorFixture f;
        auto d = f.open();
        // A refused chain leaves the group's chain as 20 zeros, which getTaxChain then returns.
        QCOMPARE(d->configuration().setTaxChain(3, chain),
                 canonical.isEmpty() ? int(ResultCode::BadParameter) : 0);
        QCOMPARE(d->configuration().getTaxChain(3),
                 canonical.isEmpty() ? QStringLiteral("00000000000000000000") : canonical);
    }

    void informationTexts()
    {
        SimulatorFixture f;
        auto d = f.open();
        // Descriptor 42 is read through text 1042; setDescriptorText replaces its preset text, and
        // descriptor 123 is refused.
        QCOMPARE(d->information().getTextDeviceInfo(1042), QStringLiteral("ЗАКАЗ"));
        QCOMPARE(d->configuration().setDescriptorText(42, QStringLiteral("НОМЕР ЗАКАЗА")), 0);
        QCOMPARE(d->information().getTextDeviceInfo(1042), QStringLiteral("НОМЕР ЗАКАЗА"));
        QCOMPARE(d->configuration().setDescriptorText(123, QStringLiteral("x")),
                 int(ResultCode::BadParameter));
        // Text 1220 holds a message, while 1322 has none and comes back empty.
        QCOMPARE(d->information().getTextDeviceInfo(1200 + 20),
                 QStringLiteral("Превышена продолжительность смены"));
        QCOMPARE(d->information().getTextDeviceInfo(1322), QString());
        QCOMPARE(d->information().getTextDeviceInfo(8), QStringLiteral("НАЛИЧНЫЕ РУБ."));
        // Info 88 is 1 for the preset cash mean; info 81 turns from 0 to 1 once mean 1 is
        // programmed as VISA, whose name is then text 1.
        QCOMPARE(d->information().getDeviceInfo(88), 1);
        QCOMPARE(d->information().getDeviceInfo(81), 0);
        QCOMPARE(d->configuration().setPaymentMean(1, QStringLiteral("VISA"), 1, 0, 0, 1), 0);
        QCOMPARE(d->information().getTextDeviceInfo(1), QStringLiteral("VISA"));
        QCOMPARE(d->information().getDeviceInfo(81), 1);
        QCOMPARE(d->configuration().setOrderHeader(9, QStringLiteral("x"), 0), int(ResultCode::BadParameter));
        QCOMPARE(d->configuration().setOrderHeader(3, QString(49, u'x'), 0), int(ResultCode::BadParameter));
        QCOMPARE(d->configuration().setOrderHeader(3, QStringLiteral("ул. Ленина, 1"), 1), 0);
        QCOMPARE(d->information().getTextDeviceInfo(33), QStringLiteral("ул. Ленина, 1"));
        QCOMPARE(d->information().getDeviceInfo(93), 1);
        QCOMPARE(d->information().getTextDeviceInfo(20), d->settings().serialNumber);
        QCOMPARE(d->information().getTextDeviceInfo(24), QStringLiteral("Tarvik 402TK 6.1"));
        // The date reads as day, month and two-digit year in one number without a leading zero:
        // 02.03.26 gives 20326, and setting day 05 gives 50326.
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::Date), 20326); // 02.03.26 from the device clock
        // The time reads the same way as hours, minutes and seconds: 09:00:00 gives 90000, and
        // 10:30:15 gives 103015.
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::Time), 90000);
        QCOMPARE(d->configuration().setDate(QStringLiteral("05"), QStringLiteral("3"), 2026), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::Date), 50326);
        QCOMPARE(d->configuration().setTime(QStringLiteral("10"), QStringLiteral("30"), 15), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::Time), 103015);
        // 31 February does not exist, so the date is refused.
        QCOMPARE(d->configuration().setDate(QStringLiteral("31"), QStringLiteral("02"), 2026),
                 int(ResultCode::BadDateTime));
    }
};

// Generates a main() that runs this class's tests without a GUI application; the .moc include
// supplies the meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestSimulatorConfiguration)
#include "tst_simulatorconfiguration.moc"
