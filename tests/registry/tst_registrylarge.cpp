// Large registry files load and are looked up correctly (how fast is measured by bench_registry).
#include "Registry.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTest>

namespace {

// Wrapped in std::optional so it compares directly with what value() returns.
std::optional<RegistryValue> dword(quint32 v)
{
    return RegistryValue::dwordValue(v);
}

// kKeys sibling keys, and a key chain kDepth segments deep below "Deep".
constexpr int kKeys = 20000;
constexpr int kDepth = 40000;

// For example, deepKey(3) is "Deep\s1\s2\s3" and deepKey(0) is just "Deep".
QString deepKey(int depth)
{
    QStringList segments{QStringLiteral("Deep")};
    for (int i = 1; i <= depth; ++i) {
        segments << QStringLiteral("s%1").arg(i);
    }
    return segments.join(QLatin1Char('\\'));
}

} // namespace

class tst_RegistryLarge : public QObject
{
    Q_OBJECT

    // Every key of 20,000 once, then every third removed again by a removal section (and one of those
    // written anew), with a value removed here and there.
    static QByteArray manyKeysWithRemovals()
    {
        QByteArray out = kRegistryHeader;
        for (int i = 0; i < kKeys; ++i) {
            // Key i's Sub holds Value = i as eight hex digits (i = 26 gives dword:0000001a) and
            // Name "key 26".
            out += "[HKEY_CURRENT_USER\\Software\\Many\\Key" + QByteArray::number(i) +
                   "\\Sub]\n\"Value\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') +
                   "\n\"Name\"=\"key " + QByteArray::number(i) + "\"\n\n";
        }
        for (int i = 0; i < kKeys; i += 3) {
            // Removes the parent KeyN in upper case ("KEY"), so the removal must match names
            // without regard to case and take Sub with it. It runs for i = 0, 3, …, 19998: 6667
            // keys.
            out += "[-HKEY_CURRENT_USER\\Software\\Many\\KEY" + QByteArray::number(i) + "]\n\n";
        }
        for (int i = 1; i < kKeys; i += 3) {
            // A lower-case path, and "Name"=- removes only that value for i = 1, 4, 7, and so on.
            out +=
                "[HKEY_CURRENT_USER\\software\\many\\key" + QByteArray::number(i) + "\\sub]\n\"Name\"=-\n\n";
        }
        // Key0 comes back after its removal, but only with Back and without Sub.
        out += "[HKEY_CURRENT_USER\\Software\\Many\\Key0]\n\"Back\"=dword:00000001\n";
        return out;
    }

    static void checkManyKeys(const Registry &reg)
    {
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        // (20000 + 2) / 3 = 6667 keys are removed and Key0 returns: 20000 − 6667 + 1 = 13334
        // subkeys.
        QCOMPARE(reg.subKeys(QStringLiteral("Software\\Many")).size(), kKeys - (kKeys + 2) / 3 + 1);
        for (int i = 0; i < kKeys; ++i) {
            // The lookup path differs in case from the file at every level.
            const QString key = QStringLiteral("SOFTWARE\\many\\key%1\\SUB").arg(i);
            // This includes Key0, since its Sub was not written anew.
            if (i % 3 == 0) {
                QVERIFY(!reg.keyExists(key));
                QVERIFY(!reg.value(key, QStringLiteral("Value")).has_value());
                continue;
            }
            // "value" finds "Value": value names are matched without regard to case.
            QCOMPARE(reg.value(key, QStringLiteral("value")), dword(quint32(i)));
            const auto name = reg.value(key, QStringLiteral("Name"));
            if (i % 3 == 1) {
                QVERIFY(!name.has_value());
            } else {
                QCOMPARE(name, std::optional(RegistryValue::string(QStringLiteral("key %1").arg(i))));
            }
        }
        // Key0 holds only what its last section gave it.
        QCOMPARE(reg.valueNames(QStringLiteral("Software\\Many\\Key0")), QStringList{QStringLiteral("Back")});
        QVERIFY(reg.subKeys(QStringLiteral("Software\\Many\\Key0")).isEmpty());
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    }

