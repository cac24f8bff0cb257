// The catalogue of driver operations: it is the operations the simulated registrar's dispatcher answers,
// with arguments of types the dispatcher takes; tarvik-call lists and describes it; the text form of
// calls masks and skips by it.
#include "CallSyntax.h"
#include "CallTool.h"
#include "CallToolRun.h"
#include "DriverDispatcher.h"
#include "OperationCatalogue.h"
#include "RecordingDriver.h"
#include "TarvikDevice.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Run = CallToolRun;

Run runTool(const QStringList &args)
{
    return runCallTool(args, [](const QString &) { return std::make_shared<RecordingDriver>(); });
}

// A value of the type as the text form of calls writes it.
QString sample(const QString &type)
{
    if (type == u"dt"_s)
        return u"dt:2026-03-02"_s;
    if (type == u"s"_s)
        return u"s:1"_s;
    if (type == u"b"_s)
        return u"b:0"_s;
    return type + u":1"_s;
}

} // namespace

class tst_OperationCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // The catalogue is every operation the simulated registrar answers, and nothing else.
    void namesAreTheSimulatorsOperations()
    {
        QStringList names;
        for (const auto &op : OperationCatalogue::operations())
            names << op.name;
        QCOMPARE(names, DriverDispatcher::operations());
    }

    // Each operation's arguments are as many as the dispatcher takes, of types it takes, and marked by
    // reference exactly where the driver writes them back.
    void argumentsMatchTheDispatcher_data()
    {
        QTest::addColumn<QString>("operation");
        for (const auto &op : OperationCatalogue::operations())
            QTest::newRow(qPrintable(op.name)) << op.name;
    }
    void argumentsMatchTheDispatcher()
    {
        QFETCH(QString, operation);
        const OperationCatalogue::Operation *op = OperationCatalogue::find(operation);
        QVERIFY(op);
        const auto signature = DriverDispatcher::signature(operation);
        QVERIFY(signature);
        QCOMPARE(op->arguments.size(), signature->size());
        for (qsizetype i = 0; i < op->arguments.size(); ++i) {
            const OperationCatalogue::Argument &a = op->arguments.at(i);
            const char s = signature->at(i);
            QCOMPARE(a.byRef, s == 'o');
            QVERIFY2(!a.name.isEmpty() && !a.name.contains(u' '), qPrintable(a.name));
            const QStringList allowed = s == 'i'   ? QStringList{u"i2"_s, u"i4"_s, u"b"_s}
                                        : s == 'd' ? QStringList{u"r8"_s}
                                        : s == 't' ? QStringList{u"dt"_s}
                                        : s == 's' || s == 'q'
                                            ? QStringList{u"s"_s}
                                            : QStringList{u"i2"_s, u"i4"_s, u"r8"_s, u"s"_s, u"b"_s};
            QVERIFY2(allowed.contains(a.type), qPrintable(u"argument %1: %2"_s.arg(i + 1).arg(a.type)));
        }
        QVERIFY(!op->description.isEmpty());

        // A call written by the catalogue is taken by the dispatcher: a result, never a dispatch failure.
        QStringList tokens{op->name};
        for (const auto &a : op->arguments)
            tokens << (a.byRef ? u"&"_s : QString()) + sample(a.type);
        QString error;
        const auto line = CallSyntax::parseLine(tokens.join(u' '), 1, &error);
        QVERIFY2(line, qPrintable(error));
        QVariantList args;
        for (const auto &a : line->arguments)
            args << a.value;
        QTemporaryDir data;
        SimulatorSettings settings;
        settings.dataDirectory = data.path();
        TarvikDevice device(settings);
        DriverDispatcher dispatcher(device);
        QVariant result;
        QVERIFY2(dispatcher.invoke(op->name, args, &result, &error), qPrintable(error));
    }

    // What the text form of calls and the call journal mask and skip comes from the catalogue.
    void specialArguments_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("password");
        QTest::addColumn<int>("card");
        QTest::addColumn<bool>("localFile");
        QTest::newRow("SetPassword") << u"SetPassword"_s << 0 << -1 << false;
        QTest::newRow("setpassword") << u"setpassword"_s << 0 << -1 << false;
        QTest::newRow("Tender2") << u"Tender2"_s << -1 << 2 << false;
        QTest::newRow("SetLogFile") << u"SetLogFile"_s << -1 << -1 << true;
        QTest::newRow("LoadImage") << u"LoadImage"_s << -1 << -1 << true;
        QTest::newRow("LoadImages") << u"LoadImages"_s << -1 << -1 << true;
        QTest::newRow("Item") << u"Item"_s << -1 << -1 << false;
        QTest::newRow("unknown") << u"NoSuchOperation"_s << -1 << -1 << false;
    }
    void specialArguments()
    {
        QFETCH(QString, operation);
        QFETCH(int, password);
        QFETCH(int, card);
        QFETCH(bool, localFile);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(CallSyntax::isPassword(operation, i), i == password);
            QCOMPARE(CallSyntax::isCardNumber(operation, i), i == card);
        }
        QCOMPARE(CallSyntax::namesLocalFile(operation), localFile);
        if (const auto *op = OperationCatalogue::find(operation)) {
            if (password >= 0)
                QCOMPARE(op->arguments.at(password).type, u"s"_s);
            if (card >= 0)
                QCOMPARE(op->arguments.at(card).type, u"s"_s);
        }
    }

    // --list: every operation, one a line, in the catalogue's order, each starting with its name.
    void list()
    {
        const Run run = runTool({u"--list"_s});
        QCOMPARE(run.status, int(CallTool::Ok));
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), OperationCatalogue::operations().size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto &op = OperationCatalogue::operations().at(i);
            QCOMPARE(lines.at(i), op.line());
            QVERIFY(lines.at(i).startsWith(op.name + u' '));
        }
        QVERIFY(run.out.contains(
            u"\nGetLanguage i4:номер &s:название &s:код &i4:идентификатор &i4:по_умолчанию  # "_s));
        QVERIFY(run.out.contains(
            u"\nItem i4:количество i4:цена s:название i4:налог  # Регистрация товарной позиции\n"_s));
    }

    void describe_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // a part of it
        QTest::newRow("Item")
            << QStringList{u"--describe"_s, u"Item"_s} << int(CallTool::Ok)
            << u"Item i4:количество i4:цена s:название i4:налог  # Регистрация товарной позиции\n"_s
            << QString();
        QTest::newRow("any case") << QStringList{u"--describe"_s, u"voiditem"_s} << int(CallTool::Ok)
                                  << OperationCatalogue::find(u"VoidItem"_s)->line() + u'\n' << QString();
        QTest::newRow("unknown")
            << QStringList{u"--describe"_s, u"Foo"_s} << int(CallTool::UsageError) << QString()
            << u"tarvik-call: неизвестная операция «Foo» (все операции: tarvik-call --list)"_s;
        QTest::newRow("nothing to describe") << QStringList{u"--describe"_s} << int(CallTool::UsageError)
                                             << QString() << u"после --describe нужно имя операции"_s;
    }
    void describe()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = runTool(args);
        QCOMPARE(run.status, status);
        QCOMPARE(run.out, out);
        QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.contains(err), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(tst_OperationCatalogue)
#include "tst_operationcatalogue.moc"
