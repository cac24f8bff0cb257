/*
 * Runs a helper program on the fixture's device directory, kills it with SIGKILL, then reopens the
 * same directory and checks what survived. The helper reports progress as lines "accepted N" on
 * standard output. The first test kills it after a fixed number of positions, over two rounds that
 * continue the same open receipt. It then pays the receipt's amount and closes it. The second test
 * kills it at random moments over 30 rounds and matches the printed tape against the device's
 * document and position counts. Every round ends with deinitDevice, so the next helper can take
 * the device.
 */
#include "SimulatorFixture.h"

#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

// A program killed in the middle of a receipt leaves a consistent device: every accepted position is
// there, nothing half-done, and the lock of the dead program does not keep the device busy. The tape
// follows the device: after the next InitDevice it holds what the device accepted, each line once.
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
        // Carries the confirmed position count across rounds, because the second helper continues
        // the receipt the first one left open.
        int lastAccepted = 0;
        for (int round = 0; round < 2; ++round) {
            QProcess helper;
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(QStringLiteral(SIM_KILL_HELPER), {dir});
            QVERIFY(helper.waitForStarted(60000));
            int accepted = 0;
            QByteArray pending;
            // Round 0 with killAfter 3 waits for "accepted 3"; if 4 records survived, round 1
            // waits for "accepted 7".
            while (accepted < lastAccepted + killAfter) {
                // Lines can still be buffered after the helper exits, so a finished process is
                // only an error once nothing is left to read.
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

            // Reopens the same directory with the fixture's settings; lastInit holds the result of
            // that InitDevice.
            auto d = f.open(f.settings());
            QCOMPARE(f.lastInit, 0); // the dead program's lock does not hold the device
            QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 1);
            const int records = d->information().getDocInfo(DocInfo::Records);
            // Every reported position must have survived.
            QVERIFY2(records >= accepted, qPrintable(QStringLiteral("%1 < %2").arg(records).arg(accepted)));
            QVERIFY2(records <= accepted + 1,
                     qPrintable(QStringLiteral("%1 > %2 + 1")
                                    .arg(records)
                                    .arg(accepted))); // at most the one the helper had no time to report
            // Each position adds 250 to the document amount, so 3 records give 750.
            QCOMPARE(d->information().getDocInfo(DocInfo::Amount), records * 250);
            QCOMPARE(d->information().getDocInfo(DocInfo::UniqueItems), records);
            // 5000 item slots minus one for each unique position.
            QCOMPARE(d->information().getDocInfo(DocInfo::FreeItems), 5000 - records);
            // Counts the possibly unreported position too, so the next round's target builds on
            // what the device actually holds.
            lastAccepted = records;
            QCOMPARE(d->driver().deinitDevice(), 0);
        }
        auto d = f.open(f.settings());
        // Pays exactly the open amount with tender type 8, which must close the receipt.
        QCOMPARE(d->payments().tender2(d->information().getDocInfo(DocInfo::Amount), 8, QString(), QString()),
                 0);
        QCOMPARE(d->documents().endDocument(), 0);
        // 250 per position reads back as 2.5 in this counter, so 7 positions give 17.5.
        QCOMPARE(d->information().getDoubleDeviceInfo(CounterInfo::SessionBase + 10), lastAccepted * 2.5);
    }

    void killedAtAnyMomentTheTapeFollowsTheDevice()
    {
        // Takes the seed from the environment when it is set and logs it, so a failing pattern of
        // kills can be run again.
        const quint32 seed = qEnvironmentVariableIsSet("TARVIK_KILL_SEED")
                                 ? qEnvironmentVariableIntValue("TARVIK_KILL_SEED")
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (TARVIK_KILL_SEED repeats a run)", seed);
        QRandomGenerator random(seed);
        SimulatorFixture f;
        const QString dir = f.dir.path() + QStringLiteral("/device");
        int killedInAReceipt = 0;
        for (int round = 0; round < 30; ++round) {
            QProcess helper;
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // In "receipts" mode the helper writes receipts one after another; the checks below
            // expect three positions named "Чек r товар k" in each.
            helper.start(QStringLiteral(SIM_KILL_HELPER), {dir, QStringLiteral("receipts")});
            QVERIFY(helper.waitForStarted(60000));
            // Waits for the helper's first line, so the kill falls after it has started working on
            // the device.
            while (!helper.canReadLine())
                QVERIFY2(helper.waitForReadyRead(60000), "helper stopped answering");
            // A random delay of up to 30 ms (30000 µs) varies where in a receipt the kill lands.
            QThread::usleep(random.bounded(30000));
            helper.kill();
            QVERIFY(helper.waitForFinished(60000));
            QCOMPARE(helper.exitStatus(), QProcess::CrashExit); // killed working, not ended by a refusal

            auto d = f.open(f.settings());
            QCOMPARE(f.lastInit, 0);
            const int closed = d->information().getDeviceInfo(DeviceInfo::FiscalDocuments);
            const bool open = d->information().getDeviceInfo(DeviceInfo::DocumentOpen) == 1;
            // The positions of the receipt left open, or 0 when the kill fell between receipts.
            const int positions = open ? d->information().getDocInfo(DocInfo::Records) : 0;
            killedInAReceipt += open ? 1 : 0;
            const QString printed = tape(f);
            const QString where = QStringLiteral("seed %1 round %2: ").arg(seed).arg(round);
            QVERIFY2(printed.endsWith(u'\n'), qPrintable(where + QStringLiteral("a line cut in the middle")));
            int totals = 0;
            // Exactly one line starting with "ИТОГ" is expected for each closed receipt.
            for (const QString &line : printed.split(u'\n'))
                totals += line.startsWith(QStringLiteral("ИТОГ")) ? 1 : 0;
            QVERIFY2(totals == closed,
                     qPrintable(where + QStringLiteral("%1 totals for %2 receipts").arg(totals).arg(closed)));
            // Goes one past the closed receipts: receipt closed + 1 must have no КПК line, whether
            // or not it is open.
            for (int r = 1; r <= closed + 1; ++r) {
                // The number is padded to eight digits, so r = 3 gives "КПК 00000003".
                const QString kpk = QStringLiteral("КПК %1").arg(r, 8, 10, QLatin1Char('0'));
                const int expected = r <= closed ? 1 : 0;
                QVERIFY2(
                    printed.count(kpk) == expected,
                    qPrintable(where + kpk + QStringLiteral(" printed %1 times").arg(printed.count(kpk))));
                for (int k = 1; k <= 3; ++k) {
                    const QString name = QStringLiteral("Чек %1 товар %2").arg(r).arg(k);
                    // With closed = 2 and positions = 1, "Чек 3 товар 1" must appear once and "Чек
                    // 3 товар 2" and "Чек 3 товар 3" not at all.
                    const int wanted = r <= closed || k <= positions ? 1 : 0;
                    QVERIFY2(printed.count(name) == wanted,
                             qPrintable(where + name +
                                        QStringLiteral(" printed %1 times, accepted %2 times")
                                            .arg(printed.count(name))
                                            .arg(wanted)));
                }
            }
            QCOMPARE(d->driver().deinitDevice(), 0);
        }
        qInfo("%d of 30 kills left a receipt open", killedInAReceipt);
    }
};

QTEST_GUILESS_MAIN(TestSimulatorKill)
#include "tst_simulatorkill.moc"
