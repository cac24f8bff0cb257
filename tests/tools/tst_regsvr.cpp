// tarvik-regsvr and the registration functions: which ProgIDs they accept, and that unregistering removes
// the ProgID's own registration and nothing of anybody else's.
#include "DriverRegistration.h"
#include "Registry.h"
#include "TestFiles.h"
#include "tarvik_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Class identifier of the other vendor's class in kOthers; checkOthersKept looks its keys up, and
// some rows below point ProgIDs at it.
const QString kOtherClass = u"{11111111-2222-3333-4444-555555555555}"_s;

// Another vendor's registration, a file type and an interface, as a shared classes root holds them.
const QByteArray kOthers =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CLASSES_ROOT\\.txt]\n@=\"txtfile\"\n\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}]\n"
    "@=\"Other vendor's driver\"\n\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\n"
    "@=\"/opt/other/libother.so\"\n\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\ProgID]\n"
    "@=\"Other.Vendor.1\"\n\n"
    "[HKEY_CLASSES_ROOT\\Interface\\{22222222-2222-3333-4444-555555555555}]\n"
    "@=\"IOther\"\n\n"
    "[HKEY_CLASSES_ROOT\\Other.Vendor.1\\CLSID]\n"
    "@=\"{11111111-2222-3333-4444-555555555555}\"\n\n";

// Path of the classes-root file, written before each test and read back to show the tool left it
// unchanged.
QString classesFile()
{
    return Registry::filePath(Registry::ClassesRoot);
}

// Runs the tool with args and waits up to 30 s; on a timeout it kills it, waits up to 5 s more and
// returns -1. Standard output then standard error go into output, so a message on either stream is
// found. A crash also gives -1, otherwise the exit code: the tests expect 0 for success, 1 for a
// failed operation and 2 for a refused command line.
int regsvr(const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(REGSVR), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Reads back every registration kOthers holds. A failing QCOMPARE here returns only from this
// helper, so callers test QTest::currentTestFailed before going on.
void checkOthersKept()
{
    Registry hkcr(Registry::ClassesRoot);
    QVERIFY2(hkcr.isValid(), qPrintable(hkcr.errorString()));
    QCOMPARE(hkcr.value(u"Other.Vendor.1\\CLSID"_s, QString()),
             std::optional(RegistryValue::string(kOtherClass)));
    QCOMPARE(hkcr.value(u"CLSID\\"_s + kOtherClass + u"\\InprocServer32"_s, QString()),
             std::optional(RegistryValue::string(u"/opt/other/libother.so"_s)));
    QCOMPARE(hkcr.value(u"CLSID\\"_s + kOtherClass + u"\\ProgID"_s, QString()),
             std::optional(RegistryValue::string(u"Other.Vendor.1"_s)));
    QCOMPARE(hkcr.value(u".txt"_s, QString()), std::optional(RegistryValue::string(u"txtfile"_s)));
    QVERIFY(hkcr.keyExists(u"Interface\\{22222222-2222-3333-4444-555555555555}"_s));
}

} // namespace

class tst_Regsvr : public QObject
{
    Q_OBJECT

    const QString progId = QString::fromLatin1(TARVIK_PROGID);
    // Class identifier the default registration uses; its CLSID key must appear on register and
    // vanish on unregister.
    const QString clsid = QString::fromLatin1(TARVIK_CLSID);

private slots:
    // The in-process DriverRegistration calls below run under this default locale, and their
    // messages are expected in Russian.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Runs before every row, so each starts from the other vendor's registrations alone and
    // nothing an earlier row registered is left.
    void init() { writeFile(classesFile(), kOthers); }

    // A ProgID that is not one is refused by every command before anything is read or written.
    void invalidProgIds_data()
    {
        QTest::addColumn<QString>("progId");
        QTest::newRow("CLSID") << u"CLSID"_s;
        QTest::newRow("clsid") << u"clsid"_s;
        QTest::newRow("Interface") << u"Interface"_s;
        QTest::newRow("TypeLib") << u"TypeLib"_s;
        QTest::newRow("AppID") << u"AppID"_s;
        // Empty and blank names are refused like reserved root keys, paths, wildcards and line
        // breaks.
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u"  "_s;
        QTest::newRow("backslash") << u"QRM\\Tarvik"_s;
        QTest::newRow("key of a class") << u"CLSID\\{11111111-2222-3333-4444-555555555555}"_s;
        QTest::newRow("slash") << u"QRM/Tarvik"_s;
        QTest::newRow("file type") << u".txt"_s;
        QTest::newRow("every file") << u"*"_s;
        QTest::newRow("line break") << u"QRM.Tarvik\n1"_s;
    }

