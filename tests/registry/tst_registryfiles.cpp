// What stands at the registry file's place (odd files, links), comments of hand-edited files, values with
// NUL characters and the files' permissions.
#include "Registry.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Key paths here omit the HKEY_CURRENT_USER root, as in every other call to Registry in these
// tests; the file itself names the section with the root in front.
const QString kSettingsKey = QStringLiteral("Software\\QRM\\FP Tarvik Driver\\Settings");

QString userFile()
{
    // Every file-level check goes through the path Registry itself reports, so the tests follow
    // wherever it keeps the current user's file.
    return Registry::filePath(Registry::CurrentUser);
}

// A folder beside the registry's own for the files links point at.
QString elsewhere(const QString &name)
{
    // Built under XDG_CONFIG_HOME, which initTestCase requires to be set; init empties this folder
    // before each test, and mkpath makes it on first use.
    const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/elsewhere");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Keeps the setuid, setgid and sticky bits too (07777), so modes compare exactly against values
// such as 0600. Gives -1 when stat fails, which matches no expected mode. stat follows links, so a
// link reports its target's mode.
int permissions(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Gives only the type bits (S_IFMT). With followLink false, lstat reports a link as S_IFLNK rather
// than what it points at. A missing path gives 0, which the "link to nothing" row expects for its
// target.
mode_t kindOf(const QString &path, bool followLink)
{
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    const int rc = followLink ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st);
    return rc == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A private node of the null device, so that nothing outside the test's folder is at stake.
bool makeDevice(const QString &path)
{
    // mknod of a character device usually needs privilege, so a false result lets callers skip
    // rather than fail.
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

bool makeFifo(const QString &path)
{
    // Opening a fifo for reading blocks until a writer appears, which is why notARegularFile runs
    // the program in a separate process.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeLink(const QString &target, const QString &link)
{
    // The target need not exist; the dangling-link row relies on this.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

} // namespace

// Each test starts from emptied registry and "elsewhere" folders (init), so rows cannot see each
// other's fifos, links or devices.
class tst_RegistryFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The checks below expect error text in Russian ("не обычный файл", not a regular file),
        // so the default locale is set before any test runs.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Every path in these tests is built from this variable; if it is empty, the run stops
        // here.
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    }

    void init()
    {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tarvik")).removeRecursively();
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/elsewhere")).removeRecursively();
        // Only the file's parent is recreated, so each test decides for itself what stands at the
        // file's place.
        QVERIFY(QDir().mkpath(QFileInfo(userFile()).absolutePath()));
    }

    // Whatever stands at the file's place, a program starts at once, reports the file, writes nothing
    // and leaves the thing as it was. Run in a process of its own: a program that hangs fails the test.
    void notARegularFile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("kind"); // of what the file's place (or the link) leads to
        QTest::newRow("fifo") << QStringLiteral("fifo") << false << int(S_IFIFO);
        QTest::newRow("link to a fifo") << QStringLiteral("fifo") << true << int(S_IFIFO);
        QTest::newRow("link to a device") << QStringLiteral("device") << true << int(S_IFCHR);
        QTest::newRow("folder") << QStringLiteral("folder") << false << int(S_IFDIR);
        QTest::newRow("link to a folder") << QStringLiteral("folder") << true << int(S_IFDIR);
        // "nothing" matches none of the setup branches, so the link's target is never made and
        // kindOf reports 0 for it.
        QTest::newRow("link to nothing") << QStringLiteral("nothing") << true << 0;
    }

    void notARegularFile()
    {
        QFETCH(QString, setup);
        QFETCH(bool, link);
        QFETCH(int, kind);
        const QString path = userFile();
        // With a link, the odd object is made in the "elsewhere" folder and the registry path
        // becomes a link to it. Without one, it is made at the registry path itself.
        const QString target = link ? elsewhere(QStringLiteral("target")) : path;
        if (setup == QLatin1String("fifo")) {
            QVERIFY(makeFifo(target));
        } else if (setup == QLatin1String("device")) {
            // Without the right to make device nodes, the row is skipped rather than failed.
            if (!makeDevice(target)) {
                QSKIP("device nodes cannot be made here");
            }
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(target));
        }
        if (link) {
            QVERIFY(makeLink(target, path));
        }

        QProcess helper;
        // REGISTRY_HELPER is a path given at build time. The program's output is read below, so
        // its report must go to standard output.
        helper.start(QStringLiteral(REGISTRY_HELPER), {QStringLiteral("save")});
        // Waits 30 s. On timeout the process is killed and reaped for up to 5 s before the test
        // fails, so no stray process keeps the fifo open.
        if (!helper.waitForFinished(30000)) {
            helper.kill();
            helper.waitForFinished(5000);
            QFAIL("the program hangs on the registry file");
        }
        // trimmed() drops a trailing newline. The report must begin with "invalid: ", name the
        // path and give the reason.
        const QString output = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
        QVERIFY2(output.startsWith(QStringLiteral("invalid: ")), qPrintable(output));
        QVERIFY2(output.contains(path), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("не обычный файл")), qPrintable(output));

        // lstat on the path: a link must still be a link and not replaced by a regular file;
        // otherwise the object keeps the kind it was made with.
        QCOMPARE(int(kindOf(path, false)), link ? int(S_IFLNK) : kind);
        // For "link to nothing" this is still 0, so nothing was created through the dangling link.
        QCOMPARE(int(kindOf(target, false)), kind);
        if (link) {
            QCOMPARE(QFile::symLinkTarget(path), target);
        }
    }

    // The file was a regular one when read; by the save a link to a device stands there.
    void replacedBeforeSaving()
    {
        const QString path = userFile();
        writeFile(path, kRegistryHeader + "[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:00000001\n");
        // The file is regular at load time, so isValid holds. The setValue leaves an unsaved
        // change, so sync must write.
        Registry reg(Registry::CurrentUser);
        QVERIFY(reg.isValid());
        QVERIFY(reg.setValue(QStringLiteral("Software"), QStringLiteral("b"), RegistryValue::dwordValue(2)));
        const QString device = elsewhere(QStringLiteral("null"));
        if (!makeDevice(device)) {
            QSKIP("device nodes cannot be made here");
        }
        // The swap happens after loading, so the kind of the file's place has to be checked again
        // at save time, not only when reading.
        QVERIFY(QFile::remove(path));
        QVERIFY(makeLink(device, path));
        QVERIFY(!reg.sync());
        QVERIFY2(reg.errorString().contains(path), qPrintable(reg.errorString()));
        QVERIFY2(reg.errorString().contains(QStringLiteral("не обычный файл")),
                 qPrintable(reg.errorString()));
        // The failed save left both the link and the device untouched.
        QCOMPARE(int(kindOf(path, false)), int(S_IFLNK));
        QCOMPARE(int(kindOf(device, false)), int(S_IFCHR));
    }

    // A link to a regular file is read and written through: the target changes, the link stays.
    void linkToRegularFile()
    {
        const QString path = userFile();
        const QString target = elsewhere(QStringLiteral("settings.reg"));
        writeFile(target, kRegistryHeader + "[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:00000001\n");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        QVERIFY(makeLink(target, path));
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
            QCOMPARE(reg.value(QStringLiteral("Software"), QStringLiteral("a")),
                     std::optional(RegistryValue::dwordValue(1)));
            QVERIFY(
                reg.setValue(QStringLiteral("Software"), QStringLiteral("b"), RegistryValue::dwordValue(2)));
            QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        }
        // The save wrote through the link: the path is still a link to the same target rather than
        // a new regular file.
        QCOMPARE(int(kindOf(path, false)), int(S_IFLNK));
        QCOMPARE(QFile::symLinkTarget(path), target);
        QVERIFY(readAll(target).contains("\n\"b\"=dword:00000002\n"));
        QCOMPARE(permissions(target), 0600);
        // A fresh instance reads from disk, so the value really reached the target.
        Registry again(Registry::CurrentUser);
        QCOMPARE(again.value(QStringLiteral("Software"), QStringLiteral("b")),
                 std::optional(RegistryValue::dwordValue(2)));
    }

    // Comment lines stay with the section they stand in (or before), or at the top of the file.
    void commentsSurviveSaving()
    {
        const QString path = userFile();
        writeFile(path, kRegistryHeader + "; Exported by hand, keep this line\n"
                                          "; second line of the top\n"
                                          "\n"
                                          "; about the settings\n"
                                          "[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver\\Settings]\n"
                                          "; the log switch\n"
                                          "\"EnableLog\"=dword:00000001\n"
                                          "\"LogFileSize\"=dword:00000010\n"
                                          "; trailing note of Settings\n"
                                          "\n"
                                          "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                          "\"x\"=\"y\"\n"
                                          ";no blank after the semicolon\n"
                                          "\n"
                                          "[HKEY_CURRENT_USER\\Software\\Removed]\n"
                                          "; goes with its key\n"
                                          "\"r\"=dword:00000001\n");
        // As expected here, sections come out in name order, with each ancestor as its own empty
        // section. Values are in name order too, so "Added" lands before the log switch comment,
        // which stays with EnableLog. Removed's section goes together with its comment.
        // LogFileSize 16 becomes 32, written as 00000020.
        const QByteArray expected = kRegistryHeader +
                                    "; Exported by hand, keep this line\n"
                                    "; second line of the top\n"
                                    "\n"
                                    "[HKEY_CURRENT_USER\\Software]\n"
                                    "\n"
                                    "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                    "\"x\"=\"y\"\n"
                                    ";no blank after the semicolon\n"
                                    "\n"
                                    "[HKEY_CURRENT_USER\\Software\\QRM]\n"
                                    "\n"
                                    "[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver]\n"
                                    "\n"
                                    "; about the settings\n"
                                    "[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver\\Settings]\n"
                                    "\"Added\"=\"new\"\n"
                                    "; the log switch\n"
                                    "\"EnableLog\"=dword:00000001\n"
                                    "\"LogFileSize\"=dword:00000020\n"
                                    "; trailing note of Settings\n"
                                    "\n";
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
            // Changes 0x10 to 0x20.
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("LogFileSize"), RegistryValue::dwordValue(32)));
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("Added"),
                                 RegistryValue::string(QStringLiteral("new"))));
            // Removing the key also drops the comment that stood inside its section.
            QVERIFY(reg.removeKey(QStringLiteral("Software\\Removed")));
            QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        }
        // The comparison is byte for byte: header, blank lines and comment placement all count.
        QCOMPARE(readAll(path), expected);
        // Saved again, nothing doubles.
        {
            // Loading and saving the already saved file must give the same bytes, so comments are
            // neither duplicated nor moved on a second round.
            Registry reg(Registry::CurrentUser);
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("LogFileSize"), RegistryValue::dwordValue(32)));
            QVERIFY(reg.sync());
        }
        QCOMPARE(readAll(path), expected);
    }

    // A value with NUL characters is saved whole and read back whole, and the save reports success.
    void valuesWithNul_data()
    {
        QTest::addColumn<RegistryValue>("value");
        // The NUL sits inside the string, so neither half may be lost.
        const QString inner = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
        QTest::newRow("string") << RegistryValue::string(inner);
        QTest::newRow("expandable") << RegistryValue::expandString(QStringLiteral("%TEMP%") + inner);
        // Unlike the terminator dropped in nulInFile, a NUL that is part of the value must survive
        // the save.
        QTest::newRow("trailing NUL") << RegistryValue::string(QStringLiteral("text") + QChar(0));
        // A value of a single NUL must not come back as an empty string.
        QTest::newRow("only NUL") << RegistryValue::string(QString(QChar(0)));
    }

    void valuesWithNul()
    {
        QFETCH(RegistryValue, value);
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("Value"), value));
            QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        }
        // A second instance reads what sync wrote, so the comparison covers the file format and
        // not only memory.
        Registry again(Registry::CurrentUser);
        QVERIFY2(again.isValid(), qPrintable(again.errorString()));
        QCOMPARE(again.value(kSettingsKey, QStringLiteral("Value")), std::optional(value));
    }

    void nulInFile()
    {
        // The terminating NUL of the registry's own strings is dropped, an inner one kept.
        writeFile(userFile(), kRegistryHeader + "[HKEY_CURRENT_USER\\Software]\n"
                                                "\"a\"=hex(1):41,00,00,00,42,00,00,00\n"
                                                "\"b\"=hex(2):41,00,00,00\n"
                                                "\"c\"=hex(2):41,00\n");
        Registry reg(Registry::CurrentUser);
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        // "a" has a NUL between A and B followed by a closing one. Only the closing NUL is
        // dropped, giving A, NUL, B.
        QCOMPARE(reg.value(QStringLiteral("Software"), QStringLiteral("a")),
                 std::optional(RegistryValue::string(QStringLiteral("A") + QChar(0) + QStringLiteral("B"))));
        QCOMPARE(reg.value(QStringLiteral("Software"), QStringLiteral("b")),
                 std::optional(RegistryValue::expandString(QStringLiteral("A"))));
        // "c" lacks the closing NUL and reads the same as "b", which has one.
        QCOMPARE(reg.value(QStringLiteral("Software"), QStringLiteral("c")),
                 std::optional(RegistryValue::expandString(QStringLiteral("A"))));
    }

    // A name the file cannot hold (a line break) is refused before anything is written.
    void namesWithLineBreaks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("value name") << kSettingsKey << QStringLiteral("two\nlines");
        // Here the line break is in the key path itself, and as a CR LF pair.
        QTest::newRow("key name") << QStringLiteral("Software\\two\r\nlines") << QStringLiteral("x");
        QTest::newRow("carriage return") << QStringLiteral("Software") << QStringLiteral("a\rb");
    }

    void namesWithLineBreaks()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        const QByteArray before = kRegistryHeader + "[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:00000001\n";
        writeFile(userFile(), before);
        Registry reg(Registry::CurrentUser);
        // Each way of bringing the name in is refused, and none of them leaves a trace that
        // keyExists or value could see.
        QVERIFY(!reg.setValue(key, name, RegistryValue::dwordValue(1)));
        QVERIFY(!reg.createKey(key + QLatin1Char('\\') + name));
        QVERIFY(!reg.keyExists(key + QLatin1Char('\\') + name));
        QVERIFY(!reg.value(key, name).has_value());
        // Nothing valid changed, so sync succeeds and the file stays byte-identical.
        QVERIFY(reg.sync());
        QCOMPARE(readAll(userFile()), before);
    }

    // The files may hold the device password: only their owner reads them.
    void ownerOnly()
    {
        // With umask 022 a plain create would give 0755 folders and a 0644 file, so the modes
        // checked below must be set by Registry itself. The old mask is put back at the end.
        const mode_t oldMask = ::umask(022);
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // Removed so that Registry creates the folders and the file during this save.
        QDir(config + QStringLiteral("/tarvik")).removeRecursively();
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("Password"),
                                 RegistryValue::string(QStringLiteral("482605"))));
            QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        }
        QCOMPARE(permissions(config + QStringLiteral("/tarvik")), 0700);
        QCOMPARE(permissions(config + QStringLiteral("/tarvik/registry")), 0700);
        QCOMPARE(permissions(userFile()), 0600);

        // An existing file keeps its mode, made no looser than the owner's own.
        QList<std::pair<int, int>> modes{{0644, 0600}, {0640, 0600}, {0666, 0600}, {0600, 0600}};
        // For other users the save of a 0400 file would fail, so that pair is added only when
        // running as root.
        if (::geteuid() == 0) {
            modes.append({0400, 0400}); // only root writes a read-only file
        }
        for (const auto &[mode, kept] : modes) {
            QVERIFY(::chmod(QFile::encodeName(userFile()).constData(), mode_t(mode)) == 0);
            Registry reg(Registry::CurrentUser);
            // Storing the mode itself gives every round a real change to write, and gives the
            // readback a value to check.
            QVERIFY(
                reg.setValue(kSettingsKey, QStringLiteral("Mode"), RegistryValue::dwordValue(quint32(mode))));
            QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
            // On failure, the message shows the starting mode in octal.
            QVERIFY2(permissions(userFile()) == kept, qPrintable(QString::number(mode, 8)));
            // A temporary instance reads back from disk after each round.
            QCOMPARE(Registry(Registry::CurrentUser).value(kSettingsKey, QStringLiteral("Mode")),
                     std::optional(RegistryValue::dwordValue(quint32(mode))));
        }
        ::umask(oldMask);
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_RegistryFiles)
#include "tst_registryfiles.moc"
