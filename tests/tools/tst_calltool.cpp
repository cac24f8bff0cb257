/*
 * Tests the command-line call tool, which sends named operations with typed arguments to a driver
 * and prints each call with its result. The tests cover parsing of argument tokens, option errors,
 * batches read a line at a time, replay of a recording with comparison, masking of passwords and
 * card numbers, escaping of control characters and the Russian wording of messages. Most tests run
 * the tool through runCallTool against a RecordingDriver whose answers are set beforehand, and use
 * run.driversCreated to see whether a driver was made at all. The end-to-end tests load the
 * simulated registrar module, each on its own temporary data directory so that it starts as a new
 * device.
 */
#include "CallSyntax.h"
#include "CallTool.h"
#include "CallToolRun.h"
#include "CardNumber.h"
#include "ModuleDriver.h"
#include "RecordingDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

using Run = CallToolRun;

Run runTool(const QStringList &args, const CallTool::DriverFactory &factory, const QString &input = QString())
{
    // input is what the tool reads when a batch or replay names "-" as its source.
    return runCallTool(args, factory, input);
}

// A fresh simulated registrar: its own data directory, so it starts as a new device.
std::shared_ptr<Driver> freshSimulator(QTemporaryDir &data)
{
    // Sets the variable for the whole process and leaves it set; the simulator's files, such as
    // its tape, then land under data, which is where receiptAsBatchOnTheSimulator reads the tape
    // from.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Both the module path and the ProgID are fixed here, so every call of this factory loads the
    // same module afresh.
    return std::make_shared<ModuleDriver>(QStringLiteral(TARVIK_SIMULATOR_MODULE), u"QRM.Tarvik402TK.1"_s);
}

// Ten calls in all, which is why the receipt tests expect ten output lines. Text after '#' is a
// comment, quotes let a string hold spaces, a bare "s:" is an empty string, and '&' marks an
// argument passed by reference.
const QString kReceipt = uR"(# A sale receipt on the simulated registrar
SetPassword s:482605
InitDevice
StartSession s:Кассир1 i4:1
StartDocument i4:1 i2:1 s:1 s:"Кассир 2"
Item i4:1000 i4:100 s:"Хлеб ржаной" i4:0   # one position
Tender2 r8:5000 i4:8 s: s:
EndDocument
GetLanguage i4:1 &s: &s: &i4:0 &i4:0
GetDeviceInfo i2:24
DeinitDevice
)"_s;

} // namespace

