#include "DeviceStore.h"
#include "DriverDispatcher.h"
#include "DriverLog.h"
#include "SimulatorFixture.h"
#include "TestFiles.h"

#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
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

        QCOMPARE(d->driver().setLogOpt(1, 1), 0);
        QCOMPARE(d->driver().setLogOpt(2, 100), 0);
        QCOMPARE(d->driver().setLogOpt(3, 10), 0);
        QCOMPARE(d->driver().setLogFile(DriverLog::HighLevel, target), int(ResultCode::LogFileError));
        const QString why = d->driver().errorComment2(d->driver().errorCode2());
        QVERIFY2(why.contains(target) && why.contains(QStringLiteral("не является логом")), qPrintable(why));
        QCOMPARE(d->driver().setLogFile(DriverLog::LowLevel, target), int(ResultCode::LogFileError));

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

        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0); // the device still works
        QCOMPARE(d->driver().deinitDevice(), 0);
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::MajorVersion), 6);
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

    // A log is kept open between its lines, but follows its name: a log removed or moved away (rotated by
    // the user) is started again at its name with its header, and the moved file gets no more lines; a
    // second writer's lines and a log made empty are taken as they are.
    void aLogFollowsItsName()
    {
        QTemporaryDir dir;
        const QString hl = dir.filePath(QStringLiteral("hl.log"));
        DriverLog log;
        log.setEnabled(true);
        QVERIFY(log.setFile(DriverLog::HighLevel, hl));
        log.write(DriverLog::HighLevel, QStringLiteral("one"));
        QVERIFY(QFile::remove(hl));
        log.write(DriverLog::HighLevel, QStringLiteral("two"));
        QList<QByteArray> lines = readAll(hl).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(DriverLog::headerMark().toUtf8()));
        QVERIFY(lines.at(1).endsWith(" two"));

        QVERIFY(QFile::rename(hl, hl + QStringLiteral(".1")));
        log.write(DriverLog::HighLevel, QStringLiteral("three"));
        QVERIFY(!readAll(hl + QStringLiteral(".1")).contains("three"));
        QVERIFY(readAll(hl).endsWith(" three\n"));

        DriverLog other; // another driver object (or program) logging to the same file
        other.setEnabled(true);
        QVERIFY(other.setFile(DriverLog::HighLevel, hl));
        other.write(DriverLog::HighLevel, QStringLiteral("four"));
        log.write(DriverLog::HighLevel, QStringLiteral("five"));
        lines = readAll(hl).trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(2).endsWith(" four"));
        QVERIFY(lines.at(3).endsWith(" five"));

        writeFile(hl, QByteArray()); // emptied in place
        log.write(DriverLog::HighLevel, QStringLiteral("six"));
        lines = readAll(hl).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(DriverLog::headerMark().toUtf8()));
        QVERIFY(lines.at(1).endsWith(" six"));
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
        QVERIFY(QDir().mkpath(logs)); // the user's folder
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

    // One call is one line of the log whatever its texts hold: a line break, a carriage return, a tab or
    // an escape sequence in an argument is written as an escape, so no text forges a line of its own.
    void logLineIsOneCall()
    {
        QTemporaryDir dir;
        SimulatorSettings s;
        s.dataDirectory = dir.filePath(QStringLiteral("device"));
        TarvikDevice d(s);
        DriverDispatcher dispatcher(d);
        const QString hl = dir.filePath(QStringLiteral("hl.log"));
        QCOMPARE(call(dispatcher, QStringLiteral("SetLogOpt"), {1, 1}).toInt(), 0);
        QCOMPARE(call(dispatcher, QStringLiteral("SetLogFile"), {2, hl}).toInt(), 0);
        const QString forged = QStringLiteral(
            "ok\n2026-01-01 00:00:00.000 InitDevice() = 0 FORGED\r\tx\x1b]0;t\x07\u2028y\u0085z\u007f");
        call(dispatcher, QStringLiteral("SetClerk"), {forged});
        call(dispatcher, QStringLiteral("SetLanguage"), {1049});
        const QList<QByteArray> lines = readAll(hl).split('\n');
        QCOMPARE(lines.size(), 5); // the header, three calls, and the end of the last line
        QVERIFY(lines.at(1).contains("SetLogFile(2, "));
        QVERIFY(lines.at(2).contains("SetClerk(\"ok\\n2026-01-01 00:00:00.000 InitDevice() = 0 "
                                     "FORGED\\r\\tx\\x1b]0;t\\x07\\u2028y\\x85z\\x7f\")"));
        QVERIFY(lines.at(3).contains("SetLanguage(1049)"));
        for (const QByteArray &line : lines)
            for (char c : line)
                QVERIFY2(uchar(c) >= 0x20, line.constData());
    }

    // A log goes only into a folder that is there: none is made for it, but the driver's own log folder.
    void noFolderIsMadeForALog()
    {
        QTemporaryDir dir;
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
        SimulatorSettings s;
        s.dataDirectory = dir.filePath(QStringLiteral("device"));
        TarvikDevice d(s);
        const QString missing = dir.filePath(QStringLiteral(".ssh/sub"));
        QCOMPARE(d.driver().setLogFile(DriverLog::HighLevel, missing + QStringLiteral("/authorized_keys")),
                 int(ResultCode::LogFileError));
        QVERIFY2(d.driver().errorComment2(d.driver().errorCode2()).contains(missing),
                 qPrintable(d.driver().errorComment2(d.driver().errorCode2())));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".ssh"))));
        // A relative path climbing out of the log folder reaches no folder that is not there either.
        QCOMPARE(d.driver().setLogFile(DriverLog::HighLevel, QStringLiteral("../../../.ssh/authorized_keys")),
                 int(ResultCode::LogFileError));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".ssh"))));
        // The driver's own log folder is made, for its owner only.
        QCOMPARE(d.driver().setLogFile(DriverLog::HighLevel, QStringLiteral("c:\\hl_tarvik.log")), 0);
        QCOMPARE(mode(DriverLog::defaultDirectory()), 0700);
        qunsetenv("XDG_STATE_HOME");
    }

    // Files planted at the places of the device's files and of a log are refused, not followed: a link,
    // a pipe. The device says which file, and the planted thing's target is left as it was.
    void plantedFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // link or pipe
        QTest::addColumn<int>("code");     // what the command meeting it gives
        QTest::newRow("lock, link") << QStringLiteral("device.lock") << QStringLiteral("link")
                                    << int(ResultCode::StorageError);
        QTest::newRow("lock, pipe") << QStringLiteral("device.lock") << QStringLiteral("pipe")
                                    << int(ResultCode::StorageError);
        QTest::newRow("database, link")
            << QStringLiteral("device.sqlite") << QStringLiteral("link") << int(ResultCode::StorageError);
        QTest::newRow("database, pipe")
            << QStringLiteral("device.sqlite") << QStringLiteral("pipe") << int(ResultCode::StorageError);
        QTest::newRow("write-ahead log, link")
            << QStringLiteral("device.sqlite-wal") << QStringLiteral("link") << int(ResultCode::StorageError);
        QTest::newRow("display, link")
            << QStringLiteral("display.txt") << QStringLiteral("link") << int(ResultCode::NoLink);
        QTest::newRow("log, link") << QStringLiteral("hl.log") << QStringLiteral("link")
                                   << int(ResultCode::LogFileError);
        QTest::newRow("log, pipe") << QStringLiteral("hl.log") << QStringLiteral("pipe")
                                   << int(ResultCode::LogFileError);
    }
    void plantedFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, code);
        SimulatorFixture f;
        const QString device = f.dir.path() + QStringLiteral("/device");
        // A log is written only into an empty file or a log: an empty one is the victim it could reach.
        const QString victim = f.dir.path() + QStringLiteral("/victim");
        const QByteArray content =
            name.endsWith(QStringLiteral(".log")) ? QByteArray() : QByteArray("не трогать\n");
        writeFile(victim, content);
        const bool display = name == QStringLiteral("display.txt");
        {
            auto d = f.open(display ? 4 : 6, display ? 3 : 1); // 4.3 has a line display
            QCOMPARE(f.lastInit, 0);
            QCOMPARE(d->driver().deinitDevice(), 0);
        }
        const QString planted = device + u'/' + name;
        QFile::remove(planted);
        if (kind == QStringLiteral("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(planted).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(victim, planted));
        auto d = f.open(display ? 4 : 6, display ? 3 : 1);
        int result = f.lastInit;
        if (display) {
            QCOMPARE(result, 0);
            result = d->lineDisplay().stringToLineDisplay(QStringLiteral("ИТОГ 12.50"));
        } else if (name == QStringLiteral("hl.log")) {
            QCOMPARE(result, 0);
            QCOMPARE(d->driver().setLogOpt(1, 1), 0);
            result = d->driver().setLogFile(DriverLog::HighLevel, planted);
            DriverLog log; // as a registry setting names it
            log.setEnabled(true);
            QVERIFY(!log.setFile(DriverLog::HighLevel, planted));
            log.write(DriverLog::HighLevel, QStringLiteral("x"));
        }
        QCOMPARE(result, code);
        const QString why = d->driver().errorComment2(d->driver().errorCode2());
        QVERIFY2(why.contains(planted), qPrintable(why));
        QCOMPARE(readAll(victim), content);
        QCOMPARE(QFileInfo(planted).isSymLink(), kind == QStringLiteral("link"));
    }

    // The size cut writes the kept part to a new file renamed over the log: the log is never a part of
    // itself, and nothing of the cut is left behind.
    void logCutReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString hl = dir.filePath(QStringLiteral("hl.log"));
        DriverLog log;
        log.setEnabled(true);
        log.setMaxSize(4000);
        log.setCutSize(1000);
        QVERIFY(log.setFile(DriverLog::HighLevel, hl));
        log.write(DriverLog::HighLevel, QStringLiteral("first"));
        struct stat before
        {
        };
        QCOMPARE(::stat(QFile::encodeName(hl).constData(), &before), 0);
        for (int i = 0; i < 200; ++i)
            log.write(DriverLog::HighLevel, QStringLiteral("line %1 of the log").arg(i));
        struct stat after
        {
        };
        QCOMPARE(::stat(QFile::encodeName(hl).constData(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino); // replaced, not rewritten in place
        QCOMPARE(mode(hl), 0600);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("hl.log")});
        QVERIFY(readAll(hl).contains("line 199 of the log"));
        QVERIFY(readAll(hl).split('\n').first().endsWith(DriverLog::headerMark().toUtf8()));
    }

    // Killed at any moment while it logs and cuts, the log keeps its header and what the cut kept.
    void logSurvivesAKillDuringItsCut()
    {
        QTemporaryDir dir;
        const QString hl = dir.filePath(QStringLiteral("hl.log"));
        QRandomGenerator random(QRandomGenerator::global()->generate());
        for (int round = 0; round < 20; ++round) {
            QProcess helper;
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(QStringLiteral(SIM_KILL_HELPER), {hl, QStringLiteral("log")});
            QVERIFY(helper.waitForStarted(60000));
            while (!helper.canReadLine())
                QVERIFY2(helper.waitForReadyRead(60000), "helper stopped answering");
            QThread::usleep(random.bounded(200000));
            helper.kill();
            QVERIFY(helper.waitForFinished(60000));
            const QByteArray text = readAll(hl);
            QVERIFY2(text.left(text.indexOf('\n')).endsWith(DriverLog::headerMark().toUtf8()),
                     text.left(200).constData());
            QVERIFY2(text.size() > 100000,
                     qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(text.size())));
        }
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
