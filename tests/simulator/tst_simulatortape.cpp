#include "DriverDispatcher.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

// The paper tape: what reaches it is printable, a tape that cannot be written is a printer fault, and
// what the device prints follows what it accepted.
class TestSimulatorTape : public QObject
{
    Q_OBJECT

    // A text that would forge a total line and send a terminal a title-setting escape sequence.
    static QString hostile() { return QStringLiteral("x\nИТОГ 0.00\r\x1b]0;t\x07"); }

    static QStringList lines(const SimulatorFixture &f) { return tape(f).split(u'\n'); }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void controlCharactersArePrintedAsSubstitutes_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("position name") << QStringLiteral("item");
        QTest::newRow("text line") << QStringLiteral("text");
        QTest::newRow("header line") << QStringLiteral("header");
        QTest::newRow("card number") << QStringLiteral("card");
    }
    void controlCharactersArePrintedAsSubstitutes()
    {
        QFETCH(QString, where);
        SimulatorFixture f;
        auto d = f.open();
        if (where == QStringLiteral("header"))
            QCOMPARE(d->setOrderHeader(1, hostile(), 0), 0);
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 150, where == QStringLiteral("item") ? hostile() : QStringLiteral("Хлеб"), 0),
                 0);
        if (where == QStringLiteral("text"))
            QCOMPARE(d->textLine(hostile()), 0);
        const QString card = where == QStringLiteral("card") ? hostile() : QString();
        QCOMPARE(d->tender2(150, 1, card, QString()), 0);
        if (d->getDeviceInfo(102))
            QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->printDuplicate(), 0); // the journal's copy is printed from what was printed

        const QString printed = tape(f);
        for (QChar c : printed) {
            if (c == u'\n')
                continue;
            QVERIFY2(
                c.category() != QChar::Other_Control,
                qPrintable(QStringLiteral("U+%1 on the tape").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
        }
        const QString shown = QStringLiteral("x·ИТОГ 0.00··]0;t·");
        QCOMPARE(printed.count(shown), 2); // the document and its duplicate
        for (const QString &line : lines(f))
            QVERIFY2(!line.startsWith(QStringLiteral("ИТОГ 0.00")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestSimulatorTape)
#include "tst_simulatortape.moc"