    void invalidProgIds()
    {
        QFETCH(QString, progId);
        // The register command is given an existing module, so its refusal can only come from the
        // ProgID.
        const QStringList commands[] = {
            {u"unregister"_s, u"--progid"_s, progId},
            {u"register"_s, u"--progid"_s, progId, QStringLiteral(EXAMPLE_MODULE)},
            {u"show"_s, u"--progid"_s, progId}};
        for (const QStringList &args : commands) {
            QString output;
            QCOMPARE(regsvr(args, &output), 2);
            QVERIFY2(output.contains(u"недопустимый ProgID"_s), qPrintable(output));
        }
        // A byte-for-byte comparison with kOthers shows no command wrote anything before refusing.
        QCOMPARE(readAll(classesFile()), kOthers);

        // The functions themselves refuse it as well.
        const auto unregistered = DriverRegistration::unregisterModule(progId);
        QVERIFY(!unregistered.ok);
        QVERIFY2(unregistered.message.contains(u"недопустимый ProgID"_s), qPrintable(unregistered.message));
        const auto registered =
            DriverRegistration::registerModule(progId, QStringLiteral(EXAMPLE_MODULE), false);
        QVERIFY(!registered.ok);
        QVERIFY2(registered.message.contains(u"недопустимый ProgID"_s), qPrintable(registered.message));
        QCOMPARE(readAll(classesFile()), kOthers);
    }