    // Each test starts with only the file it writes itself.
    void init() { QFile::remove(Registry::filePath(Registry::CurrentUser)); }

    void manyKeysWithRemovalSections()
    {
        writeFile(Registry::filePath(Registry::CurrentUser), manyKeysWithRemovals());
        {
            Registry reg(Registry::CurrentUser);
            checkManyKeys(reg);
            // Key1's Name was removed by the file, so this gives the save a real change and the
            // readback a value that only the saved file can hold.
            QVERIFY(reg.setValue(QStringLiteral("Software\\Many\\Key1\\Sub"), QStringLiteral("Name"),
                                 RegistryValue::string(QStringLiteral("again"))));
            QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        }
        // Saved and read back: the same keys, now without removal sections.
        const QByteArray saved = [] {
            QFile f(Registry::filePath(Registry::CurrentUser));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // The file is written from the merged state, so no removal sections remain.
        QVERIFY(!saved.contains("[-"));
        Registry reg(Registry::CurrentUser);
        QCOMPARE(reg.value(QStringLiteral("Software\\Many\\Key1\\Sub"), QStringLiteral("Name")),
                 std::optional(RegistryValue::string(QStringLiteral("again"))));
        // Taking Name off Key1 again restores the state checkManyKeys expects for i % 3 == 1, so
        // the same checks run against the saved file.
        QVERIFY(reg.removeValue(QStringLiteral("Software\\Many\\Key1\\Sub"), QStringLiteral("Name")));
        checkManyKeys(reg);
    }

    void deepKeyPath()
    {
        const QString deep = deepKey(kDepth);
        // A three-deep key shares the first segments of the deep chain.
        writeFile(Registry::filePath(Registry::CurrentUser),
                  kRegistryHeader + "[HKEY_CURRENT_USER\\" + deep.toUtf8() + "]\n\"Leaf\"=\"bottom\"\n\n" +
                      "[HKEY_CURRENT_USER\\" + deepKey(3).toUtf8() + "]\n\"Three\"=dword:00000003\n");
        {
            Registry reg(Registry::CurrentUser);
            QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
            QCOMPARE(reg.value(deep, QStringLiteral("Leaf")),
                     std::optional(RegistryValue::string(QStringLiteral("bottom"))));
            // Both the key path and the value name are in a case different from the file's.
            QCOMPARE(reg.value(deepKey(3).toUpper(), QStringLiteral("THREE")), dword(3));
            // A middle ancestor exists even though no section names it.
            QVERIFY(reg.keyExists(deepKey(kDepth / 2)));
            // The parent one level up lists the last segment as its only subkey.
            QCOMPARE(reg.subKeys(deepKey(kDepth - 1)), QStringList{QStringLiteral("s%1").arg(kDepth)});
            QVERIFY(reg.subKeys(deep).isEmpty());
            QVERIFY(reg.setValue(deep, QStringLiteral("Saved"), dword(1).value()));
            QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
        }
        Registry reg(Registry::CurrentUser);
        QVERIFY2(reg.isValid(), qPrintable(reg.errorString()));
        QCOMPARE(reg.value(deep, QStringLiteral("Leaf")),
                 std::optional(RegistryValue::string(QStringLiteral("bottom"))));
        QCOMPARE(reg.value(deep, QStringLiteral("Saved")), dword(1));
        QCOMPARE(reg.value(deepKey(3), QStringLiteral("Three")), dword(3));
        // Removing Deep\s1 takes the whole chain, including deepKey(3), while Deep itself stays.
        QVERIFY(reg.removeKey(QStringLiteral("Deep\\s1")));
        QVERIFY(!reg.keyExists(deepKey(2)));
        QVERIFY(reg.keyExists(QStringLiteral("Deep")));
    }
};

QTEST_GUILESS_MAIN(tst_RegistryLarge)
#include "tst_registrylarge.moc"
