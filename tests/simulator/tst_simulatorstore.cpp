#include "Registry.h"
#include "RegistryWatch.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>
#include <sqlite3.h>

// The device's storage and the settings it follows while it runs: the synchronous setting in force, the
// check of what a command could have written only after an unclean end, the clock offset and the model from
// the registry, and how a change of the registry file is noticed.
class TestSimulatorStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static void setSetting(const QString &name, const RegistryValue &value)
    {
        Registry reg(Registry::CurrentUser);
        QVERIFY(reg.setValue(SimulatorSettings::keyPath(), name, value));
        QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
    }

    // The installed driver's device (settings from the registry, followed), on its own data directory.
    std::unique_ptr<TarvikDevice> installed(const QString &directory, const QDateTime *clock = nullptr)
    {
        setSetting(QStringLiteral("DataDirectory"), RegistryValue::string(directory));
        auto d = std::make_unique<TarvikDevice>();
        if (clock)
            d->setClock([clock] { return *clock; });
        d->setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
        return d;
    }

    // A lock file left by a program that is gone, as a killed program or a power cut leaves it.
    static void leaveStaleLock(const QString &directory)
    {
        QFile lock(directory + QStringLiteral("/device.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("2147483646\ndrvtest\n\n");
    }

    // A device holding 40 text documents of an open shift (closed by a Z report with `zReport`), let go.
    static void fillAndLetGo(SimulatorFixture &f, bool zReport)
    {
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), 0);
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(d->startDocument(3, 1, QString(), QStringLiteral("Кассир1")), 0);
            QCOMPARE(d->textLine(QStringLiteral("строка %1").arg(i)), 0);
            QCOMPARE(d->endDocument(), 0);
        }
        if (zReport)
            QCOMPARE(d->printReport(3), 0);
        QCOMPARE(d->deinitDevice(), 0);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        Registry reg(Registry::CurrentUser);
        reg.removeKey(SimulatorSettings::keyPath());
        QVERIFY(reg.sync());
    }

    void synchronousSettingInForce_data()
    {
        QTest::addColumn<QVariant>("stored"); // nothing, or the registry value
        QTest::addColumn<int>("inForce");     // SQLite's PRAGMA synchronous: 1 NORMAL, 2 FULL
        QTest::newRow("default: safe") << QVariant() << 2;
        QTest::newRow("NORMAL for test runs") << QVariant(1) << 1;
        QTest::newRow("FULL asked") << QVariant(2) << 2;
        QTest::newRow("out of range keeps the safe one") << QVariant(0) << 2;
        QTest::newRow("text keeps the safe one") << QVariant(QStringLiteral("быстро")) << 2;
    }
    void synchronousSettingInForce()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, inForce);
        if (stored.typeId() == QMetaType::Int)
            setSetting(QStringLiteral("Synchronous"), RegistryValue::dwordValue(quint32(stored.toInt())));
        else if (stored.isValid())
            setSetting(QStringLiteral("Synchronous"), RegistryValue::string(stored.toString()));
        auto d =
            installed(m_dir.path() + QStringLiteral("/sync-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(d->initDevice(), 0);
        QCOMPARE(d->store().synchronousSetting(), inForce);
        // Whatever the setting, a command is in the database once its result is back.
        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), 0);
        sqlite3 *db = nullptr;
        const QByteArray path = (d->dataDirectory() + QStringLiteral("/device.sqlite")).toUtf8();
        QCOMPARE(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = 'shift.open'", -1, &st, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st, 0), 1);
        sqlite3_finalize(st);
        sqlite3_close(db);
        QCOMPARE(d->deinitDevice(), 0);
    }

    void quickCheckOnlyAfterUncleanEnd()
    {
        SimulatorFixture f;
        {
            auto d = f.open();
            QCOMPARE(f.lastInit, 0);
            QVERIFY(!d->store().checkedAtOpen()); // a new device
            QCOMPARE(d->deinitDevice(), 0);
        }
        {
            auto d = f.open();
            QCOMPARE(f.lastInit, 0);
            QVERIFY(!d->store().checkedAtOpen()); // after a clean end
            openDocument(*d, 1);
        } // the program ends without DeinitDevice: the destructor closes the device cleanly
        leaveStaleLock(f.settings().dataDirectory);
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QVERIFY(d->store().checkedAtOpen());
        QCOMPARE(d->getDeviceInfo(102), 1); // the receipt left open is still open
    }

    void lockHeldBetweenInitAndDeinit()
    {
        SimulatorFixture f;
        auto first = f.open();
        QCOMPARE(f.lastInit, 0);
        const QString path = f.settings().dataDirectory + QStringLiteral("/device.lock");
        // Who holds it, as QLockFile reads it; a QLockFile does not take it either.
        QLockFile reader(path);
        qint64 pid = 0;
        QString host, program;
        QVERIFY(reader.getLockInfo(&pid, &host, &program));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        QCOMPARE(program, QCoreApplication::applicationName());
        QVERIFY(!reader.tryLock(0));
        auto second = f.open();
        QCOMPARE(f.lastInit, int(ResultCode::DeviceBusy));
        QCOMPARE(first->deinitDevice(), 0);
        QVERIFY(!QFileInfo::exists(path)); // let go cleanly: no lock file, no check at the next open
        QCOMPARE(second->initDevice(), 0);
        QVERIFY(!second->store().checkedAtOpen());
        QVERIFY(QFileInfo::exists(path));
    }

    void damagedDatabaseRefusedAfterUncleanEnd()
    {
        SimulatorFixture f;
        fillAndLetGo(f, false);
        if (QTest::currentTestFailed())
            return;
        const QString path = f.settings().dataDirectory + QStringLiteral("/device.sqlite");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 3 * 4096);
        QVERIFY(file.seek(file.size() - 4096)); // a page of the tables, not the header
        file.write(QByteArray(4096, '\x5a'));
        file.close();
        QStringList problems = DeviceStore::checkFile(path, true);
        QVERIFY(!problems.isEmpty());
        QVERIFY(problems != QStringList{QStringLiteral("ok")});
        leaveStaleLock(f.settings().dataDirectory);
        auto d = f.open();
        QCOMPARE(f.lastInit, int(ResultCode::StorageError));
        QVERIFY(d->errorComment2(d->errorCode2()).contains(QStringLiteral("повреждена")));
    }

    // After an unclean end the device checks what the interrupted command could have written: a damaged
    // page of a table a command rewrites, or on the way to the newest rows of a table that grows, makes
    // InitDevice refuse the device; the full check finds it too.
    void damagedTableRefusedAfterUncleanEnd_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("values") << QStringLiteral("kv");
        QTest::newRow("document lines") << QStringLiteral("doc_lines");
        QTest::newRow("document text") << QStringLiteral("doc_print");
        QTest::newRow("journal") << QStringLiteral("journal");
        QTest::newRow("fiscal memory") << QStringLiteral("fiscal_memory");
        QTest::newRow("tape") << QStringLiteral("tape_lines");
    }

    void damagedTableRefusedAfterUncleanEnd()
    {
        QFETCH(QString, table);
        SimulatorFixture f;
        fillAndLetGo(f, true);
        if (QTest::currentTestFailed())
            return;
        const QString path = f.settings().dataDirectory + QStringLiteral("/device.sqlite");
        qint64 root = 0, pageSize = 0;
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                     SQLITE_OK);
            sqlite3_stmt *st = nullptr;
            const QByteArray sql =
                "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema "
                "WHERE type = 'table' AND name = '" +
                table.toUtf8() + "'";
            QCOMPARE(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK);
            QCOMPARE(sqlite3_step(st), SQLITE_ROW);
            root = sqlite3_column_int64(st, 0);
            pageSize = sqlite3_column_int64(st, 1);
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        QVERIFY(root > 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek((root - 1) * pageSize));
        file.write(QByteArray(int(pageSize), '\x5a'));
        file.close();
        QVERIFY(DeviceStore::checkFile(path, true) != QStringList{QStringLiteral("ok")});
        leaveStaleLock(f.settings().dataDirectory);
        auto d = f.open();
        QCOMPARE(f.lastInit, int(ResultCode::StorageError));
        QVERIFY(d->errorComment2(d->errorCode2()).contains(QStringLiteral("повреждена")));
    }

    void clockOffsetMovesTheDeviceClock()
    {
        const QDateTime computer(QDate(2026, 3, 2), QTime(9, 0));
        auto d = installed(m_dir.path() + QStringLiteral("/clock"), &computer);
        setSetting(QStringLiteral("ClockOffset"), RegistryValue::dwordValue(quint32(3600 * 25 + 60)));
        QCOMPARE(d->initDevice(), 0);
        QCOMPARE(d->getDeviceInfo(31), 30326);  // 03.03.26
        QCOMPARE(d->getDeviceInfo(30), 100100); // 10:01:00
        // Behind the computer, as a negative DWORD.
        setSetting(QStringLiteral("ClockOffset"), RegistryValue::dwordValue(quint32(qint32(-3600))));
        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), 0); // the offset is read at the next command
        QCOMPARE(d->getDeviceInfo(30), 80000);
        QCOMPARE(d->getDeviceInfo(31), 20326);
    }

    // A long receipt's positions never wait for the write-ahead log to be copied into the database: it
    // grows past SQLite's usual checkpoint while the receipt is open, and is checkpointed once it ends.
    void writeAheadLogCheckpointedBetweenDocuments()
    {
        auto d = installed(m_dir.path() + QStringLiteral("/wal"));
        QCOMPARE(d->initDevice(), 0);
        openDocument(*d, 1);
        int items = 0;
        while (d->store().walPages() < DeviceStore::CheckpointPages + 100 && items < 2000) {
            QCOMPARE(d->item(1000, 100 + items % 7, QStringLiteral("Хлеб"), 0), 0);
            ++items;
        }
        QVERIFY2(d->store().walPages() >= DeviceStore::CheckpointPages + 100,
                 qPrintable(QString::number(items)));
        QCOMPARE(d->cancelDocument(), 0);
        QCOMPARE(d->store().walPages(), 0);
        // The next document starts a fresh log.
        QCOMPARE(d->startDocument(1, 1, QString(), QStringLiteral("Кассир1")), 0);
        QCOMPARE(d->item(1000, 100, QStringLiteral("Хлеб"), 0), 0);
        QVERIFY(d->store().walPages() < 100);
    }

    void clockOffsetMovesAShiftPastItsLength()
    {
        const QDateTime computer(QDate(2026, 3, 2), QTime(9, 0));
        auto d = installed(m_dir.path() + QStringLiteral("/overdue"), &computer);
        QCOMPARE(d->initDevice(), 0);
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 100, QStringLiteral("Хлеб"), 0), 0);
        setSetting(QStringLiteral("ClockOffset"),
                   RegistryValue::dwordValue(86400 + 60)); // a day and a minute
        QCOMPARE(d->item(1000, 100, QStringLiteral("Хлеб"), 0), int(ResultCode::SessionTooLong));
        QCOMPARE(d->getDeviceInfo(14), 1);
        setSetting(QStringLiteral("ClockOffset"), RegistryValue::dwordValue(0));
        QCOMPARE(d->item(1000, 100, QStringLiteral("Хлеб"), 0), 0);
    }

    void modelReadAgainAtInitDevice()
    {
        auto d = installed(m_dir.path() + QStringLiteral("/model"));
        QCOMPARE(d->initDevice(), 0);
        QCOMPARE(d->getDeviceInfo(201), 6);
        setSetting(QStringLiteral("MajorVersion"), RegistryValue::dwordValue(4));
        setSetting(QStringLiteral("MinorVersion"), RegistryValue::dwordValue(2));
        setSetting(QStringLiteral("SerialNumber"), RegistryValue::string(QStringLiteral("40255555")));
        QCOMPARE(d->startSession(QStringLiteral("Кассир1"), 1), 0);
        QCOMPARE(d->getDeviceInfo(201), 6); // not while the device works
        QCOMPARE(d->deinitDevice(), 0);
        QCOMPARE(d->initDevice(), 0);
        QCOMPARE(d->getDeviceInfo(201), 4);
        QCOMPARE(d->getDeviceInfo(202), 2);
        QCOMPARE(d->getTextDeviceInfo(20), QStringLiteral("40255555"));
    }

    void registryChangesNoticed()
    {
        const QString folder = m_dir.path() + QStringLiteral("/reg-later");
        const QString file = folder + QStringLiteral("/HKEY_CURRENT_USER.reg");
        RegistryWatch watch;
        watch.watch(file);
        QVERIFY(!watch.changed()); // neither the folder nor the file yet
        QVERIFY(QDir().mkpath(folder));
        QFile created(file);
        QVERIFY(created.open(QIODevice::WriteOnly));
        created.write("a");
        created.close();
        QVERIFY(watch.changed()); // the folder appeared, then the file
        QVERIFY(!watch.changed());
        QSaveFile replaced(file); // written aside and renamed over, as the registry saves
        QVERIFY(replaced.open(QIODevice::WriteOnly));
        replaced.write("b");
        QVERIFY(replaced.commit());
        QVERIFY(watch.changed());
        QVERIFY(!watch.changed());
        QVERIFY(created.open(QIODevice::Append)); // edited in place
        created.write("c");
        created.close();
        QVERIFY(watch.changed());
        QFile other(folder + QStringLiteral("/HKEY_CLASSES_ROOT.reg")); // another file of the folder
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(!watch.changed());
        QVERIFY(QFile::remove(file));
        QVERIFY(watch.changed());
    }
};

QTEST_GUILESS_MAIN(TestSimulatorStore)
#include "tst_simulatorstore.moc"
