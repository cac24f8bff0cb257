#include "DeviceStore.h"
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
        d->driver().setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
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
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(d->documents().startDocument(3, 1, QString(), QStringLiteral("Кассир1")), 0);
            QCOMPARE(d->textLines().textLine(QStringLiteral("строка %1").arg(i)), 0);
            QCOMPARE(d->documents().endDocument(), 0);
        }
        if (zReport)
            QCOMPARE(d->reports().printReport(3), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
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
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->store().synchronousSetting(), inForce);
        // Whatever the setting, a command is in the database once its result is back.
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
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
        QCOMPARE(d->driver().deinitDevice(), 0);
    }

    void quickCheckOnlyAfterUncleanEnd()
    {
        SimulatorFixture f;
        {
            auto d = f.open();
            QCOMPARE(f.lastInit, 0);
            QVERIFY(!d->store().checkedAtOpen()); // a new device
            QCOMPARE(d->driver().deinitDevice(), 0);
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
        QCOMPARE(d->information().getDeviceInfo(102), 1); // the receipt left open is still open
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
        QCOMPARE(first->driver().deinitDevice(), 0);
        QVERIFY(!QFileInfo::exists(path)); // let go cleanly: no lock file, no check at the next open
        QCOMPARE(second->driver().initDevice(), 0);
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
        QVERIFY(d->driver().errorComment2(d->driver().errorCode2()).contains(QStringLiteral("повреждена")));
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
        QVERIFY(d->driver().errorComment2(d->driver().errorCode2()).contains(QStringLiteral("повреждена")));
    }

    void clockOffsetMovesTheDeviceClock()
    {
        const QDateTime computer(QDate(2026, 3, 2), QTime(9, 0));
        auto d = installed(m_dir.path() + QStringLiteral("/clock"), &computer);
        setSetting(QStringLiteral("ClockOffset"), RegistryValue::dwordValue(quint32(3600 * 25 + 60)));
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->information().getDeviceInfo(31), 30326);  // 03.03.26
        QCOMPARE(d->information().getDeviceInfo(30), 100100); // 10:01:00
        // Behind the computer, as a negative DWORD.
        setSetting(QStringLiteral("ClockOffset"), RegistryValue::dwordValue(quint32(qint32(-3600))));
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1),
                 0); // the offset is read at the next command
        QCOMPARE(d->information().getDeviceInfo(30), 80000);
        QCOMPARE(d->information().getDeviceInfo(31), 20326);
    }

    // A long receipt's positions never wait for the write-ahead log to be copied into the database: it
    // grows past SQLite's usual checkpoint while the receipt is open, and is checkpointed once it ends.
    void writeAheadLogCheckpointedBetweenDocuments()
    {
        auto d = installed(m_dir.path() + QStringLiteral("/wal"));
        QCOMPARE(d->driver().initDevice(), 0);
        openDocument(*d, 1);
        int items = 0;
        while (d->store().walPages() < DeviceStore::CheckpointPages + 100 && items < 2000) {
            QCOMPARE(d->positions().item(1000, 100 + items % 7, QStringLiteral("Хлеб"), 0), 0);
            ++items;
        }
        QVERIFY2(d->store().walPages() >= DeviceStore::CheckpointPages + 100,
                 qPrintable(QString::number(items)));
        QCOMPARE(d->documents().cancelDocument(), 0);
        QCOMPARE(d->store().walPages(), 0);
        // The next document starts a fresh log.
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("Кассир1")), 0);
        QCOMPARE(d->positions().item(1000, 100, QStringLiteral("Хлеб"), 0), 0);
        QVERIFY(d->store().walPages() < 100);
    }

    void clockOffsetMovesAShiftPastItsLength()
    {
        const QDateTime computer(QDate(2026, 3, 2), QTime(9, 0));
        auto d = installed(m_dir.path() + QStringLiteral("/overdue"), &computer);
        QCOMPARE(d->driver().initDevice(), 0);
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 100, QStringLiteral("Хлеб"), 0), 0);
        setSetting(QStringLiteral("ClockOffset"),
                   RegistryValue::dwordValue(86400 + 60)); // a day and a minute
        QCOMPARE(d->positions().item(1000, 100, QStringLiteral("Хлеб"), 0), int(ResultCode::SessionTooLong));
        QCOMPARE(d->information().getDeviceInfo(14), 1);
        setSetting(QStringLiteral("ClockOffset"), RegistryValue::dwordValue(0));
        QCOMPARE(d->positions().item(1000, 100, QStringLiteral("Хлеб"), 0), 0);
    }

    void modelReadAgainAtInitDevice()
    {
        auto d = installed(m_dir.path() + QStringLiteral("/model"));
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->information().getDeviceInfo(201), 6);
        setSetting(QStringLiteral("MajorVersion"), RegistryValue::dwordValue(4));
        setSetting(QStringLiteral("MinorVersion"), RegistryValue::dwordValue(2));
        setSetting(QStringLiteral("SerialNumber"), RegistryValue::string(QStringLiteral("40255555")));
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        QCOMPARE(d->information().getDeviceInfo(201), 6); // not while the device works
        QCOMPARE(d->driver().deinitDevice(), 0);
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->information().getDeviceInfo(201), 4);
        QCOMPARE(d->information().getDeviceInfo(202), 2);
        QCOMPARE(d->information().getTextDeviceInfo(20), QStringLiteral("40255555"));
    }

    // What another program reads while one holds the device: committed writes only, none of an open
    // transaction, and the writer goes on while the reader lives.
    void readerBesideTheDeviceHolder()
    {
        const QString dir = m_dir.path() + QStringLiteral("/reader");
        QVERIFY(QDir().mkpath(dir));
        DeviceStore store;
        QCOMPARE(store.open(dir, DeviceStore::Durability::Normal), DeviceStore::Opened);
        QVERIFY(store.begin());
        QVERIFY(store.putValue(QStringLiteral("cashier"), QStringLiteral("Кассир 𝄞")));
        JournalEntry entry{7,
                           2,
                           15,
                           1,
                           QStringLiteral("2026-03-02"),
                           QStringLiteral("09:00"),
                           12345,
                           QStringLiteral("ЧЕК\nИТОГ =123.45")};
        QVERIFY(store.appendJournal(entry));
        ZReportRecord z;
        z.shift = 1;
        z.opened = QStringLiteral("2026-03-01T09:00:00");
        z.closed = QStringLiteral("2026-03-01T21:00:00");
        z.kpk = 6;
        z.sales = 1000;
        z.grandTotal = 5000;
        z.documents = 4;
        QVERIFY(store.appendZReport(z));
        const qint64 picture = store.appendTapePicture(QByteArray("picture\0record", 14));
        QVERIFY(picture > 0);
        const qint64 end = store.appendTapeLines(
            0, {QStringLiteral("ЧЕК"), QStringLiteral("картинка"), QStringLiteral("ИТОГ")},
            {QByteArray(), QByteArray("line\0record", 11), QByteArray()});
        QCOMPARE(end, qint64(QByteArray("ЧЕК\nкартинка\nИТОГ\n").size()));
        QVERIFY(store.commit());

        QVERIFY(store.begin()); // not committed: no reader sees it, and none waits for it
        QVERIFY(store.putValue(QStringLiteral("cashier"), QStringLiteral("другой")));

        DeviceStore::Reader reader(DeviceStore::databasePath(dir));
        QVERIFY2(reader.ok(), qPrintable(reader.error()));
        QCOMPARE(reader.values().value(QStringLiteral("cashier")), QStringLiteral("Кассир 𝄞"));
        const auto journal = reader.journalHeadings();
        QCOMPARE(journal.size(), size_t(1));
        QCOMPARE(journal[0].kpk, entry.kpk);
        QCOMPARE(journal[0].shift, entry.shift);
        QCOMPARE(journal[0].documentNumber, entry.documentNumber);
        QCOMPARE(journal[0].documentType, entry.documentType);
        QCOMPARE(journal[0].date, entry.date);
        QCOMPARE(journal[0].time, entry.time);
        QCOMPARE(journal[0].total, entry.total);
        QVERIFY(journal[0].text.isEmpty());
        QCOMPARE(reader.journalText(7), entry.text);
        QCOMPARE(reader.journalText(8), QString());
        const auto zReports = reader.zReports();
        QCOMPARE(zReports.size(), size_t(1));
        QCOMPARE(zReports[0].closed, z.closed);
        QCOMPARE(zReports[0].sales, z.sales);
        QCOMPARE(zReports[0].grandTotal, z.grandTotal);
        QCOMPARE(zReports[0].documents, z.documents);
        QVERIFY(reader.hasTapeRecords());
        QList<std::pair<qint64, QByteArray>> rows;
        QVERIFY(reader.tapeRecords(0, end, [&](qint64 at, QByteArrayView text, QByteArrayView record) {
            rows.append({at, text.toByteArray() + '|' + record.toByteArray()});
        }));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].first, qint64(QByteArray("ЧЕК\n").size()));
        QCOMPARE(rows[0].second, QByteArray("картинка|line\0record", 28));
        rows.clear();
        QVERIFY(reader.tapeRecords(end, end + 100, [&](qint64, QByteArrayView, QByteArrayView) {
            rows.append({0, QByteArray()});
        }));
        QVERIFY(rows.isEmpty());
        QCOMPARE(reader.tapePicture(picture), std::optional<QByteArray>(QByteArray("picture\0record", 14)));
        QVERIFY(!reader.tapePicture(picture + 1).has_value());
        QVERIFY2(reader.ok(), qPrintable(reader.error()));

        QVERIFY(store.commit()); // the writer is not held up by the living reader
        QCOMPARE(reader.values().value(QStringLiteral("cashier")), QStringLiteral("другой"));
    }

    // A reader never makes or changes a database: a missing file or one that is no database is an error,
    // kept, and every reading after it returns nothing.
    void readerRefusals_data()
    {
        QTest::addColumn<QByteArray>("content"); // of device.sqlite; none when null
        QTest::addColumn<QString>("error");
        QTest::newRow("no file") << QByteArray() << QStringLiteral("не удается открыть");
        QTest::newRow("not a database")
            << QByteArray(4096, 'x') << QStringLiteral("ошибка чтения памяти устройства");
    }
    void readerRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = DeviceStore::databasePath(dir.path());
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        DeviceStore::Reader reader(path);
        QVERIFY(reader.values().isEmpty());
        QVERIFY(!reader.ok());
        QVERIFY2(reader.error().startsWith(error), qPrintable(reader.error()));
        QVERIFY(reader.zReports().empty());
        QVERIFY(reader.journalHeadings().empty());
        QVERIFY(!reader.hasTapeRecords());
        QVERIFY(!reader.tapeRecords(0, 100, [](qint64, QByteArrayView, QByteArrayView) {}));
        QVERIFY(!reader.tapePicture(1).has_value());
        QVERIFY(reader.error().startsWith(error)); // the first failure is the one kept
        QFileInfo after(path);
        QCOMPARE(after.exists(), !content.isNull());
        if (after.exists())
            QCOMPARE(after.size(), qint64(content.size()));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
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
