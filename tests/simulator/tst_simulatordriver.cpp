/*
 * Tests the driver side of the simulated registrar through `SimulatorFixture`, `TarvikDevice`,
 * `DriverDispatcher` and `DriverLog`. Operations are invoked by name with `QVariant` arguments,
 * and the dispatcher checks them against each operation's signature before the device answers with
 * a `ResultCode`. The tests cover which operations each model version refuses as NotSupported,
 * switching the message language, keeping the password out of both logs, cutting a log to its size
 * limit, dispatch errors, and converting numbers given as doubles or text. They also check that
 * the command tables, the signature lookup and the operation list agree.
 */
#include "DriverDispatcher.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

// The driver side of the simulated registrar: operations by name and their arguments, model versions,
// languages, logs.
class TestSimulatorDriver : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test, so the Russian texts compared below are produced under this
    // default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Each row pairs a model version with one operation and whether the device should accept it.
    // Both major and minor count: EKLZPrintReportByNum is accepted at 4.2 but refused at 3.0 and
    // 4.3, and InitLineDisplay is accepted at 4.3 but refused at 5.0.
    void versionGating_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("supported");
        QTest::newRow("v2 text correction") << 2 << 0 << QStringLiteral("AbsoluteCorrectionText") << false;
        QTest::newRow("v3 text correction") << 3 << 0 << QStringLiteral("AbsoluteCorrectionText") << true;
        QTest::newRow("v3 eklz") << 3 << 0 << QStringLiteral("EKLZPrintReportByNum") << false;
        QTest::newRow("v4.3 eklz") << 4 << 3 << QStringLiteral("EKLZPrintReportByNum") << false;
        QTest::newRow("v4.2 eklz") << 4 << 2 << QStringLiteral("EKLZPrintReportByNum") << true;
        QTest::newRow("v4.3 display") << 4 << 3 << QStringLiteral("InitLineDisplay") << true;
        QTest::newRow("v5 display") << 5 << 0 << QStringLiteral("InitLineDisplay") << false;
        QTest::newRow("v5 paper") << 5 << 0 << QStringLiteral("SetPaperType") << false;
        QTest::newRow("v6 paper") << 6 << 1 << QStringLiteral("SetPaperType") << true;
        QTest::newRow("v3.0 bar code") << 3 << 0 << QStringLiteral("ProgramBarCode") << false;
        QTest::newRow("v3.1 bar code") << 3 << 1 << QStringLiteral("ProgramBarCode") << true;
        QTest::newRow("v5 extra string 2") << 5 << 0 << QStringLiteral("AddExtraString2") << false;
        QTest::newRow("v7 extra string 2") << 7 << 0 << QStringLiteral("AddExtraString2") << false;
        QTest::newRow("v3 extra data 2") << 3 << 0 << QStringLiteral("SetExtraDocData2") << false;
        QTest::newRow("v4 extra data 2") << 4 << 0 << QStringLiteral("SetExtraDocData2") << true;
        QTest::newRow("v2 tax chain") << 2 << 0 << QStringLiteral("SetTaxChain") << false;
    }
    void versionGating()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, operation);
        QFETCH(bool, supported);
        SimulatorFixture f;
        auto d = f.open(major, minor);
        // Guards against the fixture opening some other version, which would let rows pass for the
        // wrong reason.
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::MajorVersion), major);
        DriverDispatcher dispatcher(*d);
        QVariantList args;
        // Each argument list is shaped to the operation's signature so that dispatch succeeds and
        // only the device's answer is tested. InitLineDisplay has no branch here and is invoked
        // with an empty list.
        if (operation == QStringLiteral("AbsoluteCorrectionText"))
            args = {qint32(-100), QStringLiteral("скидка")};
        else if (operation == QStringLiteral("EKLZPrintReportByNum"))
            args = {qint16(101), qint16(0), qint16(0), qint16(0)};
        else if (operation == QStringLiteral("SetPaperType"))
            args = {qint16(1), qint16(0)};
        else if (operation == QStringLiteral("ProgramBarCode"))
            args = {1, 1, 0, 0, 0, 0, 0, 50, QStringLiteral("12345678901")};
        else if (operation == QStringLiteral("AddExtraString2"))
            args = {QStringLiteral("строка"), QString()};
        else if (operation == QStringLiteral("SetExtraDocData2"))
            args = {QString(), QString(), QString(), QString()};
        else if (operation == QStringLiteral("SetTaxChain"))
            args = {qint16(3), QStringLiteral("A0000000000000000000")};
        QVariant result;
        QString error;
        // A true return only means the call was dispatched with fitting arguments; the device's
        // answer is the code in result.
        QVERIFY2(dispatcher.invoke(operation, args, &result, &error), qPrintable(error));
        // A supported row passes with any code except NotSupported, since the device may still
        // refuse for other reasons; the device's error comment becomes the failure message.
        if (supported)
            QVERIFY2(result.toInt() != int(ResultCode::NotSupported),
                     qPrintable(d->driver().errorComment(result.toInt())));
        else
            QCOMPARE(result.toInt(), int(ResultCode::NotSupported));
    }

    void languages()
    {
        SimulatorFixture f;
        // The device is built straight from the settings without opening it, so languages and
        // message texts are read without InitDevice.
        TarvikDevice d(f.settings());
        QCOMPARE(d.driver().languagesCount(), 2);
        QString name, second;
        int id = 0, isDefault = 0;
        // Language indexes start at 1. The id of language 2, filled by the call two checks below,
        // is the one passed to setLanguage.
        QVERIFY(d.driver().language(1, &name, &second, &id, &isDefault));
        QCOMPARE(name, QStringLiteral("Русский"));
        QCOMPARE(isDefault, 1);
        QVERIFY(d.driver().language(2, &name, &second, &id, &isDefault));
        QCOMPARE(isDefault, 0);
        // Error 20 is read before and after the switch to show that setLanguage changes the text
        // of the same code.
        QCOMPARE(d.driver().errorComment(20), QStringLiteral("Превышена продолжительность смены"));
        QCOMPARE(d.driver().setLanguage(id), 0);
        QCOMPARE(d.driver().errorComment(20), QStringLiteral("Shift duration exceeded"));
        QVERIFY(d.driver().language(2, &name, &second, &id, &isDefault));
        // After the switch the default flag moves to language 2.
        QCOMPARE(isDefault, 1);
        QCOMPARE(d.driver().setLanguage(7), int(ResultCode::UnknownLanguage));
        // errorCode2 carries the result code times 100 plus a detail digit, here 1.
        QCOMPARE(d.driver().errorCode2(), int(ResultCode::UnknownLanguage) * 100 + 1);
        QVERIFY(d.driver()
                    .errorComment2(d.driver().errorCode2())
                    .startsWith(QStringLiteral("Unknown message language")));
        // Code 0 has its own text, given in the language now current.
        QCOMPARE(d.driver().errorComment2(0), QStringLiteral("No errors"));
    }

    // Checks that neither log ever holds the password, whether as plain text or as spaced hex
    // bytes.
    void passwordNeverLogged()
    {
        SimulatorFixture f;
        const QString hl = f.dir.path() + QStringLiteral("/hl.log");
        const QString ll = f.dir.path() + QStringLiteral("/ll.log");
        TarvikDevice d(f.settings());
        DriverDispatcher dispatcher(d);
        // Every step must dispatch; the device's result codes are not checked here.
        auto call = [&](const QString &op, QVariantList args) {
            QVariant r;
            QString e;
            QVERIFY2(dispatcher.invoke(op, args, &r, &e), qPrintable(e));
        };
        // Option 1 is set to 1 before the log files are named, and the calls that follow are
        // expected in both files, which must not be empty.
        call(QStringLiteral("SetLogOpt"), {qint16(1), qint16(1)});
        // Log 1 is the low-level file and log 2 the high-level one, matching the names ll and hl.
        call(QStringLiteral("SetLogFile"), {qint16(1), ll});
        call(QStringLiteral("SetLogFile"), {qint16(2), hl});
        call(QStringLiteral("SetPassword"), {QStringLiteral(TARVIK_DEFAULT_PASSWORD)});
        call(QStringLiteral("InitDevice"), {});
        call(QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), qint32(1)});
        for (const QString &path : {hl, ll}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            QVERIFY(!content.isEmpty());
            QVERIFY(!content.contains(TARVIK_DEFAULT_PASSWORD));
            // `toHex(' ')` writes each byte as two hex digits separated by spaces, so "ab" becomes
            // "61 62". This catches the password showing up in a byte dump.
            QVERIFY(!content.contains(QByteArray(TARVIK_DEFAULT_PASSWORD).toHex(' ')));
        }
        QFile file(hl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // StartSession in the high-level log shows that calls were logged, not only a header or
        // option lines.
        QVERIFY(file.readAll().contains("StartSession"));
    }

    // With a maximum of 2000 bytes and a cut size of 500, two hundred timestamped lines overflow
    // the file many times over. After the cuts the file must be within the limit, keep the newest
    // line and drop the oldest.
    void logKeptUnderItsSize()
    {
        SimulatorFixture f;
        const QString hl = f.dir.path() + QStringLiteral("/size.log");
        DriverLog log;
        log.setEnabled(true);
        log.setMaxSize(2000);
        log.setCutSize(500);
        QVERIFY(log.setFile(DriverLog::HighLevel, hl));
        for (int i = 0; i < 200; ++i)
            log.write(DriverLog::HighLevel, QStringLiteral("line %1 of the log").arg(i));
        QVERIFY(QFileInfo(hl).size() <= 2000);
        QFile file(hl);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("line 199 of the log")));
        QVERIFY(!text.contains(QStringLiteral("line 0 of the log")));
        // Every line starts with a timestamp whose year begins with "20", so the text starting
        // with it shows the cut fell at the start of a line.
        QVERIFY(text.startsWith(QStringLiteral("20"))); // cut at a whole line
    }

    // Each row gives an operation, its arguments and the exact Russian message expected. Argument
    // positions count from 1, so the second argument of StartSession is "аргумент 2".
    void dispatchErrors_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << QStringLiteral("Frobnicate") << QVariantList{}
                                 << QStringLiteral("Frobnicate: неизвестная операция");
        QTest::newRow("text for number")
            << QStringLiteral("StartSession") << QVariantList{QStringLiteral("К"), QStringLiteral("x")}
            << QStringLiteral("StartSession: аргумент 2 должен быть числом");
        QTest::newRow("too few") << QStringLiteral("StartSession") << QVariantList{QStringLiteral("К")}
                                 << QStringLiteral("StartSession: ожидается аргументов: 2, передано: 1");
    }
    void dispatchErrors()
    {
        QFETCH(QString, operation);
        QFETCH(QVariantList, args);
        QFETCH(QString, error);
        SimulatorFixture f;
        TarvikDevice d(f.settings());
        DriverDispatcher dispatcher(d);
        QVariant result;
        QString message;
        // A dispatch failure returns false and fills only the message; result is not looked at.
        QVERIFY(!dispatcher.invoke(operation, args, &result, &message));
        QCOMPARE(message, error);
    }

    void coercesAutomationNumbers()
    {
        SimulatorFixture f;
        auto d = f.open();
        DriverDispatcher dispatcher(*d);
        // The number of the second StartSession argument is given as the double 1.0, and the call
        // is still expected to dispatch and return 0.
        QVariantList args{QStringLiteral("Кассир1"), 1.0};
        QVariant result;
        QString error;
        QVERIFY(dispatcher.invoke(QStringLiteral("StartSession"), args, &result, &error));
        QCOMPARE(result.toInt(), 0);
        QVariantList doc{qint32(1), qint16(1), QStringLiteral("1"), QStringLiteral("К")};
        QVERIFY(dispatcher.invoke(QStringLiteral("StartDocument"), doc, &result, &error));
        QCOMPARE(result.toInt(), 0);
        QVariantList item{qint32(1000), qint32(100), QStringLiteral("Item1"), qint32(0)};
        QVERIFY(dispatcher.invoke(QStringLiteral("Item"), item, &result, &error));
        // VoidItem gets its first number as the text "1000" and must still succeed and return 0
        // after the Item sold at 1000.
        QVariantList voidArgs{QStringLiteral("1000"), qint32(100), QStringLiteral("Item1"), qint32(0)};
        QVERIFY(dispatcher.invoke(QStringLiteral("VoidItem"), voidArgs, &result, &error));
        QCOMPARE(result.toInt(), 0);
        QVariantList info{qint16(4)};
        // GetDocInfo with 4 is expected to return 0 once the document above is open.
        QVERIFY(dispatcher.invoke(QStringLiteral("GetDocInfo"), info, &result, &error));
        QCOMPARE(result.toInt(), 0);
    }

    // Every operation is declared by one part's table, and the dispatcher finds it by name with the
    // table's signature.
    void operationsAreTheParts()
    {
        // Collects the names from every command table. A name that appears in two tables would
        // show up twice here and make the comparison with operations() fail.
        QStringList declared;
        for (const DriverCommands &part : DriverDispatcher::commandTables()) {
            QVERIFY(!part.empty());
            for (const DriverCommand &command : part) {
                const QString name = QString::fromLatin1(command.name);
                QVERIFY2(command.handler, command.name);
                // `signature()` returns an optional, so an unknown name gives an empty value and
                // fails this comparison; a known name must return exactly its table's signature.
                QCOMPARE(DriverDispatcher::signature(name), std::optional(QByteArray(command.signature)));
                declared << name;
            }
        }
        declared.sort();
        // Sorted, the declared names must equal operations(), which is therefore sorted and holds
        // exactly the declared names.
        QCOMPARE(declared, DriverDispatcher::operations());
    }

    void acceptsEveryOperation()
    {
        // This only checks that each listed name is present, so operations beyond this list still
        // pass.
        const QStringList names = DriverDispatcher::operations();
        for (const char *op : {"InitDevice",
                               "DeinitDevice",
                               "StartSession",
                               "EndSession",
                               "SetClerk",
                               "StartDocument",
                               "SetExtraDocData",
                               "SetExtraDocData2",
                               "EndDocument",
                               "CancelDocument",
                               "OpenDrawer",
                               "PrintDuplicate",
                               "Item",
                               "ItemEx",
                               "ItemTare",
                               "ItemTareEx",
                               "ReturnTare",
                               "ItemPurchase",
                               "VoidItem",
                               "VoidItemEx",
                               "VoidItemTare",
                               "VoidItemTareEx",
                               "VoidReturnTare",
                               "CorrectLastItem",
                               "RepeatItem",
                               "AbsoluteCorrection",
                               "AbsoluteCorrectionText",
                               "PercentCorrection",
                               "PrintResult",
                               "ResetError",
                               "Tender2",
                               "ResetPayInfo",
                               "TextLine",
                               "AddExtraString",
                               "AddExtraString2",
                               "ClearExtraStrings",
                               "ClearExtraStrings2",
                               "PrintReport",
                               "TestPrinter",
                               "TaxChainReport",
                               "TaxChainsReport",
                               "EKLZPrintReportByNum",
                               "EKLZPrintReportByDate",
                               "SetDeviceOpt",
                               "SetDriverOpt",
                               "SetPaperType",
                               "SetDate",
                               "SetTime",
                               "SetOrderHeader",
                               "GetTaxRate",
                               "SetTaxRate",
                               "GetTaxChain",
                               "SetTaxChain",
                               "SetPaymentMean",
                               "SetPrintDocumentMode",
                               "SetDescriptorText",
                               "ProgramBarCode",
                               "ProgramBarCodeDirect",
                               "LoadImage",
                               "LoadImages",
                               "SetImage",
                               "DeleteImage",
                               "InitLineDisplay",
                               "StringToLineDisplay",
                               "StringToLineDisplayDirect",
                               "GetErrorComment",
                               "GetErrorCode2",
                               "GetErrorComment2",
                               "GetDeviceInfo",
                               "GetTextDeviceInfo",
                               "GetDoubleDeviceInfo",
                               "GetDocInfo",
                               "GetDeviceOpt",
                               "GetDriverOpt",
                               "GetLanguagesCount",
                               "GetLanguage",
                               "SetPassword",
                               "SetStartupOpt",
                               "SetLanguage",
                               "SetLogOpt",
                               "SetLogFile"})
            QVERIFY2(names.contains(QString::fromLatin1(op)), op);
    }
};

// Builds a main with a `QCoreApplication` and no GUI. The moc include is needed because the
// `Q_OBJECT` class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSimulatorDriver)
#include "tst_simulatordriver.moc"
