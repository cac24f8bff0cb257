#include "DeviceStore.h"
#include "DriverDispatcher.h"
#include "DriverLog.h"
#include "SimulatorFixture.h"
#include "TestFiles.h"

#include <QLocale>
#include <QtTest>
#include <sys/stat.h>

// The files of the simulated registrar: the device's database when the disk is full, the logs and
// the data folder.
class TestSimulatorFiles : public QObject
{
    Q_OBJECT

    static int mode(const QString &path)
    {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // Calls through the dispatcher, as the driver module does (and logs).
    static QVariant call(DriverDispatcher &dispatcher, const QString &op, QVariantList args)
    {
        QVariant result;
        QString error;
        if (!dispatcher.invoke(op, args, &result, &error))
            qWarning("%s", qPrintable(error));
        return result;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        ::umask(022); // what most users have: without care, files 0644 and folders 0755
    }

    // A log file name that points at another file: nothing is appended to it or cut off it, whatever the
    // size limit; logging there is refused as a log-file error that says why.
    void aFileThatIsNotALogIsNeverWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("the device's database") << QByteArray();
        QTest::newRow("a text") << QByteArray("Договор поставки\nстрока 2\n");
        QTest::newRow("an old log without its header")
            << QByteArray("2026-03-02 09:00:00.000 InitDevice() = 0\n");
    }
    void aFileThatIsNotALogIsNeverWritten()
    {
        QFETCH(QByteArray, content);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        const QString target = content.isEmpty() ? f.dir.path() + QStringLiteral("/device/device.sqlite")
                                                 : f.dir.path() + QStringLiteral("/document.txt");
        if (!content.isEmpty())
            writeFile(target, content);
        const QByteArray before = readAll(target);
        QVERIFY(!before.isEmpty());

        QCOMPARE(d->setLogOpt(1, 1), 0);
        QCOMPARE(d->setLogOpt(2, 100), 0);
        QCOMPARE(d->setLogOpt(3, 10), 0);
        QCOMPARE(d->setLogFile(DriverLog::HighLevel, target), int(ResultCode::LogFileError));
        const QString why = d->errorComment2(d->errorCode2());
        QVERIFY2(why.contains(target) && why.contains(QStringLiteral("не является логом")), qPrintable(why));
        QCOMPARE(d->setLogFile(DriverLog::LowLevel, target), int(ResultCode::LogFileError));

        // Set as the log directly (as a registry setting is), it is still never written.
        DriverLog log;
        log.setEnabled(true);
        log.setMaxSize(100);
        log.setCutSize(10);
        QVERIFY(!log.setFile(DriverLog::HighLevel, target));
        log.write(DriverLog::HighLevel, QStringLiteral("a line that would cut the file"));
        QCOMPARE(readAll(target), before);

        // A log that became something else after it was set is left alone too.
        const QString hl = f.dir.path() + QStringLiteral("/hl.log");
        QVERIFY(log.setFile(DriverLog::HighLevel, hl));
        log.write(DriverLog::HighLevel, QStringLiteral("first"));
        QVERIFY(readAll(hl).contains("first"));
        writeFile(hl, content.isEmpty() ? before : content);
        for (int i = 0; i < 20; ++i)
            log.write(DriverLog::HighLevel, QStringLiteral("line %1").arg(i));
        QCOMPARE(readAll(hl), content.isEmpty() ? before : content);

        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), 0); // the device still works
        QCOMPARE(d->deinitDevice(), 0);
        QCOMPARE(d->initDevice(), 0);
        QCOMPARE(d->getDeviceInfo(201), 6);
    }

    // The logs carry their header through a cut, so they stay logs.
    void aLogKeepsItsHeaderWhenCut()
    {
        QTemporaryDir dir;
        const QString hl = dir.filePath(QStringLiteral("hl.log"));
        DriverLog log;
        log.setEnabled(true);
        log.setMaxSize(600);
        log.setCutSize(100);
        QVERIFY(log.setFile(DriverLog::HighLevel, hl));
        for (int i = 0; i < 100; ++i)
            log.write(DriverLog::HighLevel, QStringLiteral("line %1 of the log").arg(i));
        const QList<QByteArray> lines = readAll(hl).split('\n');
        QVERIFY(lines.size() > 3);
        QVERIFY2(lines.first().endsWith(DriverLog::headerMark().toUtf8()), lines.first().constData());
        QVERIFY(lines.at(1).endsWith("of the log"));
        QVERIFY(!readAll(hl).contains("line 0 of"));
        QVERIFY(readAll(hl).contains("line 99 of the log"));
        QVERIFY(QFileInfo(hl).size() <= 600);
        DriverLog again; // a later driver takes the file as its log
        QVERIFY(again.setFile(DriverLog::HighLevel, hl));
    }

    // The device's memory and the logs hold card numbers and authorisation codes: created for their owner
    // only; the logs show a card number by its last four digits.
    void secretsAreTheOwners()
    {
        QTemporaryDir dir;
        SimulatorSettings s;
        s.dataDirectory = dir.filePath(QStringLiteral("new/device"));
        TarvikDevice d(s);
        DriverDispatcher dispatcher(d);
        const QString logs = dir.filePath(QStringLiteral("logs/driver"));
        QCOMPARE(call(dispatcher, QStringLiteral("SetLogOpt"), {1, 1}).toInt(), 0);
        QCOMPARE(
            call(dispatcher, QStringLiteral("SetLogFile"), {1, logs + QStringLiteral("/ll.log")}).toInt(), 0);
        QCOMPARE(
            call(dispatcher, QStringLiteral("SetLogFile"), {2, logs + QStringLiteral("/hl.log")}).toInt(), 0);
        QCOMPARE(call(dispatcher, QStringLiteral("SetPassword"), {QStringLiteral(TARVIK_DEFAULT_PASSWORD)})
                     .toInt(),
                 0);
        QCOMPARE(call(dispatcher, QStringLiteral("InitDevice"), {}).toInt(), 0);
        QCOMPARE(call(dispatcher, QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), 1}).toInt(), 0);
        QCOMPARE(call(dispatcher, QStringLiteral("StartDocument"),
                      {1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")})
                     .toInt(),
                 0);
        QCOMPARE(call(dispatcher, QStringLiteral("Item"), {1000, 500, QStringLiteral("Хлеб"), 0}).toInt(), 0);
        QCOMPARE(call(dispatcher, QStringLiteral("Tender2"),
                      {500.0, 1, QStringLiteral("4276 3800 1234 5678"), QStringLiteral("AUTH77")})
                     .toInt(),
                 0);
        QCOMPARE(call(dispatcher, QStringLiteral("EndDocument"), {}).toInt(), 0);

        QCOMPARE(mode(dir.filePath(QStringLiteral("new"))), 0700);
        QCOMPARE(mode(s.dataDirectory), 0700);
        for (const char *name : {"device.sqlite", "device.sqlite-wal", "device.sqlite-shm", "tape.txt"})
            QCOMPARE(mode(s.dataDirectory + u'/' + QLatin1String(name)), 0600);
        QCOMPARE(mode(dir.filePath(QStringLiteral("logs"))), 0700);
        QCOMPARE(mode(logs), 0700);
        for (const char *name : {"hl.log", "ll.log"}) {
            const QString path = logs + u'/' + QLatin1String(name);
            QCOMPARE(mode(path), 0600);
            const QByteArray text = readAll(path);
            QVERIFY(text.contains("Tender2") || text.contains(QByteArray("Tender2").toHex(' ')));
            QVERIFY2(!text.contains("4276 3800 1234") &&
                         !text.contains(QByteArray("4276 3800 1234").toHex(' ')),
                     text.constData());
        }
        QVERIFY(readAll(logs + QStringLiteral("/hl.log")).contains("\"**** **** **** 5678\""));
        QCOMPARE(call(dispatcher, QStringLiteral("DeinitDevice"), {}).toInt(), 0);
    }

    // The commit's own error is the one reported, not the rollback's that follows it.
    void fullDiskReportsTheCommitsError()
    {
        QTemporaryDir dir;
        DeviceStore store;
        QCOMPARE(store.open(dir.path()), DeviceStore::Opened);
        QVERIFY(store.begin());
        QVERIFY(store.putValue(QStringLiteral("big"), QString(2 * 1024 * 1024, u'x')));
        bool committed = true;
        {
            FileSizeLimit limit(256 * 1024);
            committed = store.commit();
        }
        QVERIFY(!committed);
        const QString error = store.errorString();
        QVERIFY2(!error.contains(QStringLiteral("rollback")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("disk")), qPrintable(error));
        QVERIFY(!store.inTransaction());
        // The store goes on working once there is room again.
        QVERIFY(store.begin());
        QVERIFY(store.putValue(QStringLiteral("small"), QStringLiteral("1")));
        QVERIFY(store.commit());
        QCOMPARE(store.loadValues().value(QStringLiteral("small")), QStringLiteral("1"));
        QVERIFY(!store.loadValues().contains(QStringLiteral("big")));
    }
};

QTEST_GUILESS_MAIN(TestSimulatorFiles)
#include "tst_simulatorfiles.moc"
