/*
 * Runs a simulated device through one working day and checks what the panel makes of the printed
 * tape. `day` drives a `SimulatorFixture`-opened device through a fixed series of documents and
 * returns the tape file's non-empty lines. `TapeIndex` splits those lines into documents, and the
 * tests check each document's number, kind, time and total. They also check that adding the lines
 * one at a time gives the same result as adding them all at once. The remaining tests check that
 * bold lines keep to the paper's width, and how `TapeExport` sorts single lines by kind and shows
 * them.
 */
#include "SimulatorFixture.h"
#include "TapeExport.h"
#include "TapeIndex.h"

#include <QLocale>
#include <functional>

// The paper tape as the panel reads it: the documents found on a real day's tape, found the same whether
// the lines come at once or one by one; the tape's width with bold lines.
class TestPanelTape : public QObject
{
    Q_OBJECT

    // A day on a device with a bold header line and a bold total: activation, shift, a receipt, a cash-in,
    // a text document, an X2 report, a Z report, an ЭКЛЗ control tape with its copies, a duplicate, and a
    // receipt still open.
    static QStringList day(SimulatorFixture &f, const std::function<void(TarvikDevice &)> &prepare = {})
    {
        // Opens a version 6.1 device whose clock stays at the fixture's fixed time; `lastInit`
        // keeps the result of `initDevice`.
        auto d = f.open();
        // `QCOMPARE` returns from the function it is in, which must return void, so the steps run
        // inside a lambda that is called at once.
        [&] {
            QCOMPARE(f.lastInit, 0);
            // Runs before the header and options are set, so whatever it configures applies to
            // every document of the day.
            if (prepare)
                prepare(*d);
            QCOMPARE(d->configuration().setOrderHeader(1, QStringLiteral("ООО РОМАШКА"), 1), 0);
            QCOMPARE(d->configuration().setDeviceOpt(13, 1), 0); // the total in bold
            QCOMPARE(d->shift().startSession(QStringLiteral("Иванов"), 1), 0);
            QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("Иванов")), 0);
            // The expected total 373.20 comes from these two lines: 1 × 123.45 + 2.5 × 99.90 =
            // 123.45 + 249.75.
            QCOMPARE(d->positions().item(1000, 12345, QStringLiteral("Хлеб"), 1), 0);
            QCOMPARE(d->positions().item(2500, 9990, QStringLiteral("Молоко"), 2), 0);
            QCOMPARE(
                d->payments().tender2(d->information().getDocInfo(DocInfo::Amount), 8, QString(), QString()),
                0);
            d->documents().endDocument();
            QCOMPARE(d->documents().startDocument(4, 1, QString(), QStringLiteral("Иванов")), 0);
            QCOMPARE(d->payments().tender2(50000, 8, QString(), QString()), 0);
            d->documents().endDocument();
            QCOMPARE(d->documents().startDocument(3, 1, QString(), QStringLiteral("Иванов")), 0);
            QCOMPARE(d->textLines().textLine(QStringLiteral("Привет")), 0);
            QCOMPARE(d->documents().endDocument(), 0);
            QCOMPARE(d->reports().printReport(2), 0);
            QCOMPARE(d->reports().printReport(3), 0);
            QCOMPARE(d->eklz().eklzReportByNum(2, 1, 0, 0), 0);
            QCOMPARE(d->documents().printDuplicate(), 0);
            // This receipt is left open, so the tape ends in the middle of a document; the last
            // expected row has no total and no "+".
            QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("Иванов")), 0);
            QCOMPARE(d->positions().item(1000, 500, QStringLiteral("Спички"), 0), 0);
        }();
        // Dropping empty lines matters, because `firstLine` and `lastLine` count positions in this
        // filtered list.
        return tape(f).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void documentsOfADay()
    {
        SimulatorFixture f;
        const QStringList lines = day(f);
        QVERIFY(!lines.isEmpty());
        TapeIndex index;
        index.append(lines);
        QStringList found;
        for (const TapeDocument &d : index.documents())
            found << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(d.number, d.kind, d.time, d.total,
                              d.complete ? QStringLiteral("+") : QString());
        // The clock never moves, so every document shows the same minute.
        const QString time = f.clock.toString(QStringLiteral("dd.MM.yy HH:mm"));
        const QStringList expected = {
            QStringLiteral("|АКТИВИЗАЦИЯ ЭКЛЗ|%1||+").arg(time),
            QStringLiteral("|ОТКРЫТИЕ СМЕНЫ 1|%1||+").arg(time),
            QStringLiteral("0001|ПРОДАЖА|%1|373.20|+").arg(time),
            QStringLiteral("0002|ВНЕСЕНИЕ|%1||+").arg(time),
            QStringLiteral("0003|ТЕКСТОВЫЙ ДОКУМЕНТ|%1||+").arg(time),
            QStringLiteral("|ОТЧЕТ ПО ОТДЕЛАМ (X2)|%1|373.20|+").arg(time),
            QStringLiteral("|СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)|%1||+").arg(time),
            QStringLiteral("|ЭКЛЗ: КОНТРОЛЬНАЯ ЛЕНТА СМЕНЫ 1|%1||+").arg(time),
            QStringLiteral("0001|ДУБЛИКАТ: ПРОДАЖА|%1|373.20|+").arg(time),
            QStringLiteral("0008|ПРОДАЖА|%1||").arg(time),
        };
        QCOMPARE(found, expected);
        // Each document's lines begin and end with its rules; the last one is still printing.
        for (const TapeDocument &d : index.documents()) {
            // A document opens with a rule of dashes or equals signs, and a finished one closes
            // with the same line.
            QVERIFY(lines.at(d.firstLine).startsWith(QStringLiteral("---")) ||
                    lines.at(d.firstLine).startsWith(QStringLiteral("===")));
            if (d.complete)
                QCOMPARE(lines.at(d.lastLine), lines.at(d.firstLine));
        }
        // The open receipt runs to the last line of the tape.
        QCOMPARE(index.documents().back().lastLine, int(lines.size()) - 1);
    }

    void linesOneByOneFindTheSame()
    {
        SimulatorFixture f;
        const QStringList lines = day(f);
        TapeIndex whole, growing;
        whole.append(lines);
        // `append` returns the index of the last document that the new lines changed.
        size_t changedLast = 0;
        for (const QString &line : lines)
            changedLast = growing.append({line});
        QCOMPARE(growing.documents().size(), whole.documents().size());
        for (size_t i = 0; i < whole.documents().size(); ++i) {
            const TapeDocument &a = whole.documents()[i], &b = growing.documents()[i];
            QCOMPARE(b.firstLine, a.firstLine);
            QCOMPARE(b.lastLine, a.lastLine);
            QCOMPARE(b.kind, a.kind);
            QCOMPARE(b.total, a.total);
        }
        // After the final line, the open receipt, index 9 of 10 documents, is the one still
        // growing.
        QCOMPARE(changedLast, whole.documents().size() - 1); // the open receipt grew
        // Appending nothing changes no document, so `append` returns one past the last index.
        QCOMPARE(growing.append({}), growing.documents().size());
    }

    void tapeKeepsItsWidth()
    {
        SimulatorFixture f;
        // A bold line with its " [Ж]" marker cannot hold this many characters, so the header has
        // to spill onto a second line.
        const QString full(PaperTape::Width, u'Ш'); // a bold header as long as a line
        const QStringList lines = day(f, [&](TarvikDevice &d) {
            QCOMPARE(d.configuration().setOrderHeader(2, full, 1), 0);
            QCOMPARE(d.configuration().setDeviceOpt(11, 1), 0); // centred header
        });
        int bold = 0;
        for (const QString &line : lines) {
            // Every line fits the width, and each bold line is padded to exactly `Width` and ends
            // with the marker.
            QVERIFY2(line.size() <= PaperTape::Width, qPrintable(line));
            if (PaperTape::isBold(line)) {
                ++bold;
                QCOMPARE(line.size(), PaperTape::Width);
                QVERIFY(line.endsWith(QStringLiteral(" [Ж]")));
            }
        }
        QVERIFY(bold > 0);
        // The long bold header goes on as a second bold line; nothing of it is lost.
        const int at = int(lines.indexOf(PaperTape::bold(full).first()));
        QVERIFY(at >= 0);
        // The first part plus the trimmed second part must give back the whole header.
        QCOMPARE(PaperTape::withoutBoldMarker(lines.at(at)) +
                     PaperTape::withoutBoldMarker(lines.at(at + 1)).trimmed(),
                 full);
        // The bold total keeps its amount at the edge of its columns.
        QVERIFY(lines.contains(
            PaperTape::bold(PaperTape::twoColumns(QStringLiteral("ИТОГ"), QStringLiteral("*373.20"),
                                                  PaperTape::BoldWidth))
                .first()));
    }

    void linesShownByKind_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        const QString bold = PaperTape::bold(QStringLiteral("ООО РОМАШКА")).first();
        // Showing a bold line drops its marker and pads the text to `BoldWidth`.
        QTest::newRow("bold") << bold << int(TapeExport::LineKind::Bold)
                              << QStringLiteral("ООО РОМАШКА").leftJustified(PaperTape::BoldWidth);
        QTest::newRow("bar code mark")
            << QStringLiteral("[ШТРИХ-КОД CODE128]") << int(TapeExport::LineKind::Mark)
            << QStringLiteral("[ШТРИХ-КОД CODE128]");
        QTest::newRow("picture mark")
            << QStringLiteral("[РИСУНОК 1: 200x80 точек, 1 бит]") << int(TapeExport::LineKind::Mark)
            << QStringLiteral("[РИСУНОК 1: 200x80 точек, 1 бит]");
        QTest::newRow("bars") << QStringLiteral(" |  | || |   ") << int(TapeExport::LineKind::Bars)
                              << QStringLiteral(" |  | || |   ");
        QTest::newRow("plain") << QStringLiteral("Хлеб | 1") << int(TapeExport::LineKind::Plain)
                               << QStringLiteral("Хлеб | 1");
        // Bold lines span the full `Width`, so a short line that merely ends with the marker
        // counts as plain.
        QTest::newRow("marker in a short line")
            << QStringLiteral("ИТОГ [Ж]") << int(TapeExport::LineKind::Plain) << QStringLiteral("ИТОГ [Ж]");
    }
    void linesShownByKind()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        // `kindOf` and `shownText` are static and need no device.
        QCOMPARE(int(TapeExport::kindOf(line)), kind);
        QCOMPARE(TapeExport::shownText(line), shown);
    }
};

// No window is opened here, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPanelTape)
#include "tst_paneltape.moc"
