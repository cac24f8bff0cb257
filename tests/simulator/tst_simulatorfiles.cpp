#include "DeviceStore.h"
#include "SimulatorFixture.h"

#include <QLocale>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

// The files of the simulated registrar: the device's database when the disk is full, the logs and
// the data folder.
class TestSimulatorFiles : public QObject
{
    Q_OBJECT

    // Files of this process may not grow beyond `bytes` while it lives (a full disk, as SQLite sees it).
    struct FileSizeLimit
    {
        rlimit old{};
        explicit FileSizeLimit(rlim_t bytes)
        {
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit limited = old;
            limited.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
    };

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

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
