// drvsettings and the simulated registrar together: what the window saves is what the module logs by.
#include "DSMain.h"
#include "TestFiles.h"
#include "TestPrompts.h"
#include "tarvik_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The window's controls, found by name as accessibility tools find them.
QLineEdit *edit(const QWidget &form, const QString &name)
{
    return form.findChild<QLineEdit *>(name);
}

QCheckBox *enableLog(const QWidget &form)
{
    return form.findChild<QCheckBox *>(QStringLiteral("cbEnableLog"));
}

} // namespace

class tst_DSMainSimulator : public QObject
{
    Q_OBJECT

private:
    // Creates the driver object, makes one call and releases it, as a client would.
    void callDriver()
    {
        QLibrary module(QStringLiteral(SIMULATOR_MODULE));
        QVERIFY2(module.load(), qPrintable(module.errorString()));
        auto create = reinterpret_cast<tarvik_create_fn>(module.resolve("tarvik_create"));
        auto invoke = reinterpret_cast<tarvik_invoke_fn>(module.resolve("tarvik_invoke"));
        auto release = reinterpret_cast<tarvik_release_fn>(module.resolve("tarvik_release"));
        QVERIFY(create && invoke && release);
        void *object = create("QRM.Tarvik402TK.1");
        QVERIFY(object);
        tarvik_value result{};
        QCOMPARE(invoke(object, "GetLanguagesCount", nullptr, 0, &result), 0);
        release(object);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void logSettingsReachTheDriver()
    {
        QTemporaryDir dir;
        const QString hl = dir.filePath(QStringLiteral("журнал драйвера/hl.log"));
        const QString ll = dir.filePath(QStringLiteral("журнал драйвера/ll.log"));
        QVERIFY(QDir().mkpath(QFileInfo(hl).absolutePath()));
        TestPrompts prompts;
        {
            TDSMainForm form;
            form.show(); // the registry is read when the window is first shown
            enableLog(form)->setChecked(true);
            edit(form, u"eHLLogFN"_s)->setText(hl);
            edit(form, u"eLLLogFN"_s)->setText(ll);
            form.btnSaveLogSettingsClick();
        }
        callDriver();
        const QByteArray logged = readAll(hl);
        QVERIFY2(logged.contains("GetLanguagesCount"), logged.constData());

        // Logging switched off in the window: the next driver object writes nothing more.
        {
            TDSMainForm form;
            form.show(); // the registry is read when the window is first shown
            QVERIFY(enableLog(form)->isChecked());
            QCOMPARE(edit(form, u"eHLLogFN"_s)->text(), hl);
            enableLog(form)->setChecked(false);
            form.btnSaveLogSettingsClick();
        }
        callDriver();
        QCOMPARE(readAll(hl), logged);
        // The driver's class is not registered in this test: each window said so once.
        QCOMPARE(
            prompts.errors(),
            QStringList(2, QStringLiteral("Не удается найти информацию о драйвере в системном реестре")));
    }
};

QTEST_MAIN(tst_DSMainSimulator)
#include "tst_dsmain_simulator.moc"