// Each slot with a _data companion runs once per row of that table.
class tst_CallTool : public QObject
{
    Q_OBJECT

private slots:
    // A card number keeps its last four digits and everything that is not a digit; the call tool's
    // shown argument, its journal and the simulated registrar's tape all mask it this way.
    void cardNumberMasked_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("shown");
        QTest::newRow("16 digits") << QStringLiteral("4111111111111111")
                                   << QStringLiteral("************1111");
        QTest::newRow("grouped") << QStringLiteral("4111 1111 1111 5678")
                                 << QStringLiteral("**** **** **** 5678");
        QTest::newRow("dashes") << QStringLiteral("5500-0000-0000-0004")
                                << QStringLiteral("****-****-****-0004");
        // Four or fewer digits are shown whole, since there is nothing to hide beyond the last
        // four.
        QTest::newRow("four digits") << QStringLiteral("1234") << QStringLiteral("1234");
        // Five digits mask exactly one: "12345" becomes "*2345".
        QTest::newRow("five digits") << QStringLiteral("12345") << QStringLiteral("*2345");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no digits") << QStringLiteral("карта") << QStringLiteral("карта");
        // Only digits count: AB12CD345678 holds the digits 12345678, so 1, 2, 3 and 4 become stars
        // and the letters stay where they are.
        QTest::newRow("letters between") << QStringLiteral("AB12CD345678") << QStringLiteral("AB**CD**5678");
    }
    void cardNumberMasked()
    {
        QFETCH(QString, card);
        QFETCH(QString, shown);
        QCOMPARE(CardNumber::masked(card), shown);
    }

    void arguments_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("described"); // as the driver gets it; empty: refused
        QTest::newRow("i2") << u"i2:-7"_s << u"-7:short"_s;
        // 32768 is one past the largest 16-bit value, 32767.
        QTest::newRow("i2 range") << u"i2:32768"_s << QString();
        QTest::newRow("i4") << u"i4:2147483647"_s << u"2147483647:int"_s;
        // 2147483648 is one past the largest 32-bit int.
        QTest::newRow("i4 range") << u"i4:2147483648"_s << QString();
        QTest::newRow("i4 not a number") << u"i4:12a"_s << QString();
        // Integer types take no fractional part, even one that could be rounded.
        QTest::newRow("i4 decimal") << u"i4:1.5"_s << QString();
        QTest::newRow("r8") << u"r8:12.5"_s << u"12.5:double"_s;
        // Only a dot separates decimals; a comma is refused rather than read in some locale.
        QTest::newRow("r8 comma refused") << u"r8:12,5"_s << QString();
        QTest::newRow("r8 nan refused") << u"r8:nan"_s << QString();
        QTest::newRow("s") << u"s:Кассир 1"_s << u"Кассир 1:QString"_s;
        QTest::newRow("s empty") << u"s:"_s << u":QString"_s;
        // Only the first colon ends the type; everything after it, colons included, is the text.
        QTest::newRow("s with colon") << u"s:a:b"_s << u"a:b:QString"_s;
        QTest::newRow("dt") << u"dt:2026-12-14T10:30:00"_s << u"2026-12-14T10:30:00.000:QDateTime"_s;
        // A date alone becomes midnight of that day.
        QTest::newRow("dt date only") << u"dt:2026-12-14"_s << u"2026-12-14T00:00:00.000:QDateTime"_s;
        QTest::newRow("dt bad") << u"dt:14.12.2026"_s << QString();
        QTest::newRow("b") << u"b:true"_s << u"true:bool"_s;
        // A boolean also takes 0; "yes" is refused.
        QTest::newRow("b 0") << u"b:0"_s << u"false:bool"_s;
        QTest::newRow("b bad") << u"b:yes"_s << QString();
        // The '&' marks a by-reference argument, but the value the driver receives is the same.
        QTest::newRow("by reference") << u"&i4:0"_s << u"0:int"_s;
        QTest::newRow("no type") << u"12"_s << QString();
        QTest::newRow("unknown type") << u"x8:1"_s << QString();
    }
    void arguments()
    {
        QFETCH(QString, token);
        QFETCH(QString, described);
        auto driver = std::make_shared<RecordingDriver>();
        // Runs a single operation named Op whose only argument is the token, so a successful parse
        // yields exactly one recorded call.
        const Run run = runTool({u"Op"_s, token}, [&](const QString &) { return driver; });
        if (described.isEmpty()) {
            QCOMPARE(run.status, int(CallTool::UsageError));
            QVERIFY2(run.err.contains(token), qPrintable(run.err));
            QCOMPARE(run.driversCreated, 0); // nothing is created, nothing called
            return;
        }
        QCOMPARE(run.status, int(CallTool::Ok));
        QCOMPARE(driver->calls().size(), 1);
        QString d = RecordingDriver::describe(driver->calls().first());
        // Dates are rendered again as ISO with milliseconds, so the expected text does not depend
        // on describe()'s own date form.
        if (d.contains(u"QDateTime"_s)) // describe() shows dates in its own form
            d = driver->calls().first().arguments.first().toDateTime().toString(Qt::ISODateWithMs) +
                u":QDateTime"_s;
        else
            d = d.mid(3, d.size() - 4); // "Op(" ... ")"
        QCOMPARE(d, described);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("nothing") << QStringList() << int(CallTool::UsageError);
        QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << int(CallTool::UsageError);
        QTest::newRow("batch and operation")
            << QStringList{u"--batch"_s, u"-"_s, u"InitDevice"_s} << int(CallTool::UsageError);
        QTest::newRow("ignore without replay")
            << QStringList{u"--ignore"_s, u"X"_s, u"InitDevice"_s} << int(CallTool::UsageError);
        // A batch file that cannot be opened is a usage error, found before any driver exists.
        QTest::newRow("missing file")
            << QStringList{u"--batch"_s, u"/nonexistent/x.calls"_s} << int(CallTool::UsageError);
        QTest::newRow("help") << QStringList{u"--help"_s} << int(CallTool::Ok);
        QTest::newRow("version") << QStringList{u"--version"_s} << int(CallTool::Ok);
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        auto driver = std::make_shared<RecordingDriver>();
        const Run run = runTool(args, [&](const QString &) { return driver; });
        QCOMPARE(run.status, status);
        // No row creates a driver, not even help or version.
        QCOMPARE(run.driversCreated, 0);
        if (status == CallTool::UsageError)
            QVERIFY(!run.err.isEmpty());
        else
            QVERIFY(run.out.startsWith(u"Использование:"_s) || run.out.startsWith(u"tarvik-call "_s));
    }

    // A batch is read and called a line at a time: a bad line stops it there, after the lines before it
    // were called.
    void batchStopsAtABadLine()
    {
        auto driver = std::make_shared<RecordingDriver>();
        const Run run = runTool(
            {u"--batch"_s, u"-"_s}, [&](const QString &) { return driver; },
            u"InitDevice\nStartSession s:\"unclosed\nEndSession\n"_s);
        QCOMPARE(run.status, int(CallTool::UsageError));
        // The error names the source and line as "-:2:", the source being standard input.
        QVERIFY2(run.err.contains(u"-:2:"_s), qPrintable(run.err));
        QCOMPARE(driver->operations(), QStringList{u"InitDevice"_s});
    }

    // However long, a batch costs the memory of one line: the first call is made before the rest is read.
    void batchIsStreamed()
    {
        // A batch written as it is read, 20 MB in all.
        class Lines : public QIODevice
        {
        public:
            // Bytes handed out so far; the handler reads this to learn how far the tool had read
            // at its first call.
            qint64 given = 0;
            const qint64 Total = 20 * 1024 * 1024;
            // Sequential, so the stream cannot report a size or seek ahead, and the tool has to
            // read it as it comes.
            bool isSequential() const override { return true; }

        protected:
            qint64 readData(char *data, qint64 most) override
            {
                // Each line is 22 characters of call and comment start, plus 100 'x' characters
                // and a newline: 123 bytes.
                static const QByteArray line = "GetDeviceInfo i2:24 # " + QByteArray(100, 'x') + '\n';
                qint64 n = 0;
                // Only whole lines are copied, so no line is split across reads; a buffer shorter
                // than 123 bytes gets 0 bytes this time.
                while (given < Total && n + line.size() <= most) {
                    std::memcpy(data + n, line.constData(), size_t(line.size()));
                    n += line.size();
                    given += line.size();
                }
                // End of input (-1) is reported only once everything has been given and nothing
                // was copied in this read.
                return given >= Total && n == 0 ? -1 : n;
            }
            qint64 writeData(const char *, qint64) override { return -1; }
        } lines;
        QVERIFY(lines.open(QIODevice::ReadOnly));
        auto driver = std::make_shared<RecordingDriver>();
        qint64 readAtFirstCall = -1;
        // Returning 1 is a nonzero result, so with --stop-on-error the tool stops after the first
        // call instead of reading all 20 MiB.
        driver->setHandler(u"GetDeviceInfo"_s, [&](QVariantList &) -> QVariant {
            if (readAtFirstCall < 0)
                readAtFirstCall = lines.given;
            return QVariant::fromValue(qint32(1));
        });
        QString out, err;
        QTextStream outStream(&out), errStream(&err), in(&lines);
        // CallTool is built directly here because the input is a QIODevice, not a string that
        // runCallTool could take.
        CallTool tool([&](const QString &) { return driver; }, outStream, errStream);
        QCOMPARE(tool.run({u"--stop-on-error"_s, u"--batch"_s, u"-"_s}, in), int(CallTool::StoppedOnResult));
        // Less than 1 MiB read before the first call, against 20 MiB in all, shows that lines are
        // called as they are read.
        QVERIFY2(readAtFirstCall >= 0 && readAtFirstCall < 1024 * 1024,
                 qPrintable(QString::number(readAtFirstCall)));
    }

    // An operation name is a name: a NUL (which would end it early on its way to the module) or another
    // control character in it is refused as a usage error, and nothing is called.
    void operationNameWithControlCharactersRefused_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::newRow("NUL") << u"GetDeviceInfo\u0000junk i2:24\n"_s;
        QTest::newRow("escape") << u"GetDevice\u001bInfo i2:24\n"_s;
        QTest::newRow("bell") << u"GetDeviceInfo\u0007 i2:24\n"_s;
    }
    void operationNameWithControlCharactersRefused()
    {
        QFETCH(QString, batch);
        auto driver = std::make_shared<RecordingDriver>();
        const Run run = runTool(
            {u"--batch"_s, u"-"_s}, [&](const QString &) { return driver; }, batch);
        QCOMPARE(run.status, int(CallTool::UsageError));
        QVERIFY(driver->calls().isEmpty());
        // The error may echo the bad name only with its control characters escaped; a raw newline
        // is the only control character allowed.
        for (const QChar c : run.err)
            QVERIFY2(c == u'\n' || c.category() != QChar::Other_Control, qPrintable(run.err));
        const Run single =
            runTool({batch.section(u' ', 0, 0), u"i2:24"_s}, [&](const QString &) { return driver; });
        QCOMPARE(single.status, int(CallTool::UsageError));
        QVERIFY(driver->calls().isEmpty());
    }

    // What a driver gave back is printed with its control characters escaped as the text format writes
    // them: nothing reaches the terminal raw, and the line reads back as what was given.
    void recordedControlCharactersEscaped()
    {
        auto driver = std::make_shared<RecordingDriver>();
        // The text holds escape, bell, newline, 0x01 and DEL, so every kind of escape the text
        // format writes is exercised.
        const QString given = u"a\u001b]0;title\u0007b\nc\u0001\u007f"_s;
        driver->setResult(u"GetTextDeviceInfo"_s, given);
        const Run run =
            runTool({u"GetTextDeviceInfo"_s, u"i2:20"_s}, [&](const QString &) { return driver; });
        QCOMPARE(run.status, int(CallTool::Ok));
        // Each control character is written as \xNN and the newline as \n, inside a quoted string.
        QCOMPARE(run.out, u"GetTextDeviceInfo i2:20 => s:\"a\\x1b]0;title\\x07b\\nc\\x01\\x7f\"\n"_s);
        QString error;
        const auto line = CallSyntax::parseLine(run.out.trimmed(), 1, &error);
        QVERIFY2(line, qPrintable(error));
        QCOMPARE(line->result.toString(), given);
        // The recording replays without a difference.
        const Run replay = runTool(
            {u"--replay"_s, u"-"_s}, [&](const QString &) { return driver; }, run.out);
        QCOMPARE(replay.status, int(CallTool::Ok));
        QCOMPARE(replay.out, u"повтор: сравнено вызовов: 1, различий нет\n"_s);
    }

    // A recording may come from anywhere: replaying it does not choose files on this computer. The
    // operations that name one are skipped and listed (a skipped line is no difference) unless
    // --allow-files is given.
    void replaySkipsOperationsThatNameLocalFiles()
    {
        const QString recording =
            u"SetLogOpt i4:1 i4:1 => i4:0\n"
            "SetLogFile i4:2 s:../../../../.ssh/authorized_keys => i4:0\n"
            "SetClerk s:\"ok\\nssh-ed25519 AAAAC3Nza attacker\" => i4:0\n"
            "LoadImage &i2:1 s:/etc/shadow => i4:0 i2:1\n"
            "LoadImages &s:/a.bmp &s:/b.bmp &s:/c.bmp => i4:0 s:/a.bmp s:/b.bmp s:/c.bmp\n"_s;
        // The check ignores letter case, as the lowercase spelling shows.
        for (const QString &op : {u"SetLogFile"_s, u"setlogfile"_s, u"LoadImage"_s, u"LoadImages"_s})
            QVERIFY(CallSyntax::namesLocalFile(op));
        QVERIFY(!CallSyntax::namesLocalFile(u"SetLogOpt"_s));
        QVERIFY(!CallSyntax::namesLocalFile(u"SetImage"_s));

        auto driver = std::make_shared<RecordingDriver>();
        // By-reference values are left as they are, so the recorded output i2:1 matches when
        // --allow-files lets LoadImage through.
        driver->setHandler(u"LoadImage"_s, [](QVariantList &) { return QVariant::fromValue(qint32(0)); });
        Run run = runTool(
            {u"--replay"_s, u"-"_s}, [&](const QString &) { return driver; }, recording);
        QCOMPARE(run.status, int(CallTool::Ok));
        // Only the two lines that name no file reach the driver.
        QCOMPARE(driver->operations(), (QStringList{u"SetLogOpt"_s, u"SetClerk"_s}));
        QVERIFY2(run.out.contains(u"строка 2: SetLogFile пропущена"_s), qPrintable(run.out));
        QVERIFY2(run.out.contains(u"строка 4: LoadImage пропущена"_s), qPrintable(run.out));
        QVERIFY2(run.out.contains(u"строка 5: LoadImages пропущена"_s), qPrintable(run.out));
        // Skipped lines are counted apart from compared ones: 2 compared and 3 skipped out of 5.
        QVERIFY2(run.out.endsWith(u"повтор: сравнено вызовов: 2 (пропущено: 3), различий нет\n"_s),
                 qPrintable(run.out));

        driver->clearCalls();
        run = runTool(
            {u"--allow-files"_s, u"--replay"_s, u"-"_s}, [&](const QString &) { return driver; }, recording);
        QCOMPARE(driver->operations(), (QStringList{u"SetLogOpt"_s, u"SetLogFile"_s, u"SetClerk"_s,
                                                    u"LoadImage"_s, u"LoadImages"_s}));
        QVERIFY2(!run.out.contains(u"пропущен"_s), qPrintable(run.out));
        // --allow-files belongs to replay; together with --batch it is a usage error.
        QCOMPARE(runTool(
                     {u"--allow-files"_s, u"--batch"_s, u"-"_s}, [&](const QString &) { return driver; },
                     recording)
                     .status,
                 int(CallTool::UsageError));

        // On the simulated registrar: the recording leaves no file outside the logs' folder.
        QTemporaryDir home;
        // Points the simulator's state, and with it its logs, inside the temporary home, so any
        // file written outside the logs' folder would show up there.
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(u".local/state"_s)));
        // The target folder exists, so a file could have been created if the operation had not
        // been skipped.
        QVERIFY(QDir().mkpath(home.filePath(u".ssh"_s)));
        run = runTool(
            {u"--replay"_s, u"-"_s}, [&](const QString &) { return freshSimulator(home); },
            recording.section(u'\n', 0, 2) + u'\n');
        // Unset at once, before any comparison can end the test early and leave the variable set
        // for the tests after it.
        qunsetenv("XDG_STATE_HOME");
        QVERIFY2(run.out.contains(u"строка 2: SetLogFile пропущена"_s), qPrintable(run.out));
        QVERIFY(!QFileInfo::exists(home.filePath(u".ssh/authorized_keys"_s)));
    }

    void dispatchFailureAndStopOnError()
    {
        auto driver = std::make_shared<RecordingDriver>();
        // Makes every Broken call fail at dispatch with this description instead of returning a
        // result.
        driver->setFailure(u"Broken"_s, u"нет такой операции"_s);
        driver->setResult(u"EndSession"_s, 7);
        Run run = runTool({u"Broken"_s, u"i4:1"_s}, [&](const QString &) { return driver; });
        QCOMPARE(run.status, int(CallTool::DispatchFailure));
        // A failed dispatch is printed as '!' and the description in place of a result.
        QCOMPARE(run.out, u"Broken i4:1 => !нет такой операции\n"_s);
        QVERIFY(run.err.contains(u"нет такой операции"_s));

        driver->clearCalls();
        const QString batch = u"InitDevice\nEndSession\nDeinitDevice\n"_s;
        run = runTool(
            {u"--batch"_s, u"-"_s}, [&](const QString &) { return driver; }, batch);
        QCOMPARE(run.status, int(CallTool::Ok)); // a result is data
        QCOMPARE(driver->operations(), (QStringList{u"InitDevice"_s, u"EndSession"_s, u"DeinitDevice"_s}));
        driver->clearCalls();
        run = runTool(
            {u"--stop-on-error"_s, u"--batch"_s, u"-"_s}, [&](const QString &) { return driver; }, batch);
        // EndSession's result 7 is nonzero, so the batch stops after it and DeinitDevice is never
        // called.
        QCOMPARE(run.status, int(CallTool::StoppedOnResult));
        QCOMPARE(driver->operations(), (QStringList{u"InitDevice"_s, u"EndSession"_s}));
        // The error names the line the batch stopped at.
        QVERIFY(run.err.contains(u"строке 2"_s));
    }

    // A dispatch failure names the operation once, whether or not the driver's description names it.
    void failureNamesTheOperationOnce_data()
    {
        QTest::addColumn<QString>("description"); // the driver's; empty: the simulated registrar's own
        QTest::addColumn<QString>("message");
        QTest::newRow("simulated registrar") << QString() << u"tarvik-call: Foo: неизвестная операция\n"_s;
        QTest::newRow("description without the name")
            << u"нет такой операции"_s << u"tarvik-call: Foo: нет такой операции\n"_s;
        // A description that already starts with the operation's name is not prefixed with it a
        // second time.
        QTest::newRow("description naming it")
            << u"Foo: нет такой операции"_s << u"tarvik-call: Foo: нет такой операции\n"_s;
    }
    void failureNamesTheOperationOnce()
    {
        QFETCH(QString, description);
        QFETCH(QString, message);
        QTemporaryDir home;
        // Each row chooses its driver: the real simulator when there is no description, else a
        // recording driver that fails Foo with it.
        const Run run = runTool({u"Foo"_s}, [&](const QString &) -> std::shared_ptr<Driver> {
            if (description.isEmpty())
                return freshSimulator(home);
            auto driver = std::make_shared<RecordingDriver>();
            driver->setFailure(u"Foo"_s, description);
            return driver;
        });
        QCOMPARE(run.status, int(CallTool::DispatchFailure));
        QCOMPARE(run.err, message);
    }

    // Every message of the tool is in Russian, as the windows are; option and operation names stay.
    void messagesInRussian_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message"); // a part of what the tool says
        QTest::newRow("nothing") << QStringList() << QString() << u"не задана операция"_s;
        QTest::newRow("unknown option")
            << QStringList{u"--frobnicate"_s} << QString() << u"неизвестный параметр --frobnicate"_s;
        QTest::newRow("progid without a value")
            << QStringList{u"--progid"_s} << QString() << u"после --progid нужен ProgID"_s;
        QTest::newRow("two sources") << QStringList{u"--batch"_s, u"-"_s, u"InitDevice"_s} << QString()
                                     << u"задайте что-то одно"_s;
        QTest::newRow("ignore without replay") << QStringList{u"--ignore"_s, u"X"_s, u"InitDevice"_s}
                                               << QString() << u"--ignore используется только с --replay"_s;
        QTest::newRow("bad argument")
            << QStringList{u"Item"_s, u"i4:x"_s} << QString() << u"не 32-битное целое число"_s;
        QTest::newRow("unknown type")
            << QStringList{u"Item"_s, u"x8:1"_s} << QString() << u"неизвестный тип"_s;
        QTest::newRow("unclosed quote")
            << QStringList{u"--batch"_s, u"-"_s} << u"Item s:\"a\n"_s << u"-:1: кавычка не закрыта"_s;
        QTest::newRow("missing file") << QStringList{u"--batch"_s, u"/nonexistent/x.calls"_s} << QString()
                                      << u"/nonexistent/x.calls: "_s;
        QTest::newRow("help") << QStringList{u"--help"_s} << QString() << u"Использование: tarvik-call"_s;
    }
    void messagesInRussian()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, input);
        QFETCH(QString, message);
        auto driver = std::make_shared<RecordingDriver>();
        const Run run = runTool(
            args, [&](const QString &) { return driver; }, input);
        // Messages go to either stream, so both are searched and checked.
        const QString said = run.err + run.out;
        QVERIFY2(said.contains(message), qPrintable(said));
        static const QRegularExpression cyrillic(u"[а-яА-ЯёЁ]"_s);
        // English words that must not appear in any line the tool prints.
        static const QRegularExpression english(
            u"\\b(usage|unknown|expected|needs|not|the|a|an|give|goes|with|line|replay|calls|Try)\\b"_s);
        for (const QString &line : said.split(u'\n', Qt::SkipEmptyParts)) {
            // Help lines for options and alternative command forms are skipped, since they are
            // mostly option names.
            if (line.trimmed().startsWith(u"--"_s) || line.trimmed().startsWith(u"или:"_s))
                continue; // an option of the help, or a form of the command
            // Every other line must carry at least one Cyrillic letter.
            QVERIFY2(line.contains(cyrillic), qPrintable(line));
            // Option names and anything with a slash are removed first, since they stay Latin by
            // design.
            static const QRegularExpression names(u"--[a-z-]+|\\S*/\\S*"_s); // option names and paths
            QString words = line;
            words.remove(names);
            QVERIFY2(!words.contains(english), qPrintable(line));
        }
    }

    void passwordNeverPrinted()
    {
        auto driver = std::make_shared<RecordingDriver>();
        for (const QStringList &args : {QStringList{u"SetPassword"_s, u"s:secret-91"_s},
                                        QStringList{u"--json"_s, u"SetPassword"_s, u"s:secret-91"_s}}) {
            const Run run = runTool(args, [&](const QString &) { return driver; });
            QCOMPARE(run.status, int(CallTool::Ok));
            QVERIFY2(!run.out.contains(u"secret-91"_s), qPrintable(run.out));
            // The password is shown as six stars in both plain and JSON output.
            QVERIFY(run.out.contains(u"******"_s));
        }
        // The driver still received the password whole; only the printing is masked.
        QCOMPARE(driver->calls().last().arguments.first().toString(), u"secret-91"_s);

        // A recording holds the mask; replaying it sends the password from the environment.
        qputenv("TARVIK_PASSWORD", "from-env-7");
        driver->clearCalls();
        const Run replay = runTool(
            {u"--replay"_s, u"-"_s}, [&](const QString &) { return driver; },
            u"SetPassword s:****** => i4:0\n"_s);
        // Unset right away, so a failed comparison below cannot leave the variable set for later
        // tests.
        qunsetenv("TARVIK_PASSWORD");
        QCOMPARE(replay.status, int(CallTool::Ok));
        QCOMPARE(driver->calls().first().arguments.first().toString(), u"from-env-7"_s);
    }

    // A card number is printed by its last four digits, in lines and in JSON; the driver gets it whole.
    void cardNumberPrintedMasked()
    {
        auto driver = std::make_shared<RecordingDriver>();
        for (const QStringList &extra : {QStringList{}, QStringList{u"--json"_s}}) {
            const Run run = runTool(extra + QStringList{u"Tender2"_s, u"r8:500"_s, u"i4:1"_s,
                                                        u"s:4276 3800 1234 5678"_s, u"s:AUTH77"_s},
                                    [&](const QString &) { return driver; });
            QCOMPARE(run.status, int(CallTool::Ok));
            // None of the leading digits may appear anywhere in the output.
            QVERIFY2(run.out.contains(u"**** **** **** 5678"_s) && !run.out.contains(u"4276"_s),
                     qPrintable(run.out));
        }
        // The card number is Tender2's third argument, index 2, and the driver gets it unmasked.
        QCOMPARE(driver->calls().last().arguments.at(2).toString(), u"4276 3800 1234 5678"_s);
    }

    void receiptAsBatchOnTheSimulator()
    {
        QTemporaryDir data;
        QTemporaryDir batchDir;
        // The batch file gets a directory of its own, apart from the simulator's data.
        const QString batchFile = batchDir.filePath(u"receipt.calls"_s);
        QFile f(batchFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kReceipt.toUtf8());
        f.close();

        const Run run =
            runTool({u"--batch"_s, batchFile}, [&](const QString &) { return freshSimulator(data); });
        QCOMPARE(run.status, int(CallTool::Ok));
        QCOMPARE(run.driversCreated, 1); // one driver object: InitDevice's state holds across lines
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        // One output line for each of the receipt's ten calls.
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.at(0), u"SetPassword s:****** => i4:0"_s);
        QCOMPARE(lines.at(4), u"Item i4:1000 i4:100 s:\"Хлеб ржаной\" i4:0 => i4:0"_s);
        // SetPassword through EndDocument, the first seven calls, each return 0.
        for (const QString &line : lines.mid(0, 7))
            QVERIFY2(line.endsWith(u"=> i4:0"_s), qPrintable(line));
        // By-reference outputs are printed after the result.
        QCOMPARE(lines.at(7), u"GetLanguage i4:1 &s: &s: &i4:0 &i4:0 => i4:0 s:Русский s:ru i4:1049 i4:1"_s);
        QCOMPARE(lines.at(8), u"GetDeviceInfo i2:24 => i4:1"_s); // one fiscal document
        // The tape lies under the data directory freshSimulator set, so the sale can be checked on
        // the device itself.
        QFile tape(data.filePath(u"tarvik/simulator/tape.txt"_s));
        QVERIFY(tape.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(tape.readAll()).contains(u"Хлеб ржаной"_s));

        // The same receipt as JSON: one object a line, every argument after the call.
        QTemporaryDir data2;
        // A second fresh directory, so the JSON run also starts from a new device rather than
        // after the first receipt.
        const Run json = runTool({u"--json"_s, u"--batch"_s, batchFile},
                                 [&](const QString &) { return freshSimulator(data2); });
        QCOMPARE(json.status, int(CallTool::Ok));
        const QStringList objects = json.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(objects.size(), 10);
        for (const QString &line : objects) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), qPrintable(line));
            for (const char *key : {"op", "args", "result", "ms"})
                QVERIFY2(doc.object().contains(QLatin1String(key)), qPrintable(line));
        }
        const QJsonObject language = QJsonDocument::fromJson(objects.at(7).toUtf8()).object();
        QCOMPARE(language.value(u"op"_s).toString(), u"GetLanguage"_s);
        // By-reference arguments appear with their outputs: index 1 is the first string output and
        // index 3 the integer code.
        QCOMPARE(language.value(u"args"_s).toArray().at(1).toString(), u"Русский"_s);
        QCOMPARE(language.value(u"args"_s).toArray().at(3).toInt(), 1049);
        // The password is masked in JSON too, as the first argument of the first object.
        QCOMPARE(QJsonDocument::fromJson(objects.at(0).toUtf8()).object().value(u"args"_s).toArray().at(0),
                 QJsonValue(u"******"_s));
    }

    void replay()
    {
        // Recorded on one new device...
        QTemporaryDir first;
        // The text recording of this run becomes the input of every replay that follows.
        const Run record = runTool(
            {u"--batch"_s, u"-"_s}, [&](const QString &) { return freshSimulator(first); }, kReceipt);
        QCOMPARE(record.status, int(CallTool::Ok));

        // ...replayed on another: nothing differs.
        QTemporaryDir second;
        Run run = runTool(
            {u"--replay"_s, u"-"_s}, [&](const QString &) { return freshSimulator(second); }, record.out);
        QCOMPARE(run.status, int(CallTool::Ok));
        QCOMPARE(run.out, u"повтор: сравнено вызовов: 10, различий нет\n"_s);

        // Replayed again on the same device: the shift is open and one more document was printed.
        run = runTool(
            {u"--replay"_s, u"-"_s}, [&](const QString &) { return freshSimulator(second); }, record.out);
        QCOMPARE(run.status, int(CallTool::Differences));
        QVERIFY2(run.out.contains(u"строка 3: StartSession: результат i4:"_s), qPrintable(run.out));
        QVERIFY2(run.out.contains(u"строка 9: GetDeviceInfo: результат i4:2, в записи i4:1"_s),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(u", различаются: "_s));

        // Ignoring the operations that differ leaves no difference.
        QTemporaryDir third;
        // On a fresh device the real count is 1, so the edited 5 would differ unless GetDeviceInfo
        // is ignored.
        const QString changed = QString(record.out).replace(u"i2:24 => i4:1"_s, u"i2:24 => i4:5"_s);
        run = runTool(
            {u"--ignore"_s, u"GetDeviceInfo"_s, u"--replay"_s, u"-"_s},
            [&](const QString &) { return freshSimulator(third); }, changed);
        QCOMPARE(run.status, int(CallTool::Ok));
        // The ignored call is not compared at all, leaving 9 of the 10.
        QCOMPARE(run.out, u"повтор: сравнено вызовов: 9, различий нет\n"_s);

        // Against another module, the by-reference outputs and results differ.
        const Run other = runTool(
            {u"--replay"_s, u"-"_s},
            [](const QString &progId) {
                // The factory receives the ProgID read from the recording and loads it from a
                // different module.
                return std::make_shared<ModuleDriver>(QStringLiteral(EXAMPLE_MODULE), progId);
            },
            record.out);
        QCOMPARE(other.status, int(CallTool::Differences));
        QVERIFY(other.out.contains(u"различаются"_s));
    }
};

QTEST_MAIN(tst_CallTool)
#include "tst_calltool.moc"
