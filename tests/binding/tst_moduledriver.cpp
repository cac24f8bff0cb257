/*
 * Exercises loading a driver module by ProgID through the ClassesRoot registry file. The helpers
 * write the ProgID-to-CLSID and CLSID-to-InprocServer32 entries, and DriverLoader::create resolves
 * them and loads the module. The tests check each failure reason and the conversion of every
 * argument type across the module boundary. They also cover outputs written back through
 * by-reference arguments, dispatch errors, and the regsvr registration tool run as a separate
 * process. Every test starts with the registry file removed, so no registration carries over
 * between tests.
 */
#include "DriverLoader.h"
#include "ModuleDriver.h"
#include "Registry.h"
#include "tarvik_driver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_ModuleDriver : public QObject
{
    Q_OBJECT

    const QString progId = QString::fromLatin1(TARVIK_PROGID);
    const QString clsid = QString::fromLatin1(TARVIK_CLSID);

    // Writes the two default values that lead from the ProgID to a module path: ProgID\CLSID holds
    // the class id and CLSID\{id}\InprocServer32 holds the path. sync() must succeed so the file
    // on disk holds both before the loader looks them up.
    void registerPath(const QString &path)
    {
        Registry hkcr(Registry::ClassesRoot);
        QVERIFY(hkcr.setValue(progId + u"\\CLSID"_s, QString(), RegistryValue::string(clsid)));
        QVERIFY(hkcr.setValue(u"CLSID\\"_s + clsid + u"\\InprocServer32"_s, QString(),
                              RegistryValue::string(path)));
        QVERIFY(hkcr.sync());
    }
    // Deleting the registry file clears every registration at once, which is the state init() and
    // cleanupTestCase() rely on.
    void clearRegistry() { QFile::remove(Registry::filePath(Registry::ClassesRoot)); }
    // Returns the DriverError text from a create attempt, or an empty string when creation
    // succeeds; a created driver is dropped at once.
    QString createFailure()
    {
        try {
            DriverLoader::create(progId);
        } catch (const DriverError &e) {
            return e.description();
        }
        return QString();
    }
    // Runs the registration tool at REGSVR and returns its exit code, or -1 when it did not exit
    // normally. Standard output and standard error are joined into output when one is given.
    static int regsvr(const QStringList &args, QString *output = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(REGSVR), args);
        p.waitForFinished(30000);
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void init() { clearRegistry(); }
    void cleanupTestCase() { clearRegistry(); }

    // Each row pairs a setup keyword, or a module path to register, with a fragment that must
    // appear in the failure text.
    void failureReasons_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("ProgID not registered") << u"none"_s << u"не зарегистрирован"_s;
        QTest::newRow("class without module") << u"noserver"_s << u"не указан файл модуля"_s;
        QTest::newRow("module file missing") << u"/nonexistent/libdriver.so"_s << u"не найден"_s;
        QTest::newRow("text file") << u"textfile"_s << u"не является модулем драйвера"_s;
        QTest::newRow("library without the contract")
            << QStringLiteral(NOT_A_DRIVER) << u"нет функции tarvik_contract_version"_s;
        QTest::newRow("wrong contract version")
            << QStringLiteral(EXAMPLE_MODULE_V99) << u"версии контракта драйвера 99"_s;
    }
    void failureReasons()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // noserver writes only the ProgID-to-CLSID link, leaving the CLSID without any
        // InprocServer32 path.
        if (setup == u"noserver"_s) {
            Registry hkcr(Registry::ClassesRoot);
            hkcr.setValue(progId + u"\\CLSID"_s, QString(), RegistryValue::string(clsid));
            QVERIFY(hkcr.sync());
        } else if (setup == u"textfile"_s) {
            const QString path = dir.filePath(u"libfake.so"_s);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a library\n");
            f.close();
            registerPath(path);
        } else if (setup != u"none"_s) {
            registerPath(setup);
        }
        const QString failure = createFailure();
        QVERIFY2(failure.contains(reason), qPrintable(failure));
    }

    // A registry file that does not parse must make create fail with a message naming the
    // registry. Registration must also fail with exit code 1 rather than write over the file, and
    // the bytes are compared afterwards to show it is untouched.
    void corruptRegistryIsReportedNotOverwritten()
    {
        const QString path = Registry::filePath(Registry::ClassesRoot);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray junk = "this is not a registry file\n[unterminated\n";
        f.write(junk);
        f.close();
        QVERIFY(createFailure().contains(u"реестр"_s));
        QCOMPARE(regsvr({u"register"_s, QStringLiteral(EXAMPLE_MODULE)}), 1);
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), junk);
    }

    // One row per variant type the module converts, each named after its VARIANT type code.
    void everyTypeCodeRoundTrips_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("I2") << QVariant::fromValue<qint16>(-12345);
        QTest::newRow("I4") << QVariant::fromValue<qint32>(2000000000);
        QTest::newRow("R8") << QVariant(2.5);
        QTest::newRow("DATE") << QVariant(QDateTime(QDate(2026, 12, 14), QTime(13, 45, 30)));
        QTest::newRow("BSTR") << QVariant(u"Кассир1 «тест»"_s);
        // A null QString must still come back with the QString meta type.
        QTest::newRow("BSTR empty") << QVariant(QString());
        QTest::newRow("BOOL") << QVariant(true);
    }
    void everyTypeCodeRoundTrips()
    {
        QFETCH(QVariant, value);
        registerPath(QStringLiteral(EXAMPLE_MODULE));
        auto driver = DriverLoader::create(progId);
        QVariantList args{value};
        const QVariant back = driver->dynamicCall(u"Echo"_s, args);
        // QVariant equality converts between numeric types, so the meta type is checked on its own
        // to catch a widened or narrowed value.
        QCOMPARE(back.metaType(), value.metaType());
        QCOMPARE(back, value);
    }

    void byReferenceOutputsAreWrittenBack()
    {
        registerPath(QStringLiteral(EXAMPLE_MODULE));
        auto driver = DriverLoader::create(progId);
        const QDateTime when(QDate(2026, 1, 31), QTime(23, 0));
        QVariantList args{QVariant::fromValue<qint16>(7),
                          QVariant::fromValue<qint32>(21),
                          QVariant(5.0),
                          QVariant(when),
                          QVariant(u"Имя"_s),
                          QVariant(false)};
        // Outputs answers 6 while rewriting all six arguments in place: 7 becomes 8, 21 becomes
        // 42, 5.0 becomes 2.5, the date moves one day later, the text gains a '!' and false
        // becomes true.
        const QVariant replaced = driver->dynamicCall(u"Outputs"_s, args);
        QCOMPARE(replaced.toInt(), 6);
        QCOMPARE(args[0], QVariant::fromValue<qint16>(8));
        QCOMPARE(args[1], QVariant::fromValue<qint32>(42));
        QCOMPARE(args[2], QVariant(2.5));
        QCOMPARE(args[3].toDateTime(), when.addDays(1));
        QCOMPARE(args[4], QVariant(u"Имя!"_s));
        QCOMPARE(args[5], QVariant(true));
    }

    void dispatchFailuresThrowWithTheModulesText()
    {
        registerPath(QStringLiteral(EXAMPLE_MODULE));
        auto driver = DriverLoader::create(progId);
        QStringList seen;
        driver->addObserver([&](const DriverCall &c) { seen << c.operation + u':' + c.error; });
        try {
            driver->dynamicCall(u"NoSuchOperation"_s);
            QFAIL("no DriverError");
        } catch (const DriverError &e) {
            QCOMPARE(e.description(), u"Unknown operation NoSuchOperation"_s);
        }
        try {
            // A qint64 argument has no matching type code, so the call must be refused with a
            // message naming the operation.
            driver->call(u"Echo"_s, qint64(1));
            QFAIL("no DriverError for a 64-bit argument");
        } catch (const DriverError &e) {
            QVERIFY(e.description().contains(u"Echo"_s));
        }
        QCOMPARE(driver->errorComment(3), u"Example result 3"_s);
        // Failures reach observers as operation:error, and three calls are seen in all.
        QCOMPARE(seen.first(), u"NoSuchOperation:Unknown operation NoSuchOperation"_s);
        QCOMPARE(seen.size(), 3);
    }

    // show exits 1 while nothing is registered. register exits 1 for a module that does not load
    // and 0 when it succeeds. An unknown command exits 2.
    void registrationCommand()
    {
        QString output;
        QCOMPARE(regsvr({u"show"_s}, &output), 1);
        QVERIFY(output.contains(u"не зарегистрирован"_s));

        // A module that does not load is refused and nothing is written.
        QCOMPARE(regsvr({u"register"_s, QStringLiteral(NOT_A_DRIVER)}), 1);
        // The refused registration must not even create the registry file.
        QVERIFY(!QFile::exists(Registry::filePath(Registry::ClassesRoot)));

        QCOMPARE(regsvr({u"register"_s, QStringLiteral(EXAMPLE_MODULE)}), 0);
        QCOMPARE(regsvr({u"show"_s}, &output), 0);
        // show prints the stored module path, which must match the module's absolute path.
        QCOMPARE(output.trimmed(), QFileInfo(QStringLiteral(EXAMPLE_MODULE)).absoluteFilePath());
        QVERIFY(DriverLoader::create(progId) != nullptr);

        // --if-unregistered keeps a working registration of another module.
        QTemporaryDir dir;
        const QString other = dir.filePath(u"libother.so"_s);
        QVERIFY(QFile::copy(QStringLiteral(EXAMPLE_MODULE), other));
        // The copy is a working module, yet the existing registration stays because its module
        // file still exists.
        QCOMPARE(regsvr({u"register"_s, u"--if-unregistered"_s, other}, &output), 0);
        QCOMPARE(DriverLoader::lookup(progId).modulePath,
                 QFileInfo(QStringLiteral(EXAMPLE_MODULE)).absoluteFilePath());
        // ... but replaces one whose module file is gone.
        registerPath(u"/nonexistent/libgone.so"_s);
        // Now the registered file is missing, so the same command replaces the entry with the
        // copy.
        QCOMPARE(regsvr({u"register"_s, u"--if-unregistered"_s, other}), 0);
        QCOMPARE(DriverLoader::lookup(progId).modulePath, other);

        QCOMPARE(regsvr({u"unregister"_s}), 0);
        QVERIFY(createFailure().contains(u"не зарегистрирован"_s));
        Registry hkcr(Registry::ClassesRoot);
        // Unregistering removes the whole CLSID key, not just its InprocServer32 value.
        QVERIFY(!hkcr.keyExists(u"CLSID\\"_s + clsid));
        QCOMPARE(regsvr({u"bogus"_s}), 2);
    }
};

QTEST_GUILESS_MAIN(tst_ModuleDriver)
#include "tst_moduledriver.moc"
