/*
 * Checks the recording driver through the binding's single call point. The typed helpers reach
 * call() with Qt-typed arguments, which described() renders as value:type. Observers get each
 * call's inputs, its written-back outputs and its failure text. Scripted results are handed out in
 * turn.
 */
#include "RecordingDriver.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The binding's one observable call point and its typed helpers.
class tst_Driver : public QObject
{
    Q_OBJECT

private slots:
    void helpersPassTypedArguments()
    {
        RecordingDriver d;
        d.setResultFor(u"GetDeviceInfo"_s, 201, 6);
        // No result is set for StartDocument and the call is expected to answer 0; the qint32 and
        // qint16 casts show up as int and short in described().
        QCOMPARE(d.call(u"StartDocument"_s, qint32(1), qint16(2), u"1"_s, u"Кассир2"_s), 0);
        QCOMPARE(d.deviceInfo(201).toInt(), 6);
        // errorComment goes out as GetErrorComment with an int code, as the third described entry
        // shows.
        QCOMPARE(d.errorComment(5), u"Код 5"_s);
        QCOMPARE(d.described(), QStringList({u"StartDocument(1:int, 2:short, 1:QString, Кассир2:QString)"_s,
                                             u"GetDeviceInfo(201:short)"_s, u"GetErrorComment(5:int)"_s}));
    }

    void observersSeeResultsOutputsAndFailures()
    {
        RecordingDriver d;
        d.setHandler(u"GetLanguage"_s, [](QVariantList &args) {
            args[1] = u"Русский"_s;
            args[3] = qint32(1049);
            return QVariant(0);
        });
        d.setFailure(u"Broken"_s, u"нет такой операции"_s);
        QList<DriverCall> seen;
        const int id = d.addObserver([&](const DriverCall &c) { seen << c; });

        // Five slots as passed in; the handler fills slots 1 and 3, and those values come back in
        // args.
        QVariantList args{qint32(1), QString(), QString(), qint32(0), qint32(0)};
        d.dynamicCall(u"GetLanguage"_s, args);
        QCOMPARE(args[1].toString(), u"Русский"_s);
        QVERIFY_THROWS_EXCEPTION(DriverError, d.dynamicCall(u"Broken"_s));

        QCOMPARE(seen.size(), 2);
        // The observer's arguments keep the values as passed, so slot 1 is still empty, while
        // outputs hold what the handler wrote.
        QCOMPARE(seen[0].arguments[1].toString(), QString());
        QCOMPARE(seen[0].outputs[3].toInt(), 1049);
        // The failing call is still reported to the observer, with the failure text in error.
        QCOMPARE(seen[1].error, u"нет такой операции"_s);

        d.removeObserver(id);
        d.dynamicCall(u"EndSession"_s);
        // After removeObserver, the EndSession call is no longer counted.
        QCOMPARE(seen.size(), 2);
    }

    void scriptedResultsInOrder()
    {
        RecordingDriver d;
        d.setResults(u"InitDevice"_s, {20, 0});
        QCOMPARE(d.call(u"InitDevice"_s), 20);
        QCOMPARE(d.call(u"InitDevice"_s), 0);
        // Once the scripted list is used up, the call still answers 0.
        QCOMPARE(d.call(u"InitDevice"_s), 0);
    }
};

QTEST_GUILESS_MAIN(tst_Driver)
#include "tst_driver.moc"
