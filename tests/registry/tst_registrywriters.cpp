// Several registry objects and several processes saving into one file.
#include "Registry.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

const QString kWriters = QStringLiteral("Software\\Writers");

std::optional<RegistryValue> dword(quint32 v)
{
    return RegistryValue::dwordValue(v);
}

} // namespace

class tst_RegistryWriters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // processesSaveAtOnce builds its start-signal path from XDG_CONFIG_HOME, so every test
        // stops at once if the variable is unset.
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    }

    // Each test begins with no current-user file, so nothing saved by an earlier test carries
    // over. Removing a file that is not there only returns false.
    void init() { QFile::remove(Registry::filePath(Registry::CurrentUser)); }

    // Each object saves its own sets and removals on top of what the file holds when it saves.
    void objectsKeepEachOthersChanges()
    {
        // The starting file is in .reg text form. A takes new values from both objects, Gone is
        // removed by second, and Kept loses k in first while keeping other.
        writeFile(Registry::filePath(Registry::CurrentUser),
                  "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_CURRENT_USER\\Software\\A]\n\"a\"=dword:00000001\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Gone]\n\"g\"=dword:00000001\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Kept]\n\"k\"=dword:00000001\n\"other\"=dword:00000002\n");
        // Both objects load the same file before either changes anything, so first holds an
        // outdated copy once second has synced.
        Registry first(Registry::CurrentUser);
        Registry second(Registry::CurrentUser);
        QVERIFY(first.isValid() && second.isValid());

        QVERIFY(second.setValue(QStringLiteral("Software\\B"), QStringLiteral("b"),
                                RegistryValue::dwordValue(2)));
        QVERIFY(second.removeKey(QStringLiteral("Software\\Gone")));
        QVERIFY(second.setValue(QStringLiteral("Software\\A"), QStringLiteral("from second"),
                                RegistryValue::dwordValue(3)));
        // second saves first. The file now has B\b = 2 and A\"from second" = 3, and it no longer
        // has Gone.
        QVERIFY2(second.sync(), qPrintable(second.errorString()));

        // `first` read the file before: it neither brings back the removed key nor drops the new values.
        QVERIFY(
            first.setValue(QStringLiteral("Software\\A"), QStringLiteral("a"), RegistryValue::dwordValue(5)));
        // first changes A\a and removes Kept\k only in memory. Its copy still has Gone and lacks
        // B.
        QVERIFY(first.removeValue(QStringLiteral("Software\\Kept"), QStringLiteral("k")));
        // first's two changes are laid over the file as it is at save time, not over first's old
        // copy. That is why the checks below find second's B value and the removal of Gone.
        QVERIFY2(first.sync(), qPrintable(first.errorString()));
        // After saving it sees the other object's changes as well.
        QCOMPARE(first.value(QStringLiteral("Software\\B"), QStringLiteral("b")), dword(2));
        QVERIFY(!first.keyExists(QStringLiteral("Software\\Gone")));

        // A new object reads only what is on disk, so these checks see the merged file and not
        // first's memory.
        Registry check(Registry::CurrentUser);
        QCOMPARE(check.value(QStringLiteral("Software\\A"), QStringLiteral("a")), dword(5));
        QCOMPARE(check.value(QStringLiteral("Software\\A"), QStringLiteral("from second")), dword(3));
        QCOMPARE(check.value(QStringLiteral("Software\\B"), QStringLiteral("b")), dword(2));
        QVERIFY(!check.keyExists(QStringLiteral("Software\\Gone")));
        // Only k was removed from Kept, so exactly one name is left.
        QCOMPARE(check.valueNames(QStringLiteral("Software\\Kept")), QStringList{QStringLiteral("other")});

        // A change saved once is not saved again over a later change of someone else.
        QVERIFY(
            check.setValue(QStringLiteral("Software\\A"), QStringLiteral("a"), RegistryValue::dwordValue(9)));
        // check saves a = 9 after first's a = 5 is already on disk.
        QVERIFY(check.sync());
        // first has nothing new to save. If it wrote its earlier a = 5 again, the next check would
        // read 5 instead of 9.
        QVERIFY(first.sync());
        QCOMPARE(Registry(Registry::CurrentUser).value(QStringLiteral("Software\\A"), QStringLiteral("a")),
                 dword(9));
    }

    // Another program saved in the same tick of the file system's clock, leaving a file of the same size:
    // what it saved stays.
    void saveInTheSameClockTick()
    {
        const QString path = Registry::filePath(Registry::CurrentUser);
        const QByteArray head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
                                "[HKEY_CURRENT_USER\\Software\\A]\n";
        // Both values start at 0 in the file that reg loads.
        writeFile(path, head + "\"mine\"=dword:00000000\n\"theirs\"=dword:00000000\n");
        Registry reg(Registry::CurrentUser);
        QVERIFY(reg.setValue(QStringLiteral("Software\\A"), QStringLiteral("mine"),
                             RegistryValue::dwordValue(1)));
        QVERIFY(reg.sync());
        // This is the exact text after reg's first save: mine is 1, theirs is unchanged, and a
        // blank line ends the last key.
        const QByteArray ours = head + "\"mine\"=dword:00000001\n\"theirs\"=dword:00000000\n\n";
        QCOMPARE(readAll(path), ours);

        // The saved file's times are recorded here so the other program's file can be given the
        // same ones.
        struct stat saved;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &saved), 0);
        // The other version differs only in theirs = 2, and it has the same size as ours, as
        // checked next.
        const QByteArray theirs = head + "\"mine\"=dword:00000001\n\"theirs\"=dword:00000002\n\n";
        QCOMPARE(theirs.size(), ours.size());
        const QString temporary = path + QStringLiteral(".other");
        writeFile(temporary, theirs);
        // utimensat gives the temporary file the access and modification times of the file reg
        // saved. rename then puts it in the file's place, so size and modification time both match
        // what reg last wrote.
        const struct timespec times[2] = {saved.st_atim, saved.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(temporary).constData(), times, 0), 0);
        QCOMPARE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);

        // reg's next save changes only mine. Its own copy still has theirs = 0.
        QVERIFY(reg.setValue(QStringLiteral("Software\\A"), QStringLiteral("mine"),
                             RegistryValue::dwordValue(3)));
        QVERIFY(reg.sync());
        Registry check(Registry::CurrentUser);
        // theirs = 2 shows the save was laid over the other program's file and not over reg's own
        // last text.
        QCOMPARE(check.value(QStringLiteral("Software\\A"), QStringLiteral("theirs")), dword(2));
        QCOMPARE(check.value(QStringLiteral("Software\\A"), QStringLiteral("mine")), dword(3));
    }

    // Processes save at once; no save is lost and every one reports success.
    void processesSaveAtOnce()
    {
        constexpr int writers = 4;
        constexpr int saves = 60;
        // The go file is the start signal. It is created only after every writer has printed its
        // ready line, so all of them begin saving together.
        const QString go = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/go");
        // Removing a go file left from an earlier run keeps the writers from starting before they
        // are all ready.
        QFile::remove(go);
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int id = 0; id < writers; ++id) {
            auto p = std::make_unique<QProcess>();
            // Merged channels send the ready line and any error text through one stream, and that
            // stream is shown if a writer fails.
            p->setProcessChannelMode(QProcess::MergedChannels);
            // Each helper gets the word write, its id, the number of saves and the path of the go
            // file.
            p->start(QStringLiteral(REGISTRY_HELPER),
                     {QStringLiteral("write"), QString::number(id), QString::number(saves), go});
            processes.push_back(std::move(p));
        }
        for (auto &p : processes) { // each writer is past its start-up
            QDeadlineTimer ready(30000);
            // The loop waits up to 30 s for a whole line and stops early if the process has
            // exited. qMax keeps each wait at 1 ms or more, never 0 and never the -1 that QProcess
            // reads as no limit.
            while (!p->canReadLine() && !ready.hasExpired() && p->state() != QProcess::NotRunning) {
                p->waitForReadyRead(int(qMax<qint64>(1, ready.remainingTime())));
            }
            // A writer that exited or timed out gives something other than ready and fails here.
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        // Writing the empty go file releases all four writers at once.
        writeFile(go, QByteArray());
        // One three-minute deadline is shared by all writers, not one per process.
        QDeadlineTimer deadline(180000);
        for (int id = 0; id < writers; ++id) {
            QProcess &p = *processes[size_t(id)];
            const bool finished = p.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())));
            // On timeout every writer is killed and reaped before the failure, so no helper goes
            // on writing into later tests.
            if (!finished) {
                for (auto &q : processes) {
                    q->kill();
                    q->waitForFinished(5000);
                }
                QFAIL("the writers did not finish in three minutes");
            }
            // The output is read before the checks so a failing exit code can be reported with
            // what the writer printed.
            const QString output = QString::fromUtf8(p.readAll());
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QVERIFY2(
                p.exitCode() == 0,
                qPrintable(QStringLiteral("writer %1 (exit %2):\n%3").arg(id).arg(p.exitCode()).arg(output)));
        }

        Registry reg(Registry::CurrentUser);
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        QStringList scratch = reg.valueNames(kWriters + QStringLiteral("\\Scratch"));
        // The names are sorted before comparing because the test does not depend on the order
        // valueNames returns.
        scratch.sort();
        QStringList expected;
        for (int id = 0; id < writers; ++id) {
            // With 60 saves, each writer's Count must end at 59.
            QCOMPARE(reg.value(kWriters + QStringLiteral("\\W%1").arg(id), QStringLiteral("Count")),
                     dword(quint32(saves - 1)));
            // The arg call pads the number to four digits, so writer 2 is expected as t2_0059.
            // Scratch must hold exactly one such name per writer.
            expected << QStringLiteral("t%1_%2").arg(id).arg(saves - 1, 4, 10, QLatin1Char('0'));
        }
        QCOMPARE(scratch, expected);
        // The lock is gone with its last holder.
        const QStringList files =
            QDir(QFileInfo(Registry::filePath(Registry::CurrentUser)).absolutePath()).entryList(QDir::Files);
        // entryList counts files only, so the check is that the .reg file is the only file left in
        // its directory.
        QCOMPARE(files, QStringList{QStringLiteral("HKEY_CURRENT_USER.reg")});
    }
};

QTEST_GUILESS_MAIN(tst_RegistryWriters)
#include "tst_registrywriters.moc"
