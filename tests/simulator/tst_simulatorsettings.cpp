/*
 * Checks that SimulatorSettings::load and a TarvikDevice built without settings take their values
 * from the current user's registry file. It also checks what happens when that file or the device
 * database is damaged. Every test starts with no registry file and both keys removed, writes the
 * values it needs through write(), then either loads the settings directly or builds a device and
 * calls the driver. The device picks up settings written while it runs, and a file that does not
 * parse either stops InitDevice or leaves the last good settings in force. Files go under a
 * temporary directory owned by the test object.
 */
#include "DriverDispatcher.h"
#include "Registry.h"
#include "TarvikDevice.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

// The simulator's settings and the driver's logging settings come from the registry.
class TestSimulatorSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each value is written through its own Registry object and synced at once, so a later load()
    // or device sees it in the file.
    void write(const QString &key, const QString &name, const RegistryValue &value)
    {
        Registry reg(Registry::CurrentUser);
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        QVERIFY(reg.setValue(key, name, value));
        QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
    }
    // Removes both the simulator key and the driver's log key, whatever either holds.
    void clear()
    {
        Registry reg(Registry::CurrentUser);
        reg.removeKey(SimulatorSettings::keyPath());
        reg.removeKey(SimulatorSettings::logKeyPath());
        QVERIFY(reg.sync());
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        QFile::remove(Registry::filePath(Registry::CurrentUser)); // a damaged one left by a failed test too
        // With the file gone and the keys cleared, each test starts from the defaults only.
        clear();
    }

    void defaultsWithoutRegistry()
    {
        const SimulatorSettings s = SimulatorSettings::load();
        QCOMPARE(s.majorVersion, 6);
        QCOMPARE(s.minorVersion, 1);
        QCOMPARE(s.port, 1);
        QCOMPARE(s.speed, 1);
        QCOMPARE(s.password, QStringLiteral(TARVIK_DEFAULT_PASSWORD));
        QVERIFY(!s.enableLog);
        // The data folder follows XDG_DATA_HOME when the settings are loaded, so the expected path
        // is built from the same variable.
        QCOMPARE(s.effectiveDataDirectory(),
                 qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tarvik/simulator"));
    }

    void readsSettingsKey()
    {
        const QString k = SimulatorSettings::keyPath();
        write(k, QStringLiteral("MajorVersion"), RegistryValue::dwordValue(4));
        write(k, QStringLiteral("MinorVersion"), RegistryValue::dwordValue(3));
        write(k, QStringLiteral("SerialNumber"), RegistryValue::string(QStringLiteral("40299999")));
        write(k, QStringLiteral("Port"), RegistryValue::dwordValue(3));
        write(k, QStringLiteral("Password"), RegistryValue::string(QStringLiteral("111111")));
        // A comma-separated list that comes back as two names, without the space after the comma.
        write(k, QStringLiteral("FailCommand"),
              RegistryValue::string(QStringLiteral("PrintReport, TestPrinter")));
        write(k, QStringLiteral("Speed"), RegistryValue::string(QStringLiteral("not a number"))); // ignored
        write(k, QStringLiteral("DataDirectory"),
              RegistryValue::string(m_dir.path() + QStringLiteral("/dev")));
        const SimulatorSettings s = SimulatorSettings::load();
        QCOMPARE(s.majorVersion, 4);
        QCOMPARE(s.minorVersion, 3);
        QCOMPARE(s.serialNumber, QStringLiteral("40299999"));
        QCOMPARE(s.port, 3);
        // Speed keeps its default of 1 because the string written for it is not a number.
        QCOMPARE(s.speed, 1);
        QCOMPARE(s.failCommands, (QStringList{QStringLiteral("PrintReport"), QStringLiteral("TestPrinter")}));

        TarvikDevice d; // the installed driver: settings from the registry
        QCOMPARE(d.driver().setPassword(QStringLiteral("111111")), 0);
        // The call with 1 ends in PortUnavailable, while the one with 3, the stored Port, lets
        // InitDevice succeed with the stored version and serial number.
        QCOMPARE(d.driver().setStartupOpt(1, 1), 0);
        QCOMPARE(d.driver().initDevice(), int(ResultCode::PortUnavailable));
        QCOMPARE(d.driver().setStartupOpt(1, 3), 0);
        QCOMPARE(d.driver().initDevice(), 0);
        QCOMPARE(d.information().getDeviceInfo(DeviceInfo::MajorVersion), 4);
        QCOMPARE(d.information().getTextDeviceInfo(20), QStringLiteral("40299999"));
        // The device database is created in the DataDirectory taken from the registry.
        QVERIFY(QFile::exists(m_dir.path() + QStringLiteral("/dev/device.sqlite")));
        // TestPrinter is listed in FailCommand, so it returns InjectedFault.
        QCOMPARE(d.reports().testPrinter(3), int(ResultCode::InjectedFault));
        // A fault switched off while the device runs.
        write(k, QStringLiteral("FailCommand"), RegistryValue::string(QString()));
        // Written after InitDevice, yet the next call already returns PaperEnd and sets the flag;
        // writing 0 lets the call through again.
        write(k, QStringLiteral("FaultPaperEnd"), RegistryValue::dwordValue(1));
        QCOMPARE(d.reports().testPrinter(3), int(ResultCode::PaperEnd));
        QCOMPARE(d.information().getDeviceInfo(DeviceInfo::PaperEnd), 1);
        write(k, QStringLiteral("FaultPaperEnd"), RegistryValue::dwordValue(0));
        QCOMPARE(d.reports().testPrinter(3), 0);
        QCOMPARE(d.driver().deinitDevice(), 0);
    }

    void loggingFromDriverKey()
    {
        const QString l = SimulatorSettings::logKeyPath();
        const QString hl = m_dir.path() + QStringLiteral("/reg-hl.log");
        write(l, QStringLiteral("EnableLog"), RegistryValue::dwordValue(1));
        write(l, QStringLiteral("HL_LogFileName"),
              RegistryValue::expandString(QStringLiteral("%TARVIK_TEST_LOG_DIR%/reg-hl.log")));
        write(l, QStringLiteral("LogFileSize"), RegistryValue::dwordValue(100000));
        qputenv("TARVIK_TEST_LOG_DIR", m_dir.path().toUtf8());
        // A data folder apart from the other tests' databases.
        write(SimulatorSettings::keyPath(), QStringLiteral("DataDirectory"),
              RegistryValue::string(m_dir.path() + QStringLiteral("/dev2")));
        const SimulatorSettings s = SimulatorSettings::load();
        QVERIFY(s.enableLog);
        QCOMPARE(s.hlLogFileName, hl);
        QCOMPARE(s.logFileSize, 100000);
        TarvikDevice d;
        // Calls go by name through the dispatcher. The HL log must then hold each call with its
        // result and the password shown as ******, never in plain text.
        DriverDispatcher dispatcher(d);
        QVariantList args{QStringLiteral(TARVIK_DEFAULT_PASSWORD)};
        QVariant result;
        QString error;
        QVERIFY(dispatcher.invoke(QStringLiteral("SetPassword"), args, &result, &error));
        QVariantList none;
        QVERIFY(dispatcher.invoke(QStringLiteral("InitDevice"), none, &result, &error));
        QCOMPARE(result.toInt(), 0);
        QFile file(hl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.contains("InitDevice() = 0"));
        QVERIFY(content.contains("SetPassword(\"******\")"));
        QVERIFY(!content.contains(TARVIK_DEFAULT_PASSWORD));
    }

    // A registry file that does not parse would make the device another one (defaults: another data
    // folder, serial number, no faults): the device does not start, and says which file and line.
    void damagedRegistryFileStopsInitDevice()
    {
        const QString k = SimulatorSettings::keyPath();
        const QString dataDir = m_dir.path() + QStringLiteral("/damaged");
        QDir(SimulatorSettings::defaultDataDirectory()).removeRecursively(); // the test's own data folder
        write(k, QStringLiteral("DataDirectory"), RegistryValue::string(dataDir));
        write(k, QStringLiteral("SerialNumber"), RegistryValue::string(QStringLiteral("40277777")));
        const QString file = Registry::filePath(Registry::CurrentUser);
        // The good file contents are kept so they can be written back after the damage.
        QByteArray good;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            good = f.readAll();
        }
        const auto damage = [&] {
            QFile f(file);
            QVERIFY(f.open(QIODevice::Append));
            // A single line that is not registry syntax makes the Registry object invalid.
            f.write("\nthis line is not a registry line\n");
        };
        damage();
        QString why;
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(!reg.isValid());
            why = reg.errorString();
        }
        // The error names the file, and the device's error comment must carry this same text.
        QVERIFY2(why.contains(file), qPrintable(why));

        TarvikDevice d; // created from the damaged file
        QCOMPARE(d.driver().setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD)), 0);
        // InitDevice fails with NoLink and creates no database, neither in the default folder nor
        // in the configured one.
        QCOMPARE(d.driver().initDevice(), int(ResultCode::NoLink));
        const QString comment = d.driver().errorComment2(d.driver().errorCode2());
        QVERIFY2(comment.contains(why), qPrintable(comment));
        QVERIFY(!d.isInitialised());
        QVERIFY(!QFile::exists(SimulatorSettings::defaultDataDirectory() + QStringLiteral("/device.sqlite")));
        QVERIFY(!QFile::exists(dataDir + QStringLiteral("/device.sqlite")));

        // Mended: the settings are the stored ones.
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(good);
        }
        // After the file is mended, the same device object initialises with the stored serial
        // number and data folder, so InitDevice reads the registry again.
        QCOMPARE(d.driver().initDevice(), 0);
        QCOMPARE(d.information().getTextDeviceInfo(20), QStringLiteral("40277777"));
        QVERIFY(QFile::exists(dataDir + QStringLiteral("/device.sqlite")));
        QCOMPARE(d.driver().deinitDevice(), 0);
    }

    // Damaged while the device works: the last good settings stay, injected faults included.
    void damagedRegistryFileKeepsTheLastGoodSettings()
    {
        const QString k = SimulatorSettings::keyPath();
        write(k, QStringLiteral("DataDirectory"),
              RegistryValue::string(m_dir.path() + QStringLiteral("/kept")));
        write(k, QStringLiteral("SerialNumber"), RegistryValue::string(QStringLiteral("40266666")));
        write(k, QStringLiteral("FaultPaperEnd"), RegistryValue::dwordValue(1));
        TarvikDevice d;
        QCOMPARE(d.driver().setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD)), 0);
        QCOMPARE(d.driver().initDevice(), 0);
        QCOMPARE(d.reports().testPrinter(3), int(ResultCode::PaperEnd));
        {
            QFile f(Registry::filePath(Registry::CurrentUser));
            QVERIFY(f.open(QIODevice::Append));
            // The appended section would set FaultPaperEnd to 0, but its last line is left
            // unterminated, so the file does not parse and that 0 must not take effect.
            f.write(
                "[HKEY_CURRENT_USER\\Software\\QRM\\Tarvik Simulator]\n\"FaultPaperEnd\"=dword:0\n\"broken");
        }
        QVERIFY(!Registry(Registry::CurrentUser).isValid());
        // The running device keeps its last good settings: paper end is still injected and the
        // serial number is unchanged.
        QCOMPARE(d.reports().testPrinter(3), int(ResultCode::PaperEnd));
        QCOMPARE(d.information().getDeviceInfo(DeviceInfo::PaperEnd), 1);
        QCOMPARE(d.information().getTextDeviceInfo(20), QStringLiteral("40266666"));
        // Removing the file and writing the key afresh makes the registry valid again, and the 0
        // then takes effect on the next call.
        QFile::remove(Registry::filePath(Registry::CurrentUser));
        write(k, QStringLiteral("FaultPaperEnd"), RegistryValue::dwordValue(0));
        QCOMPARE(d.reports().testPrinter(3), 0);
        QCOMPARE(d.driver().deinitDevice(), 0);
    }

    void damagedDatabaseIsNotOverwritten()
    {
        const QString dir = m_dir.path() + QStringLiteral("/broken");
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + QStringLiteral("/device.sqlite"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of junk sit where the database file should be.
        const QByteArray junk(8192, 'x');
        file.write(junk);
        file.close();
        SimulatorSettings s;
        s.dataDirectory = dir;
        // The settings are given directly here, not read from the registry.
        TarvikDevice d(s);
        QCOMPARE(d.driver().setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD)), 0);
        // InitDevice gives StorageError with a comment, and the file must still hold exactly the
        // junk: the device does not replace a database it cannot open.
        QCOMPARE(d.driver().initDevice(), int(ResultCode::StorageError));
        QVERIFY(!d.driver().errorComment2(d.driver().errorCode2()).isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), junk);
    }
};

// Builds main without a GUI application; the .moc include serves the Q_OBJECT class declared in
// this file.
QTEST_GUILESS_MAIN(TestSimulatorSettings)
#include "tst_simulatorsettings.moc"
