// The driver's logging settings as drvsettings shows them and as the simulated registrar logs by them:
// one reader, so the two never disagree about what is stored.
#include "DSMain.h"
#include "DriverLogSettings.h"
#include "Registry.h"
#include "SimulatorSettings.h"
#include "TestPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QtTest>

// Writes registry values, then checks that the drvsettings form and SimulatorSettings::load read
// the same enable flag, file name, size and delta from them.
class TestSimulatorLogSettings : public QObject
{
    Q_OBJECT

    static QByteArray section()
    {
        // The .reg file header and the key under which both readers look for the driver's
        // settings.
        return "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver\\Settings]\n";
    }
    static void writeRegistry(const QByteArray &text)
    {
        // Truncates the registry file, so each row starts with only the values it writes.
        const QString path = Registry::filePath(Registry::CurrentUser);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(text), text.size());
    }
    static QString field(const QWidget &form, const char *name)
    {
        // Returns the text of the form's line edit with that object name.
        return form.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Creates the folder of the registry file, so writeRegistry can open it.
        QVERIFY(QDir().mkpath(QFileInfo(Registry::filePath(Registry::CurrentUser)).absolutePath()));
        // The variable that the expandable file name in the data refers to.
        qputenv("TARVIK_TEST_LOGS", "/var/tmp/logs");
    }

    void bothReadTheSame_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("highLevel");     // as drvsettings shows it
        QTest::addColumn<QString>("highLevelUsed"); // as the driver logs to it
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("delta");
        // The default high-level log path, expected when the stored file name has the wrong type.
        const QString stateHl = DriverLogSettings::defaultFile(QStringLiteral("hl_tarvik.log"));

        // Values stored as strings are ignored: logging stays off and the sizes fall back to
        // 20000000 and 1000000.
        QTest::newRow("numbers stored as strings")
            << QByteArray("\"EnableLog\"=\"1\"\n\"LogFileSize\"=\"5000\"\n\"LogFileSizeDelta\"=\"10\"\n")
            << false << QString() << QString() << qint64(20000000) << qint64(1000000);
        // DWORD 2 counts as enabled; 0x1388 is 5000 and 0xa is 10.
        QTest::newRow("numbers stored as DWORDs")
            << QByteArray("\"EnableLog\"=dword:00000002\n\"LogFileSize\"=dword:00001388\n"
                          "\"LogFileSizeDelta\"=dword:0000000a\n")
            << true << QString() << QString() << qint64(5000) << qint64(10);
        QTest::newRow("file name stored as a DWORD")
            << QByteArray("\"HL_LogFileName\"=dword:00000001\n") << false << stateHl << stateHl
            << qint64(20000000) << qint64(1000000);
        // drvsettings shows the name unexpanded, while the driver uses it with TARVIK_TEST_LOGS
        // replaced by /var/tmp/logs.
        QTest::newRow("expandable file name")
            << QByteArray(
                   "\"HL_LogFileName\"=hex(2):25,00,54,00,41,00,52,00,56,00,49,00,4b,00,5f,00,54,00,45,00,"
                   "53,00,54,00,5f,00,4c,00,4f,00,47,00,53,00,25,00,2f,00,68,00,2e,00,6c,00,6f,00,67,00,"
                   "00,00\n")
            << false << QStringLiteral("%TARVIK_TEST_LOGS%/h.log") << QStringLiteral("/var/tmp/logs/h.log")
            << qint64(20000000) << qint64(1000000);
        // DWORD ffffffff reads as -1 and is kept, while the missing delta takes its default.
        QTest::newRow("negative sizes") << QByteArray("\"LogFileSize\"=dword:ffffffff\n") << false
                                        << QString() << QString() << qint64(-1) << qint64(1000000);
    }
    void bothReadTheSame()
    {
        QFETCH(QByteArray, values);
        QFETCH(bool, enabled);
        QFETCH(QString, highLevel);
        QFETCH(QString, highLevelUsed);
        QFETCH(qint64, size);
        QFETCH(qint64, delta);
        writeRegistry(section() + values);

        TestPrompts prompts; // the driver is not registered: drvsettings says so and reads on
        TDSMainForm form;
        form.show(); // the registry is read when the window is first shown
        QCOMPARE(form.findChild<QCheckBox *>(QStringLiteral("cbEnableLog"))->isChecked(), enabled);
        QCOMPARE(field(form, "eHLLogFN"), highLevel);
        QCOMPARE(field(form, "eFileSize"), QString::number(size));
        QCOMPARE(field(form, "eFileSizeDelta"), QString::number(delta));

        // Loaded after the form, from the same registry file, so both readers see identical stored
        // values.
        const SimulatorSettings s = SimulatorSettings::load();
        QCOMPARE(s.enableLog, enabled);
        QCOMPARE(s.hlLogFileName, highLevelUsed);
        QCOMPARE(s.logFileSize, size);
        QCOMPARE(s.logFileSizeDelta, delta);
    }
};

QTEST_MAIN(TestSimulatorLogSettings)
#include "tst_simulatorlogsettings.moc"