    // The tool speaks Russian, as the windows; command and option names stay.
    void messagesInRussian_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // Status 0 for help, 2 for a command line the tool cannot use, 1 for a command that fails,
        // such as unregistering when nothing is registered.
        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"Использование: tarvik-regsvr register"_s;
        QTest::newRow("nothing") << QStringList() << 2 << u"Использование: tarvik-regsvr"_s;
        QTest::newRow("unknown command") << QStringList{u"frob"_s} << 2 << u"неизвестная команда frob"_s;
        QTest::newRow("unknown option")
            << QStringList{u"show"_s, u"--frob"_s} << 2 << u"неизвестный параметр --frob"_s;
        QTest::newRow("not registered") << QStringList{u"unregister"_s} << 1 << u"не зарегистрирован"_s;
        QTest::newRow("missing module") << QStringList{u"register"_s, u"/nonexistent/lib.so"_s} << 1
                                        << u"Файл модуля драйвера не найден"_s;
    }
    void messagesInRussian()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, said);
        QString output;
        QCOMPARE(regsvr(args, &output), status);
        QVERIFY2(output.contains(said), qPrintable(output));
        // Checks that no English text leaks through: "usage" in any case, "unknown" as written.
        QVERIFY2(!output.contains(u"usage"_s, Qt::CaseInsensitive) && !output.contains(u"unknown"_s),
                 qPrintable(output));
    }

    void unregisterRemovesOnlyItsOwn()
    {
        // With no --progid the tool uses its default ProgID, which the expected message below
        // takes to be TARVIK_PROGID.
        QCOMPARE(regsvr({u"register"_s, QStringLiteral(EXAMPLE_MODULE)}), 0);
        {
            Registry hkcr(Registry::ClassesRoot);
            QVERIFY(hkcr.keyExists(u"CLSID\\"_s + clsid + u"\\InprocServer32"_s));
        }
        QString output;
        QCOMPARE(regsvr({u"unregister"_s}, &output), 0);
        // The whole output must be just this one confirmation line.
        QCOMPARE(output.trimmed(), u"регистрация "_s + progId + u" удалена"_s);
        Registry hkcr(Registry::ClassesRoot);
        QVERIFY(!hkcr.keyExists(progId));
        QVERIFY(!hkcr.keyExists(u"CLSID\\"_s + clsid));
        checkOthersKept();
        // Stops here if checkOthersKept failed, since its QCOMPARE could not end this test itself.
        if (QTest::currentTestFailed())
            return;
        // Nothing is left to remove now, so a second unregister reports status 1.
        QCOMPARE(regsvr({u"unregister"_s}, &output), 1);
        QVERIFY2(output.contains(u"не зарегистрирован"_s), qPrintable(output));
    }

    // The ProgID's key goes; a class registration that is not the ProgID's alone stays.
    void classRegistrationKept_data()
    {
        QTest::addColumn<QString>("progIdUnregistered");
        QTest::addColumn<QByteArray>("registration"); // added to the others' registrations
        QTest::addColumn<QString>("classKept");
        QTest::addColumn<QString>("why");

        // Three parts of a full registration: the class with its module, the class naming its
        // ProgID, and the ProgID pointing at the class. Each row below leaves one out or redirects
        // one, so the class is never the ProgID's alone.
        const QByteArray ours = "[HKEY_CLASSES_ROOT\\CLSID\\{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}\\"
                                "InprocServer32]\n@=\"/opt/tarvik/libtarvik.so\"\n\n";
        const QByteArray ourProgId =
            "[HKEY_CLASSES_ROOT\\CLSID\\{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}\\ProgID]\n"
            "@=\"QRM.Tarvik402TK.1\"\n\n";
        const QByteArray pointsAtOurs = "[HKEY_CLASSES_ROOT\\QRM.Tarvik402TK.1\\CLSID]\n"
                                        "@=\"{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}\"\n\n";
        // A second ProgID, QRM.Tarvik402TK, also points at the class, so removing
        // QRM.Tarvik402TK.1 must keep it.
        QTest::newRow("class shared with another ProgID")
            << u"QRM.Tarvik402TK.1"_s
            << ours + ourProgId + pointsAtOurs +
                   "[HKEY_CLASSES_ROOT\\QRM.Tarvik402TK\\CLSID]\n@=\"{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}"
                   "\"\n\n"
            << u"{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}"_s << u"его использует и QRM.Tarvik402TK"_s;
        // Vendor.Mine.1 points at the other vendor's class, whose ProgID subkey names
        // Other.Vendor.1.
        QTest::newRow("class of another ProgID")
            << u"Vendor.Mine.1"_s
            << QByteArray("[HKEY_CLASSES_ROOT\\Vendor.Mine.1\\CLSID]\n"
                          "@=\"{11111111-2222-3333-4444-555555555555}\"\n\n")
            << kOtherClass << u"он принадлежит Other.Vendor.1"_s;
        // Without the InprocServer32 part the class key exists only through its ProgID subkey.
        QTest::newRow("class without a module")
            << u"QRM.Tarvik402TK.1"_s << ourProgId + pointsAtOurs
            << u"{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}"_s << u"в нём не указан модуль"_s;
        // Without the ProgID subkey the class has a module but does not name the ProgID being
        // removed.
        QTest::newRow("class naming no ProgID")
            << u"QRM.Tarvik402TK.1"_s << ours + pointsAtOurs << u"{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}"_s
            << u"в нём не указан ProgID"_s;
    }

    void classRegistrationKept()
    {
        QFETCH(QString, progIdUnregistered);
        QFETCH(QByteArray, registration);
        QFETCH(QString, classKept);
        QFETCH(QString, why);
        writeFile(classesFile(), kOthers + registration);
        QStringList before;
        {
            Registry hkcr(Registry::ClassesRoot);
            QVERIFY(hkcr.keyExists(progIdUnregistered));
            // Snapshot of the kept class's subkeys, compared afterwards to show none was removed.
            before = hkcr.subKeys(u"CLSID\\"_s + classKept);
        }
        QString output;
        // Keeping the class is no failure: status 0, with the reason given in the output.
        QCOMPARE(regsvr({u"unregister"_s, u"--progid"_s, progIdUnregistered}, &output), 0);
        QVERIFY2(output.contains(why), qPrintable(output));
        Registry hkcr(Registry::ClassesRoot);
        QVERIFY(!hkcr.keyExists(progIdUnregistered));
        QVERIFY(hkcr.keyExists(u"CLSID\\"_s + classKept));
        QCOMPARE(hkcr.subKeys(u"CLSID\\"_s + classKept), before);
        checkOthersKept();
    }

    // A ProgID whose CLSID value is no class identifier leaves every class registration alone.
    void classIdNotAGuid_data()
    {
        QTest::addColumn<QByteArray>("classId");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("backslash") << QByteArray("\\\\");
        QTest::newRow("a key") << QByteArray("..\\\\CLSID");
        QTest::newRow("no braces") << QByteArray("11111111-2222-3333-4444-555555555555");
    }

    void classIdNotAGuid()
    {
        QFETCH(QByteArray, classId);
        // A ProgID whose CLSID default value is classId, written after the other vendor's entries.
        writeFile(classesFile(),
                  kOthers + "[HKEY_CLASSES_ROOT\\Odd.ProgId.1\\CLSID]\n@=\"" + classId + "\"\n");
        QCOMPARE(regsvr({u"unregister"_s, u"--progid"_s, u"Odd.ProgId.1"_s}), 0);
        Registry hkcr(Registry::ClassesRoot);
        QVERIFY(!hkcr.keyExists(u"Odd.ProgId.1"_s));
        checkOthersKept();
        if (QTest::currentTestFailed())
            return;
        // CLSID must still hold exactly the other vendor's class: nothing was added or removed
        // through the odd value.
        QCOMPARE(hkcr.subKeys(u"CLSID"_s), QStringList{kOtherClass});
    }
};

QTEST_GUILESS_MAIN(tst_Regsvr)
#include "tst_regsvr.moc"
