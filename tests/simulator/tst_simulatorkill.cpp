#include "SimulatorFixture.h"

#include <QLocale>
#include <QProcess>
#include <QtTest>

// A program killed in the middle of a receipt leaves a consistent device: every accepted position is
// there, nothing half-done, and the lock of the dead program does not keep the device busy.
class TestSimulatorKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void killedInTheMiddleOfAReceipt_data()
    {
        QTest::addColumn<int>("killAfter");
        QTest::newRow("after 3 positions") << 3;
        QTest::newRow("after 60 positions") << 60;
    }
    void killedInTheMiddleOfAReceipt()
    {
        QFETCH(int, killAfter);
        SimulatorFixture f;
        const QString dir = f.dir.path() + QStringLiteral("/device");
        int lastAccepted = 0;
        for (int round = 0; round < 2; ++round) {
            QProcess helper;
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(QStringLiteral(SIM_KILL_HELPER), {dir});
            QVERIFY(helper.waitForStarted(60000));
            int accepted = 0;
            QByteArray pending;
            while (accepted < lastAccepted + killAfter) {
                QVERIFY2(helper.state() == QProcess::Running || helper.bytesAvailable() > 0,
                         "helper ended early");
                if (!helper.canReadLine() && !helper.waitForReadyRead(60000))
                    QFAIL("helper stopped answering");
                while (helper.canReadLine()) {
                    const QByteArray line = helper.readLine().trimmed();
                    if (line.startsWith("accepted "))
                        accepted = line.mid(9).toInt();
                }
            }
            helper.kill(); // SIGKILL: no clean-up of any kind
            QVERIFY(helper.waitForFinished(60000));
            // What the helper wrote before it died and the test had not read yet.
            for (const QByteArray &line : helper.readAll().split('\n'))
                if (line.trimmed().startsWith("accepted "))
                    accepted = line.trimmed().mid(9).toInt();
            QVERIFY(accepted >= lastAccepted + killAfter);
            lastAccepted = accepted;

            auto d = f.open(f.settings());
            QCOMPARE(f.lastInit, 0); // the dead program's lock does not hold the device
            QCOMPARE(d->getDeviceInfo(102), 1);
            const int records = d->getDocInfo(12);
            QVERIFY2(records >= accepted, qPrintable(QStringLiteral("%1 < %2").arg(records).arg(accepted)));
            QVERIFY2(records <= accepted + 1,
                     qPrintable(QStringLiteral("%1 > %2 + 1")
                                    .arg(records)
                                    .arg(accepted))); // at most the one the helper had no time to report
            QCOMPARE(d->getDocInfo(4), records * 250);
            QCOMPARE(d->getDocInfo(3), records);
            QCOMPARE(d->getDocInfo(9), 5000 - records);
            lastAccepted = records;
            QCOMPARE(d->deinitDevice(), 0);
        }
        auto d = f.open(f.settings());
        QCOMPARE(d->tender2(d->getDocInfo(4), 8, QString(), QString()), 0);
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->getDoubleDeviceInfo(310), lastAccepted * 2.5);
    }
};

QTEST_GUILESS_MAIN(TestSimulatorKill)
#include "tst_simulatorkill.moc"
