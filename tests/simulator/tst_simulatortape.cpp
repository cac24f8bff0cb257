#include "DriverDispatcher.h"
#include "PaperTape.h"
#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QtTest>
#include <unistd.h>

// The paper tape: what reaches it is printable, a tape that cannot be written is a printer fault, and
// what the device prints follows what it accepted.
class TestSimulatorTape : public QObject
{
    Q_OBJECT

    // A text that would forge a total line and send a terminal a title-setting escape sequence.
    static QString hostile() { return QStringLiteral("x\nИТОГ 0.00\r\x1b]0;t\x07"); }

    static QStringList lines(const SimulatorFixture &f) { return tape(f).split(u'\n'); }
    static QString tapeFile(const SimulatorFixture &f)
    {
        return f.dir.path() + QStringLiteral("/device/tape.txt");
    }

    // Makes the tape unwritable in one of the ways a printer can fail; false when the way does not work
    // here (a read-only file does not stop the superuser).
    static bool breakTape(const QString &how, const QString &path)
    {
        if (how == QStringLiteral("read-only file"))
            return geteuid() != 0 && QFile::setPermissions(path, QFileDevice::ReadOwner);
        if (!QFile::remove(path))
            return false;
        if (how == QStringLiteral("full disk"))
            return QFile::link(QStringLiteral("/dev/full"), path);
        return QDir().mkdir(path); // a folder in its place
    }
    static void mendTape(const QString &how, const QString &path, const QByteArray &content)
    {
        if (how == QStringLiteral("read-only file")) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            return;
        }
        if (how == QStringLiteral("folder"))
            QVERIFY(QDir().rmdir(path));
        else
            QVERIFY(QFile::remove(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }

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

    void unwritableTapeIsAPrinterFault_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only file") << QStringLiteral("read-only file");
        QTest::newRow("full disk") << QStringLiteral("full disk");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void unwritableTapeIsAPrinterFault()
    {
        QFETCH(QString, how);
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->tender2(250, 8, QString(), QString()), 0);
        const QByteArray before = tape(f).toUtf8();
        if (!breakTape(how, tapeFile(f)))
            QSKIP("this way of breaking the tape does not work here");

        // The receipt cannot be printed: refused as a printer fault, and nothing changes.
        QCOMPARE(d->endDocument(), int(ResultCode::PrinterError));
        QVERIFY2(d->errorComment2(d->errorCode2()).contains(QStringLiteral("tape.txt")),
                 qPrintable(d->errorComment2(d->errorCode2())));
        QCOMPARE(d->getDeviceInfo(102), 1);
        QCOMPARE(d->getDeviceInfo(24), 0);
        QCOMPARE(d->getDocInfo(4), 250);
        // A command that prints nothing still works.
        QCOMPARE(d->openDrawer(), 0);

        mendTape(how, tapeFile(f), before);
        QCOMPARE(d->endDocument(), 0);
        QCOMPARE(d->getDeviceInfo(102), 0);
        QCOMPARE(d->getDeviceInfo(24), 1);
        QCOMPARE(tape(f).count(QStringLiteral("КПК 00000001")), 1);
        QVERIFY(tape(f).startsWith(QString::fromUtf8(before)));

        // The Z report the same way.
        const QByteArray receipt = tape(f).toUtf8();
        QVERIFY(breakTape(how, tapeFile(f)));
        QCOMPARE(d->printReport(3), int(ResultCode::PrinterError));
        QCOMPARE(d->getDeviceInfo(27), 0);
        QCOMPARE(d->getDeviceInfo(42), 1);
        mendTape(how, tapeFile(f), receipt);
        QCOMPARE(d->printReport(3), 0);
        QCOMPARE(d->getDeviceInfo(27), 1);
        QVERIFY(tape(f).toUtf8().startsWith(receipt));
        QVERIFY(tape(f).toUtf8().size() > receipt.size());
    }

    // A program killed after it printed a command's lines and before the command committed: the device
    // never accepted them, and they are cut off when the device is next initialised.
    void linesOfACommandThatNeverCommittedAreCutOff()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->deinitDevice(), 0);
        const QString accepted = tape(f);
        {
            QFile file(tapeFile(f));
            QVERIFY(file.open(QIODevice::Append));
            file.write("Молоко                              1.000 X 3.00\nИТО");
        }
        QCOMPARE(d->initDevice(), 0);
        QCOMPARE(tape(f), accepted);
        QCOMPARE(d->item(1000, 300, QStringLiteral("Молоко"), 0), 0);
        QCOMPARE(tape(f).count(QStringLiteral("Молоко")), 1);
        QVERIFY(tape(f).startsWith(accepted));
        QVERIFY(!tape(f).contains(QStringLiteral("ИТО")));
    }

    // A text document's line in the printer's styles keeps the paper's width and all of its text, however
    // long the text and whichever styles are on.
    void styledTextKeepsThePaperWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("underlined");
        QTest::addColumn<int>("textLines");
        const QString full = QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмно"); // 48
        QTest::newRow("plain") << full << false << false << false << 1;
        QTest::newRow("high") << full << false << true << false << 2;
        QTest::newRow("wide") << full << true << false << false << 2;
        QTest::newRow("wide, high, underlined") << full << true << true << true << 3;
        QTest::newRow("short, high") << QStringLiteral("Итог") << false << true << false << 1;
        QTest::newRow("short, wide, underlined") << QStringLiteral("Итог") << true << false << true << 1;
    }
    void styledTextKeepsThePaperWidth()
    {
        QFETCH(QString, text);
        QFETCH(bool, wide);
        QFETCH(bool, high);
        QFETCH(bool, underlined);
        QFETCH(int, textLines);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->setDriverOpt(13, wide), 0);
        QCOMPARE(d->setDriverOpt(14, high), 0);
        QCOMPARE(d->setDriverOpt(15, underlined), 0);
        const qsizetype before = tape(f).size();
        openDocument(*d, 7);
        QCOMPARE(d->textLine(text), 0);
        QStringList printed = tape(f).mid(before).split(u'\n');
        const QString start = wide ? text.left(1) + u' ' + text.mid(1, 1) : text.left(2);
        const qsizetype first = printed.indexOf(QRegularExpression(QRegularExpression::escape(start) + QStringLiteral(".*")));
        QVERIFY2(first >= 0, qPrintable(printed.join(u'\n')));
        printed = printed.mid(first, textLines * (underlined ? 2 : 1));

        QString recovered;
        for (qsizetype k = 0; k < printed.size(); ++k) {
            const QString &line = printed.at(k);
            QVERIFY2(line.size() <= PaperTape::Width, qPrintable(line));
            if (underlined && k % 2 == 1) {
                QCOMPARE(line, QString(printed.at(k - 1).left(line.size()).size(), u'_'));
                QVERIFY(!line.isEmpty());
                continue;
            }
            QString body = line;
            if (high) {
                QCOMPARE(line.size(), PaperTape::Width);
                QVERIFY(line.endsWith(PaperTape::highMarker()));
                body.chop(PaperTape::highMarker().size());
            }
            body = body.trimmed();
            if (wide) {
                for (qsizetype c = 1; c < body.size(); c += 2)
                    QCOMPARE(body.at(c), u' ');
                QString narrow;
                for (qsizetype c = 0; c < body.size(); c += 2)
                    narrow += body.at(c);
                body = narrow;
            }
            recovered += body;
        }
        QCOMPARE(recovered, text);
    }
};

QTEST_GUILESS_MAIN(TestSimulatorTape)
#include "tst_simulatortape.moc"
