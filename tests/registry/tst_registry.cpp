/*
 * Tests Registry, which keeps the keys and values of one root in a text file in the registry
 * editor's export format, under XDG_CONFIG_HOME. Each test deletes both root files first. It then
 * writes a file or makes changes through a Registry object, and checks values, key lists, error
 * text or the exact bytes that sync writes. Changes stay in the object until sync; a second
 * Registry object on the same root then reads back what was saved. A file that does not parse
 * leaves the object invalid: it refuses the changes tried and leaves the file as it was. A failed
 * write also keeps the previous file.
 */
#include "Registry.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Key path relative to the root, without the HKEY_ prefix, used by most tests. It holds spaces, so
// paths with spaces are tested throughout.
const QString kSettingsKey = QStringLiteral("Software\\QRM\\FP Tarvik Driver\\Settings");

} // namespace

// Each private slot is one QTest case. The cases share nothing but the two root files, and init
// deletes those before every case.
class tst_Registry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected error fragments in corruptFile_data and elsewhere are Russian, and the
        // default locale is set to Russian before any case runs.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Registry::filePath is built under XDG_CONFIG_HOME (see filePaths), so without it the
        // tests would write to the user's real configuration folder.
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    }

    // Runs before every case, so each case starts with no file for either root.
    void init()
    {
        QFile::remove(Registry::filePath(Registry::CurrentUser));
        QFile::remove(Registry::filePath(Registry::ClassesRoot));
    }

    void filePaths()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QCOMPARE(Registry::filePath(Registry::CurrentUser),
                 config + QStringLiteral("/tarvik/registry/HKEY_CURRENT_USER.reg"));
        QCOMPARE(Registry::filePath(Registry::ClassesRoot),
                 config + QStringLiteral("/tarvik/registry/HKEY_CLASSES_ROOT.reg"));
        QCOMPARE(Registry::rootName(Registry::ClassesRoot), QStringLiteral("HKEY_CLASSES_ROOT"));
        QCOMPARE(Registry::rootName(Registry::CurrentUser), QStringLiteral("HKEY_CURRENT_USER"));
    }

    void missingFileIsEmpty()
    {
        // Removes the whole registry folder, not just the file, so that the first write below also
        // has to create the folder.
        QDir(QFileInfo(Registry::filePath(Registry::CurrentUser)).absolutePath()).removeRecursively();
        Registry reg(Registry::CurrentUser);
        QVERIFY(reg.isValid());
        QVERIFY(!reg.keyExists(kSettingsKey));
        QVERIFY(!reg.value(kSettingsKey, QStringLiteral("EnableLog")).has_value());
        // An empty path names the root itself, which has no subkeys here.
        QVERIFY(reg.subKeys(QString()).isEmpty());
        // Syncing an object with no changes succeeds without creating a file.
        QVERIFY(reg.sync()); // nothing to write: no file appears
        QVERIFY(!QFileInfo::exists(Registry::filePath(Registry::CurrentUser)));

        // The folder is created on the first write.
        QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("EnableLog"), RegistryValue::dwordValue(1)));
        QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        QVERIFY(QFileInfo::exists(Registry::filePath(Registry::CurrentUser)));
    }

    void roundTrip_data()
    {
        QTest::addColumn<RegistryValue>("value");
        // An empty expected line skips the byte check. The round trip through a fresh Registry
        // object is still checked for that row.
        QTest::addColumn<QByteArray>("line"); // how the value appears in the file (empty: not checked)

        // Dwords are written as eight lowercase hex digits with leading zeros: 10 becomes
        // 0000000a.
        QTest::newRow("dword") << RegistryValue::dwordValue(10) << QByteArray("\"Value\"=dword:0000000a");
        QTest::newRow("dword zero") << RegistryValue::dwordValue(0) << QByteArray("\"Value\"=dword:00000000");
        QTest::newRow("dword max") << RegistryValue::dwordValue(0xffffffffu)
                                   << QByteArray("\"Value\"=dword:ffffffff");
        QTest::newRow("string") << RegistryValue::string(QStringLiteral("20000000"))
                                << QByteArray("\"Value\"=\"20000000\"");
        QTest::newRow("empty string") << RegistryValue::string(QString()) << QByteArray("\"Value\"=\"\"");
        // In the file, each backslash and each double quote inside a string gets a backslash in
        // front of it.
        QTest::newRow("escapes") << RegistryValue::string(QStringLiteral("C:\\logs\\\"hl\".log"))
                                 << QByteArray("\"Value\"=\"C:\\\\logs\\\\\\\"hl\\\".log\"");
        QTest::newRow("cyrillic") << RegistryValue::string(QStringLiteral("/home/иван/лог.log"))
                                  << QByteArray();
        QTest::newRow("line break") << RegistryValue::string(QStringLiteral("two\nlines")) << QByteArray();
        // Expandable strings are written as hex(2) bytes, two per character, ending with a 00,00
        // terminator as in the empty row. The first line holds 20 bytes: 15 characters for
        // "Value"=hex(2): plus 60 for the bytes, then a backslash, which makes 76. The rest
        // continues on a line indented by two spaces.
        QTest::newRow("expandable")
            << RegistryValue::expandString(QStringLiteral("%TEMP%\\hl.log"))
            << QByteArray("\"Value\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,68,00,6c,00,2e,00,\\\n"
                          "  6c,00,6f,00,67,00,00,00");
        QTest::newRow("empty expandable")
            << RegistryValue::expandString(QString()) << QByteArray("\"Value\"=hex(2):00,00");
        // Long enough, with two-byte characters, to wrap over several lines. This row exercises
        // the 80-character limit checked in roundTrip.
        QTest::newRow("long expandable") << RegistryValue::expandString(QStringLiteral(
                                                "%USERPROFILE%\\Documents\\Очень длинная папка\\логи "
                                                "драйвера\\high level.log"))
                                         << QByteArray();
    }

    void roundTrip()
    {
        QFETCH(RegistryValue, value);
        QFETCH(QByteArray, line);
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("Value"), value));
            // The value is read back from memory before sync, and again from the file through a
            // new object below.
            QCOMPARE(reg.value(kSettingsKey, QStringLiteral("Value")), std::optional<RegistryValue>(value));
            QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        }
        const QByteArray text = readAll(Registry::filePath(Registry::CurrentUser));
        // Each file starts with the version 5.00 header and a blank line. It is written with LF
        // line ends only, as the check for \r requires.
        QVERIFY(text.startsWith("Windows Registry Editor Version 5.00\n\n"));
        QVERIFY(text.contains("\n[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver\\Settings]\n"));
        QVERIFY(!text.contains('\r'));
        if (!line.isEmpty()) {
            QVERIFY2(text.contains("\n" + line + "\n"), text.constData());
        }
        for (const QByteArray &l : text.split('\n')) {
            // No line of the written file, including wrapped hex lines, may exceed 80 characters.
            QVERIFY2(l.size() <= 80, l.constData());
        }

        Registry again(Registry::CurrentUser);
        QVERIFY(again.isValid());
        QCOMPARE(again.value(kSettingsKey, QStringLiteral("Value")), std::optional<RegistryValue>(value));
        // The round trip must not add names, such as an empty default value.
        QCOMPARE(again.valueNames(kSettingsKey), QStringList{QStringLiteral("Value")});
    }

    void exactFile()
    {
        {
            // Expects sections sorted by key (CLSID before QRM...). Each parent gets an empty
            // section of its own. The default value @ comes before named values, and every section
            // is followed by a blank line.
            Registry reg(Registry::ClassesRoot);
            const QString clsid = QStringLiteral("CLSID\\{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}");
            QVERIFY(reg.setValue(
                QStringLiteral("QRM.Tarvik402TK.1\\CLSID"), QString(),
                RegistryValue::string(QStringLiteral("{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}"))));
            QVERIFY(reg.setValue(clsid + QStringLiteral("\\InprocServer32"), QString(),
                                 RegistryValue::string(QStringLiteral("/opt/tarvik/libtarvik.so"))));
            QVERIFY(reg.setValue(clsid + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
                                 RegistryValue::string(QStringLiteral("Apartment"))));
            QVERIFY(reg.sync());
        }
        QCOMPARE(
            readAll(Registry::filePath(Registry::ClassesRoot)),
            QByteArray("Windows Registry Editor Version 5.00\n"
                       "\n"
                       "[HKEY_CLASSES_ROOT\\CLSID]\n"
                       "\n"
                       "[HKEY_CLASSES_ROOT\\CLSID\\{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}]\n"
                       "\n"
                       "[HKEY_CLASSES_ROOT\\CLSID\\{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}\\InprocServer32]\n"
                       "@=\"/opt/tarvik/libtarvik.so\"\n"
                       "\"ThreadingModel\"=\"Apartment\"\n"
                       "\n"
                       "[HKEY_CLASSES_ROOT\\QRM.Tarvik402TK.1]\n"
                       "\n"
                       "[HKEY_CLASSES_ROOT\\QRM.Tarvik402TK.1\\CLSID]\n"
                       "@=\"{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}\"\n"
                       "\n"));
    }

    // Exercises the reader's tolerance: CRLF, ; comment lines, spaces around =, a dword without
    // leading zeros (1312D00 is 20000000), hex(1) as a string, a second section that spells the
    // same key in lower case and merges into it, and "Gone"=- removing a value set just above.
    void handWrittenFile()
    {
        // As the registry editor exports it (CRLF, wrapped hex) with a few hand edits.
        writeFile(Registry::filePath(Registry::CurrentUser),
                  "Windows Registry Editor Version 5.00\r\n"
                  "\r\n"
                  "; the driver's settings\r\n"
                  "[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver\\Settings]\r\n"
                  "\"EnableLog\"=dword:00000001\r\n"
                  "\"HL_LogFileName\"=\"C:\\\\Program Files\\\\QRM\\\\hl \\\"main\\\".log\"\r\n"
                  "\"LL_LogFileName\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,6c,00,6c,00,\\\r\n"
                  "  2e,00,6c,00,6f,00,67,00,00,00\r\n"
                  "\"LogFileSize\" = dword:1312D00\r\n"
                  "@=\"default text\"\r\n"
                  "\r\n"
                  "[HKEY_CURRENT_USER\\Software\\QRM\\Empty Key]\r\n"
                  "\r\n"
                  "[hkey_current_user\\SOFTWARE\\qrm\\fp tarvik driver\\settings]\r\n"
                  "\"LogFileSizeDelta\"=\"1000000\"\r\n"
                  "\"Гостевое имя\"=hex(1):1f,04,40,04,38,04,32,04,35,04,42,04,00,00\r\n"
                  "\"Gone\"=dword:00000005\r\n"
                  "\"Gone\"=-\r\n"
                  "\r\n");
        Registry reg(Registry::CurrentUser);
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        const QString key = kSettingsKey;
        QCOMPARE(reg.value(key, QStringLiteral("EnableLog")), std::optional(RegistryValue::dwordValue(1)));
        QCOMPARE(
            reg.value(key, QStringLiteral("HL_LogFileName")),
            std::optional(RegistryValue::string(QStringLiteral("C:\\Program Files\\QRM\\hl \"main\".log"))));
        QCOMPARE(reg.value(key, QStringLiteral("LL_LogFileName")),
                 std::optional(RegistryValue::expandString(QStringLiteral("%TEMP%\\ll.log"))));
        QCOMPARE(reg.value(key, QStringLiteral("LogFileSize")),
                 std::optional(RegistryValue::dwordValue(20000000)));
        QCOMPARE(reg.value(key, QStringLiteral("LogFileSizeDelta")),
                 std::optional(RegistryValue::string(QStringLiteral("1000000"))));
        QCOMPARE(reg.value(key, QString()),
                 std::optional(RegistryValue::string(QStringLiteral("default text"))));
        QCOMPARE(reg.value(key, QStringLiteral("Гостевое имя")),
                 std::optional(RegistryValue::string(QStringLiteral("Привет"))));
        // The removal line after the assignment wins, so Gone is absent.
        QVERIFY(!reg.value(key, QStringLiteral("Gone")).has_value());

        // Names are found without regard to case, and the section spelled in lower case is the same key.
        QCOMPARE(reg.value(QStringLiteral("software\\qrm\\FP TARVIK DRIVER\\settings"),
                           QStringLiteral("enablelog")),
                 std::optional(RegistryValue::dwordValue(1)));
        QVERIFY(reg.keyExists(QStringLiteral("SOFTWARE\\QRM\\empty key")));
        // The expected subkey order is alphabetical.
        QCOMPARE(reg.subKeys(QStringLiteral("Software\\QRM")),
                 (QStringList{QStringLiteral("Empty Key"), QStringLiteral("FP Tarvik Driver")}));
        QVERIFY(reg.valueNames(QStringLiteral("Software\\QRM\\Empty Key")).isEmpty());
        QStringList names = reg.valueNames(key);
        names.sort();
        // Seven names: the default value plus six named ones. Gone is excluded, and the two
        // sections of the same key are merged.
        QCOMPARE(names, (QStringList{QString(), QStringLiteral("EnableLog"), QStringLiteral("HL_LogFileName"),
                                     QStringLiteral("LL_LogFileName"), QStringLiteral("LogFileSize"),
                                     QStringLiteral("LogFileSizeDelta"), QStringLiteral("Гостевое имя")}));

        // Writing through another spelling changes the existing value, not a twin.
        QVERIFY(reg.setValue(QStringLiteral("SOFTWARE\\qrm\\fp tarvik driver\\SETTINGS"),
                             QStringLiteral("ENABLELOG"), RegistryValue::dwordValue(0)));
        // After the save, the key and value keep their first spelling. The lower-case section is
        // not written out again.
        QVERIFY(reg.sync());
        Registry again(Registry::CurrentUser);
        QCOMPARE(again.value(key, QStringLiteral("EnableLog")), std::optional(RegistryValue::dwordValue(0)));
        // Still seven: writing through ENABLELOG replaced the value instead of adding a second
        // one.
        QCOMPARE(again.valueNames(key).size(), 7);
        QVERIFY(again.keyExists(QStringLiteral("Software\\QRM\\Empty Key")));
        const QByteArray text = readAll(Registry::filePath(Registry::CurrentUser));
        QVERIFY(text.contains("\n[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver\\Settings]\n"));
        QVERIFY(text.contains("\n\"EnableLog\"=dword:00000000\n"));
        QVERIFY(!text.contains("ENABLELOG"));
        QVERIFY(!text.contains("hkey_current_user"));
    }

    void emptyKeysAreKept()
    {
        {
            Registry reg(Registry::CurrentUser);
            // Creating a nested key also creates its missing parents, as the next two checks show.
            QVERIFY(reg.createKey(QStringLiteral("Software\\A key with spaces\\Leaf")));
            QVERIFY(reg.keyExists(QStringLiteral("Software\\A key with spaces\\Leaf")));
            QVERIFY(reg.keyExists(QStringLiteral("Software\\A key with spaces")));
            QVERIFY(reg.sync());
        }
        Registry reg(Registry::CurrentUser);
        QVERIFY(reg.keyExists(QStringLiteral("Software\\A key with spaces\\Leaf")));
        QVERIFY(reg.valueNames(QStringLiteral("Software\\A key with spaces\\Leaf")).isEmpty());
        // Removing the last value keeps the key, as in the registry.
        QVERIFY(reg.setValue(QStringLiteral("Software\\Other"), QStringLiteral("x"),
                             RegistryValue::dwordValue(1)));
        // Removal matches the name without regard to case: x was set and X removes it. A second
        // removal finds nothing and returns false.
        QVERIFY(reg.removeValue(QStringLiteral("Software\\Other"), QStringLiteral("X")));
        QVERIFY(!reg.removeValue(QStringLiteral("Software\\Other"), QStringLiteral("X")));
        QVERIFY(reg.sync());
        Registry again(Registry::CurrentUser);
        QVERIFY(again.keyExists(QStringLiteral("Software\\Other")));
        QVERIFY(again.valueNames(QStringLiteral("Software\\Other")).isEmpty());
    }

    void oddNames()
    {
        // Neither % nor / is a separator: only the backslash splits a key path.
        const QString key = QStringLiteral("Software\\50% off/sale");
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(
                reg.setValue(key, QStringLiteral("a/b\\c%2F"), RegistryValue::string(QStringLiteral("v"))));
            QVERIFY(reg.setValue(key, QString(), RegistryValue::dwordValue(7)));
            QVERIFY(reg.sync());
        }
        Registry reg(Registry::CurrentUser);
        // A single subkey with the whole name shows that / did not split it.
        QCOMPARE(reg.subKeys(QStringLiteral("Software")), QStringList{QStringLiteral("50% off/sale")});
        QStringList names = reg.valueNames(key);
        names.sort();
        QCOMPARE(names, (QStringList{QString(), QStringLiteral("a/b\\c%2F")}));
        QCOMPARE(reg.value(key, QStringLiteral("a/b\\c%2F")),
                 std::optional(RegistryValue::string(QStringLiteral("v"))));
        QCOMPARE(reg.value(key, QString()), std::optional(RegistryValue::dwordValue(7)));
    }

    void removeKeyRemovesSubkeys()
    {
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("EnableLog"), RegistryValue::dwordValue(1)));
            QVERIFY(reg.setValue(kSettingsKey + QStringLiteral("\\Deeper\\Deepest"), QStringLiteral("x"),
                                 RegistryValue::string(QStringLiteral("y"))));
            QVERIFY(reg.setValue(QStringLiteral("Software\\QRM\\Sibling"), QStringLiteral("k"),
                                 RegistryValue::dwordValue(2)));
            QVERIFY(reg.sync());
        }
        Registry reg(Registry::CurrentUser);
        // The root, named by an empty path, cannot be removed, and a missing key reports false.
        QVERIFY(!reg.removeKey(QString()));
        QVERIFY(!reg.removeKey(QStringLiteral("Software\\Nothing here")));
        // The path is matched without regard to case. Every subkey below it goes with it, but its
        // parent QRM stays.
        QVERIFY(reg.removeKey(QStringLiteral("software\\qrm\\fp tarvik driver")));
        QVERIFY(!reg.keyExists(kSettingsKey));
        QVERIFY(!reg.keyExists(kSettingsKey + QStringLiteral("\\Deeper\\Deepest")));
        QVERIFY(reg.keyExists(QStringLiteral("Software\\QRM")));
        QVERIFY(reg.sync());

        Registry again(Registry::CurrentUser);
        QVERIFY(!again.keyExists(QStringLiteral("Software\\QRM\\FP Tarvik Driver")));
        QVERIFY(!again.keyExists(kSettingsKey + QStringLiteral("\\Deeper")));
        QCOMPARE(again.subKeys(QStringLiteral("Software\\QRM")), QStringList{QStringLiteral("Sibling")});
        QCOMPARE(again.value(QStringLiteral("Software\\QRM\\Sibling"), QStringLiteral("k")),
                 std::optional(RegistryValue::dwordValue(2)));
        // No section of the removed subtree is left in the saved file.
        QVERIFY(!readAll(Registry::filePath(Registry::CurrentUser)).contains("Deep"));
    }

    void corruptFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("why");

        const QByteArray head("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n");
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:1\n") << 1
                                   << QStringLiteral("заголовка");
        // The older REGEDIT4 header is rejected, just like a missing one.
        QTest::newRow("old header") << QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n") << 1
                                    << QStringLiteral("заголовка");
        QTest::newRow("unclosed string") << head + "\"a\"=\"text\n" << 4 << QStringLiteral("кавычки");
        // \t is not an accepted escape inside a string, so the reader reports an escape error.
        QTest::newRow("bad escape") << head + "\"a\"=\"C:\\temp\"\n" << 4 << QStringLiteral("escape");
        // Ten hex digits do not fit in a dword's 32 bits.
        QTest::newRow("bad dword") << head + "\"a\"=dword:12345678ab\n" << 4 << QStringLiteral("dword");
        // Only string, dword, hex(1) and hex(2) values appear in accepted files here; plain binary
        // hex is rejected.
        QTest::newRow("binary type") << head + "\"a\"=hex:01,02\n"
                                     << 4 << QStringLiteral("не поддерживается");
        // Three bytes cannot make whole UTF-16 characters.
        QTest::newRow("odd utf16") << head + "\n\"a\"=hex(2):41,00,42\n" << 5 << QStringLiteral("нечётное");
        QTest::newRow("bad hex byte") << head + "\"a\"=hex(2):41,zz\n" << 4 << QStringLiteral("байт");
        // A file belongs to one root: a section or removal under another root is an error.
        QTest::newRow("other root") << head + "[HKEY_LOCAL_MACHINE\\Software]\n"
                                    << 4 << QStringLiteral("HKEY_LOCAL_MACHINE");
        QTest::newRow("value outside section")
            << QByteArray("Windows Registry Editor Version 5.00\n\n\"a\"=dword:1\n") << 3
            << QStringLiteral("вне раздела");
        QTest::newRow("unclosed section") << head + "[HKEY_CURRENT_USER\\Software\n"
                                          << 4 << QStringLiteral("]");
        // The file ends right after a backslash continuation, with no line to continue on.
        QTest::newRow("dangling continuation")
            << head + "\"a\"=hex(2):41,00,\\" << 4 << QStringLiteral("продолжения");
        QTest::newRow("garbage") << head + "this is not a value\n" << 4 << QStringLiteral("ожидается");
        QTest::newRow("not utf-8") << head + "\"a\"=\"\xff\xfe\xfd\"\n" << 1 << QStringLiteral("UTF-8");
        QTest::newRow("empty key name") << head + "[HKEY_CURRENT_USER\\Software\\\\X]\n"
                                        << 4 << QStringLiteral("пустое имя раздела");
        QTest::newRow("empty name after the root") << head + "\n[HKEY_CURRENT_USER\\]\n"
                                                   << 5 << QStringLiteral("пустое имя раздела");
        QTest::newRow("removal of another root") << head + "[-HKEY_LOCAL_MACHINE\\Software]\n"
                                                 << 4 << QStringLiteral("HKEY_LOCAL_MACHINE");
        // The default value must be written as @, not as an empty quoted name.
        QTest::newRow("empty value name") << head + "\"\"=dword:00000001\n" << 4 << QStringLiteral("@");
        QTest::newRow("no equals sign") << head + "\"a\" dword:00000001\n" << 4 << QStringLiteral("«=»");
        QTest::newRow("text after the string") << head + "\"a\"=\"b\" c\n" << 4 << QStringLiteral("лишние");
        // The registry editor's UTF-16 with half of a character's pair alone: it could not be written back
        // as it was read.
        const auto utf16 = [](const QString &text) {
            // Puts the FF FE byte order mark in front, then copies the two bytes of each UTF-16
            // code unit.
            return QByteArray("\xff\xfe") +
                   QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        };
        const QString head16 = QString::fromUtf8(head);
        // 0xD83D is a high surrogate with no low one after it. The error text names the code
        // point.
        QTest::newRow("utf-16, lone high surrogate")
            << utf16(head16 + QStringLiteral("\"a") + QChar(0xd83d) + QStringLiteral("\"=dword:00000001\n"))
            << 4 << QStringLiteral("непарным суррогатом U+D83D");
        QTest::newRow("utf-16, lone low surrogate")
            << utf16(head16 + QStringLiteral("\"a\"=dword:00000001\n\"b\"=\"x") + QChar(0xdc00) +
                     QStringLiteral("\"\n"))
            << 5 << QStringLiteral("непарным суррогатом U+DC00");
        // Low then high: each half is alone, even though both are present.
        QTest::newRow("utf-16, pair in the wrong order")
            << utf16(head16 + QStringLiteral("\"a\"=\"") + QChar(0xde00) + QChar(0xd83d) +
                     QStringLiteral("\"\n"))
            << 4 << QStringLiteral("непарным суррогатом");
    }

    void corruptFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        QFETCH(QString, why);
        const QString path = Registry::filePath(Registry::CurrentUser);
        // The exact bytes are kept so the end of the case can show that nothing rewrote the file.
        writeFile(path, content);
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(!reg.isValid());
            QVERIFY2(reg.errorString().contains(path), qPrintable(reg.errorString()));
            // The error names the file, the line as "строка N:" and a reason fragment from the
            // data row.
            QVERIFY2(reg.errorString().contains(QStringLiteral("строка %1:").arg(line)),
                     qPrintable(reg.errorString()));
            QVERIFY2(reg.errorString().contains(why), qPrintable(reg.errorString()));
            // Nothing read before the error is exposed: the object behaves as empty.
            QVERIFY(!reg.keyExists(QStringLiteral("Software")));
            QVERIFY(!reg.setValue(kSettingsKey, QStringLiteral("EnableLog"), RegistryValue::dwordValue(1)));
            QVERIFY(!reg.createKey(QStringLiteral("Software\\X")));
            QVERIFY(!reg.removeKey(QStringLiteral("Software")));
            QVERIFY(!reg.sync());
            QVERIFY(!reg.errorString().isEmpty());
        }
        // The file is unchanged after the object is destroyed, so the destructor did not write
        // either.
        QCOMPARE(readAll(path), content);
    }

    void damagedAfterReading()
    {
        const QString path = Registry::filePath(Registry::CurrentUser);
        writeFile(path,
                  "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:1\n");
        // Same header, but the section is left unclosed, so the file no longer parses.
        const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\n";
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(reg.isValid());
            QVERIFY(
                reg.setValue(QStringLiteral("Software"), QStringLiteral("b"), RegistryValue::dwordValue(2)));
            // The file is damaged on disk after a valid read but before the pending change is
            // saved.
            writeFile(path, damaged);
            // Sync fails on the damaged file instead of overwriting it, and the object turns
            // invalid from then on.
            QVERIFY(!reg.sync());
            QVERIFY(!reg.isValid());
            QVERIFY2(reg.errorString().contains(path), qPrintable(reg.errorString()));
            QVERIFY(
                !reg.setValue(QStringLiteral("Software"), QStringLiteral("c"), RegistryValue::dwordValue(3)));
        } // nor when the registry object goes away with a change pending
        QCOMPARE(readAll(path), damaged);
    }

    void utf16File()
    {
        // What the registry editor itself writes: UTF-16LE with a byte order mark, CRLF.
        const QString text =
            QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Тест]\r\n\"Имя\"=\"Значение\"\r\n\r\n");
        // The byte order mark marks the UTF-16 text that follows, which ends lines with CRLF like
        // the editor's files.
        QByteArray data("\xff\xfe");
        data.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        writeFile(Registry::filePath(Registry::CurrentUser), data);
        Registry reg(Registry::CurrentUser);
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        // Lookups fold Cyrillic case too: тест and имя find Тест and Имя.
        QCOMPARE(reg.value(QStringLiteral("Software\\тест"), QStringLiteral("имя")),
                 std::optional(RegistryValue::string(QStringLiteral("Значение"))));
    }

    void failedWriteKeepsFile()
    {
        // A file-size limit makes every write past it fail, for root as well.
        const QString path = Registry::filePath(Registry::CurrentUser);
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("EnableLog"), RegistryValue::dwordValue(1)));
            QVERIFY(reg.sync());
        }
        const QByteArray before = readAll(path);
        Registry reg(Registry::CurrentUser);
        // Fifty 40-character strings make the new file much larger than the old one, so the
        // 16-byte margin below cannot hold it.
        for (int i = 0; i < 50; ++i) {
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("Value%1").arg(i),
                                 RegistryValue::string(QString(40, QLatin1Char('x')))));
        }
        struct rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        // Any write that would take the file past its old size plus 16 bytes fails.
        small.rlim_cur = rlim_t(before.size() + 16);
        // With SIGXFSZ ignored, passing the limit fails the write with EFBIG instead of killing
        // the test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = reg.sync();
        // Limit and handler are restored before any check, so a failing QVERIFY cannot leave them
        // in place for later cases.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QVERIFY2(reg.errorString().contains(path), qPrintable(reg.errorString()));
        // The system's reason for the write that failed after a part went through.
        QVERIFY2(reg.errorString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(reg.errorString()));
        // The old file is intact, and the only file left in the folder is the registry file
        // itself.
        QCOMPARE(readAll(path), before);
        const QStringList leftovers = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
        QCOMPARE(leftovers, QStringList{QFileInfo(path).fileName()});

        // Once writing works again the same changes go through.
        QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        Registry again(Registry::CurrentUser);
        QCOMPARE(again.value(kSettingsKey, QStringLiteral("Value49")),
                 std::optional(RegistryValue::string(QString(40, QLatin1Char('x')))));
    }

    void readOnlyFolder()
    {
        // Root ignores folder permissions, so the folder would stay writable and sync would
        // succeed.
        if (geteuid() == 0) {
            QSKIP("permissions do not stop root; failedWriteKeepsFile covers a failing write");
        }
        const QString path = Registry::filePath(Registry::CurrentUser);
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("EnableLog"), RegistryValue::dwordValue(1)));
            QVERIFY(reg.sync());
        }
        const QByteArray before = readAll(path);
        const QString dir = QFileInfo(path).absolutePath();
        // Takes away the folder's write permission, then restores it right after sync and before
        // any check.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        Registry reg(Registry::CurrentUser);
        QVERIFY(reg.setValue(kSettingsKey, QStringLiteral("EnableLog"), RegistryValue::dwordValue(0)));
        const bool written = reg.sync();
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!written);
        QVERIFY2(reg.errorString().contains(path), qPrintable(reg.errorString()));
        // The system's reason for the write that failed after a part went through.
        QVERIFY2(reg.errorString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(reg.errorString()));
        // The refused write left the previous file as it was.
        QCOMPARE(readAll(path), before);
    }
};

// Runs the cases with a QCoreApplication, needing no display.
QTEST_GUILESS_MAIN(tst_Registry)
#include "tst_registry.moc"
