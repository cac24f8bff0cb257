/*
 * Tests PrintLine's byte records, its building from paper-tape text, and PrintPicture's reading of
 * BMP files. toRecord writes a record and fromRecord reads it back. Each valid line must come back
 * equal and re-encode to the same bytes, while lines out of range give an empty record. Damaged,
 * cut or random records must be refused with a reason containing an expected fragment. The tape
 * tests build the same text through PaperTape and PrintLines and undo the tape's spacing and
 * marker to compare line by line. Bitmaps are made with bmpFile, and every pixel fromBmp reads is
 * compared with QImage's reading of the same bytes.
 */
#include "BmpFiles.h"
#include "BmpImage.h"
#include "PaperTape.h"
#include "PrintLine.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

// The printed lines as the device keeps them: their records give them back unchanged and refuse what
// they cannot be, the lines that go with the text tape match it one for one, and a bitmap's pixels are
// read as an independent reader (Qt's) reads them.
class TestPrintLine : public QObject
{
    Q_OBJECT

    static PrintPicture picture(int width, int height, int bpp, QList<quint32> palette, quint32 seed)
    {
        // The picture has number 7 and no pixels yet. They are filled below at rowBytes() bytes a
        // row.
        PrintPicture p{7, width, height, bpp, palette, {}};
        QRandomGenerator rng(seed);
        // A fixed seed makes every row reproducible, so a failing data row fails the same way each
        // run.
        p.pixels.resize(p.rowBytes() * height);
        for (char &c : p.pixels)
            c = static_cast<char>(rng.bounded(256));
        // The bits after a row's last pixel are not the picture's: they are always clear.
        const int spare = static_cast<int>(p.rowBytes() * 8 - width * bpp);
        for (int y = 0; y < height && spare > 0; ++y)
            p.pixels[(y + 1) * p.rowBytes() - 1] &= static_cast<char>(0xFF << spare);
        return p;
    }

    // Returns n opaque greys spread evenly from black to white. For n = 5 they are 0, 63, 127, 191
    // and 255. qMax(1, n - 1) avoids dividing by zero when n is 1, which gives a single black
    // entry.
    static QList<quint32> greys(int n)
    {
        QList<quint32> out;
        for (int i = 0; i < n; ++i) {
            const quint32 v = static_cast<quint32>(i * 255 / qMax(1, n - 1));
            out << (0xFF000000u | v << 16 | v << 8 | v);
        }
        return out;
    }

    static QByteArray recordOf(const PrintLine &line) { return line.toRecord(); }

private slots:
    // The rows cover each kind of line and the ends of each field's range. The out-of-range values
    // are in invalidLinesHaveNoRecord_data.
    void recordsGiveTheLineBack_data()
    {
        QTest::addColumn<PrintLine>("line");
        QTest::newRow("empty text") << PrintLine();
        QTest::newRow("plain") << PrintLine::text(
            QStringLiteral("ИНН 7701234567              ЗАВ.N 40200017"));
        QTest::newRow("bold") << PrintLine::text(QStringLiteral("ИТОГ       =123.45"), {.bold = true});
        QTest::newRow("wide high underlined")
            << PrintLine::text(QStringLiteral("Крупно"), {.wide = true, .high = true, .underlined = true});
        QTest::newRow("every style") << PrintLine::text(
            QStringLiteral("x"), {.bold = true, .wide = true, .high = true, .underlined = true});
        QTest::newRow("beyond the basic plane") << PrintLine::text(QStringLiteral("чек \U0001F600 · ¤"));
        QTest::newRow("long text") << PrintLine::text(QString(5000, u'Ж'));
        for (int type = 0; type <= 9; ++type) {
            PrintBarCode c;
            c.type = static_cast<BarCodeType>(type);
            // Type 9 gets a value made only of 0 and 1. Every other type gets eleven digits.
            c.value = type == 9 ? QStringLiteral("1010011") : QStringLiteral("12345678901");
            QTest::addRow("bar code %d defaults", type) << PrintLine(c);
        }
        // The fields are given in declaration order. Each numeric one is at the top of its
        // accepted range, one below the values that are refused further down.
        QTest::newRow("bar code highest values")
            << PrintLine(PrintBarCode{BarCodeType::Code128, QStringLiteral("Tarvik \"402\" {x}"), 255, 3, 3,
                                      3, PrintBarCode::Right, 1, false, true});
        QTest::newRow("bar code lowest values") << PrintLine(
            PrintBarCode{BarCodeType::Codabar, QString(), 1, 1, 0, 0, PrintBarCode::Left, 0, true, false});
        QTest::newRow("picture 1 bit") << PrintLine(picture(200, 80, 1, {0xFF000000u, 0xFFFFFFFFu}, 1));
        QTest::newRow("picture 4 bits, short colour table") << PrintLine(picture(13, 5, 4, greys(5), 2));
        QTest::newRow("picture 8 bits") << PrintLine(picture(31, 17, 8, greys(256), 3));
        QTest::newRow("picture 24 bits") << PrintLine(picture(7, 9, 24, {}, 4));
        QTest::newRow("picture 32 bits") << PrintLine(picture(5, 3, 32, {}, 5));
        QTest::newRow("largest picture") << PrintLine(picture(576, 1024, 1, greys(2), 6));
        // This largest 24-bit picture has every byte 0xFF, so its record should pack well.
        PrintPicture blank{1001, 576, 1024, 24, {}, QByteArray(576 * 3 * 1024, '\xff')};
        QTest::newRow("blank picture (packed)") << PrintLine(blank);
        QTest::newRow("continued") << PrintLine::continued();
    }
    void recordsGiveTheLineBack()
    {
        QFETCH(PrintLine, line);
        // The record begins with the version byte and then the kind.
        const QByteArray record = line.toRecord();
        QVERIFY(!record.isEmpty());
        QCOMPARE(quint8(record[0]), PrintLine::RecordVersion);
        QCOMPARE(quint8(record[1]), quint8(line.kind()));
        QString why;
        const std::optional<PrintLine> back = PrintLine::fromRecord(record, &why);
        QVERIFY2(back, qPrintable(why));
        QVERIFY(*back == line);
        // Re-encoding must give the same bytes, so each line has only one record.
        QCOMPARE(back->toRecord(), record);
    }

    // A line of text costs a few bytes beside its text; a logo's pixels are packed.
    void recordsAreCompact()
    {
        const QString text = QStringLiteral("ИТОГ                                     *1234.56");
        // A text line costs version, kind, style and a one-byte length besides its UTF-8 bytes.
        // The length takes one byte here because it stays under 128; the damaged rows show bytes
        // with the top bit set carrying the number on.
        QCOMPARE(PrintLine::text(text).toRecord().size(), 4 + text.toUtf8().size());
        // A Continued line is only its version and kind.
        QCOMPARE(PrintLine::continued().toRecord().size(), 2);
        // The 200 × 80 1-bit logo has 25 bytes a row and is all set, except a block 15 bytes wide
        // and 40 rows high that is cleared. Its 2000 pixel bytes must pack under 200.
        PrintPicture logo{1, 200, 80, 1, {0xFF000000u, 0xFFFFFFFFu}, QByteArray(25 * 80, '\xff')};
        for (int y = 20; y < 60; ++y)
            for (int x = 5; x < 20; ++x)
                logo.pixels[y * 25 + x] = 0;
        QVERIFY2(PrintLine(logo).toRecord().size() < 200,
                 QByteArray::number(PrintLine(logo).toRecord().size()));
        // Noise does not pack: it is kept as it is, not made larger.
        const PrintPicture noise = picture(100, 100, 24, {}, 9);
        // Random 24-bit pixels hardly compress. The record may add under 40 bytes to the raw
        // pixels but must not grow with a failed packing.
        QVERIFY(PrintLine(noise).toRecord().size() < noise.pixels.size() + 40);
    }

    // Lines out of their ranges have no record (it would not give them back).
    void invalidLinesHaveNoRecord_data()
    {
        QTest::addColumn<PrintLine>("line");
        // Fields left out of these designated initializers keep their defaults, so each row breaks
        // exactly one range.
        QTest::newRow("height 0") << PrintLine(PrintBarCode{.value = QStringLiteral("1"), .height = 0});
        QTest::newRow("height 256") << PrintLine(PrintBarCode{.value = QStringLiteral("1"), .height = 256});
        QTest::newRow("height factor 4") << PrintLine(PrintBarCode{.heightFactor = 4});
        QTest::newRow("alignment 3") << PrintLine(PrintBarCode{.alignment = 3});
        QTest::newRow("font 2") << PrintLine(PrintBarCode{.fontSize = 2});
        QTest::newRow("type 10") << PrintLine(PrintBarCode{.type = static_cast<BarCodeType>(10)});
        QTest::newRow("value too long") << PrintLine(PrintBarCode{.value = QString(2000, u'1')});
        QTest::newRow("text too long") << PrintLine::text(QString(20000, u'x'));
        QTest::newRow("picture without pixels") << PrintLine(PrintPicture{1, 8, 8, 1, {}, {}});
        // 2 bits a pixel is not among the depths accepted.
        QTest::newRow("picture 2 bits") << PrintLine(PrintPicture{1, 4, 1, 2, {}, QByteArray(1, 0)});
        // 577 is one past the widest picture, which the bitmap test's reason gives as 576.
        QTest::newRow("picture too wide") << PrintLine(PrintPicture{1, 577, 1, 8, {}, QByteArray(577, 0)});
        // A 1-bit picture can index only two colours, so a table of three is refused.
        QTest::newRow("colour table too long")
            << PrintLine(PrintPicture{1, 8, 1, 1, greys(3), QByteArray(1, 0)});
    }
    void invalidLinesHaveNoRecord()
    {
        QFETCH(PrintLine, line);
        // An empty record is how toRecord reports a line it cannot encode, and fromRecord must
        // refuse that empty record too.
        QVERIFY(line.toRecord().isEmpty());
        QVERIFY(!PrintLine::fromRecord(line.toRecord()));
    }

    void damagedRecordsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("record");
        // reason is a fragment the refusal text must contain. An empty reason marks a row that
        // must be accepted.
        QTest::addColumn<QString>("reason");
        // A valid record of the text abc is the base. mid(1) keeps all of it but the version byte.
        const QByteArray text = PrintLine::text(QStringLiteral("abc")).toRecord();
        QTest::newRow("empty") << QByteArray() << QStringLiteral("обрывается");
        QTest::newRow("another version") << QByteArray("\x02") + text.mid(1) << QStringLiteral("версия");
        QTest::newRow("version 0") << QByteArray("\x00", 1) + text.mid(1) << QStringLiteral("версия");
        QTest::newRow("unknown kind") << QByteArray("\x01\x04", 2) << QStringLiteral("вид строки");
        // A style byte of 0x10 is outside the style bits a text line knows.
        QTest::newRow("unknown style") << QByteArray("\x01\x00\x10\x00", 4) << QStringLiteral("стиль");
        QTest::newRow("bytes left over") << text + 'x' << QStringLiteral("лишние");
        // A Continued record (kind 3) must end right after its two bytes.
        QTest::newRow("continued with bytes") << QByteArray("\x01\x03\x00", 3) << QStringLiteral("лишние");
        // The length says 5 bytes but only three follow.
        QTest::newRow("text longer than the record") << QByteArray("\x01\x00\x00\x05"
                                                                   "abc",
                                                                   7)
                                                     << QStringLiteral("обрывается");
        // 0xC3 must be followed by a continuation byte, and 0x28 is not one.
        QTest::newRow("bad UTF-8") << QByteArray("\x01\x00\x00\x02\xC3\x28", 6) << QStringLiteral("UTF-8");
        // C0 AF is a two-byte form of a character that has a one-byte form, so a strict decoder
        // refuses it.
        QTest::newRow("overlong UTF-8")
            << QByteArray("\x01\x00\x00\x02\xC0\xAF", 6) << QStringLiteral("UTF-8");
        // Every 0xFF carries the number on, so it keeps growing beyond what a length may hold.
        QTest::newRow("endless number")
            << QByteArray("\x01\x00\x00\xFF\xFF\xFF\xFF\xFF\x01", 9) << QStringLiteral("длинное число");
        // This length is read as a number far beyond what the record holds, and the refusal names
        // the text.
        QTest::newRow("huge text length")
            << QByteArray("\x01\x00\x00\xFF\xFF\xFF\xFF\x07", 8) << QStringLiteral("текст");
        // In a bar-code record, bytes 2 to 9 are type, flags, alignment, scaling, line width,
        // font, height and height factor, as the replace calls below show.
        QByteArray code = PrintLine(PrintBarCode{.value = QStringLiteral("1")}).toRecord();
        QTest::newRow("bar code type 10")
            << QByteArray(code).replace(2, 1, "\x0A") << QStringLiteral("тип кода");
        QTest::newRow("bar code flags")
            << QByteArray(code).replace(3, 1, "\x04") << QStringLiteral("расшифровка");
        QTest::newRow("alignment 3") << QByteArray(code).replace(4, 1, "\x03")
                                     << QStringLiteral("выравнивание");
        QTest::newRow("scaling 4") << QByteArray(code).replace(5, 1, "\x04")
                                   << QStringLiteral("шкалирование");
        QTest::newRow("line width 4") << QByteArray(code).replace(6, 1, "\x04") << QStringLiteral("толщина");
        QTest::newRow("font 2") << QByteArray(code).replace(7, 1, "\x02") << QStringLiteral("шрифт");
        QTest::newRow("height 0") << QByteArray(code).replace(8, 1, QByteArray(1, 0))
                                  << QStringLiteral("высота");
        QTest::newRow("height factor 0")
            << QByteArray(code).replace(9, 1, QByteArray(1, 0)) << QStringLiteral("множитель");
        // number 7, 8 × 1, 1 bit, two colours, as they are, one byte a row
        const QByteArray head("\x01\x02\x07\x08\x01\x01\x02"
                              "\x00\x00\x00\xFF"
                              "\xFF\xFF\xFF\xFF",
                              15);
        // 0 means the pixels are stored as they are, 1 is their length, and 0xAA is the one row.
        // This row is the sound base that the damaged ones vary.
        QTest::newRow("picture") << head + QByteArray("\x00\x01\xAA", 3) << QString();
        QTest::newRow("picture width 0")
            << QByteArray(head).replace(3, 1, QByteArray(1, 0)) + "\x00\x01\xAA" << QStringLiteral("ширина");
        QTest::newRow("picture 2 bits")
            << QByteArray(head).replace(5, 1, "\x02") + "\x00\x01\xAA" << QStringLiteral("бит на точку");
        QTest::newRow("picture 3 colours of 1 bit")
            << QByteArray(head).replace(6, 1, "\x03") + "\x00\x01\xAA" << QStringLiteral("число цветов");
        // A length of 0 gives too few bytes for a one-byte row, and a length of 2 gives one byte
        // too many.
        QTest::newRow("pixels too few") << head + QByteArray("\x00\x00", 2) << QStringLiteral("повреждены");
        QTest::newRow("pixels too many")
            << head + QByteArray("\x00\x02\xAA\xAA", 4) << QStringLiteral("повреждены");
        // The packing byte 2 names no known packing.
        QTest::newRow("unknown packing")
            << head + QByteArray("\x02\x01\xAA", 3) << QStringLiteral("упаковка");
        // Packing 1 stores qCompress output with its byte length. qCompress starts with the
        // unpacked size in four big-endian bytes, so byte 3 is that size's lowest byte.
        QByteArray packed = qCompress(QByteArray(1, '\xAA'));
        QTest::newRow("packed") << head + "\x01" + char(packed.size()) + packed << QString();
        QByteArray claimsMore = packed;
        claimsMore[3] = 2; // unpacks to 2 bytes, the picture has 1
        QTest::newRow("packed size not the picture's")
            << head + "\x01" + char(claimsMore.size()) + claimsMore << QStringLiteral("повреждены");
        QByteArray broken = packed;
        // Byte 6 lies in the zlib data after the 4-byte size and the 2-byte stream header.
        // Flipping bits there makes qUncompress fail.
        broken[6] = static_cast<char>(broken[6] ^ 0x55);
        QTest::newRow("packed stream damaged")
            << head + "\x01" + char(broken.size()) + broken << QStringLiteral("повреждены");
    }
    void damagedRecordsAreRefused()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, reason);
        // Without ignoreMessage, the warning qUncompress prints for this row would show up as an
        // unexpected message.
        if (QByteArray(QTest::currentDataTag()) == "packed stream damaged") // zlib says so as well
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^qUncompress")));
        QString why;
        const std::optional<PrintLine> line = PrintLine::fromRecord(record, &why);
        if (reason.isEmpty()) { // the rows that show the damaged ones are otherwise sound
            QVERIFY2(line, qPrintable(why));
            // Both accepted rows carry the single pixel byte 0xAA.
            QCOMPARE(line->asPicture()->pixels, QByteArray(1, '\xAA'));
            return;
        }
        QVERIFY(!line);
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    // Every record cut short is refused, and random bytes never crash the reader: what it takes, it
    // gives back the same.
    void cutAndRandomRecords()
    {
        // The lines are of three kinds, text, bar code and picture, so the cuts fall in each
        // kind's fields.
        const QList<PrintLine> lines{
            PrintLine::text(QStringLiteral("Жирный"), {.bold = true}),
            PrintLine(PrintBarCode{.type = BarCodeType::Code93, .value = QStringLiteral("A-1")}),
            PrintLine(picture(20, 3, 8, greys(256), 11)),
            PrintLine(PrintPicture{1, 64, 64, 1, greys(2), QByteArray(8 * 64, 0)})};
        for (const PrintLine &line : lines) {
            const QByteArray record = line.toRecord();
            // Every proper prefix must be refused, from the empty record up to one byte short.
            for (qsizetype n = 0; n < record.size(); ++n)
                QVERIFY2(!PrintLine::fromRecord(record.first(n)), qPrintable(QString::number(n)));
        }
        // A fixed seed makes the 20000 records the same on every run, so a crash can be
        // reproduced.
        QRandomGenerator rng(24);
        int taken = 0;
        for (int i = 0; i < 20000; ++i) {
            // The records are 2 to 39 bytes long, because bounded excludes its upper limit.
            QByteArray record(rng.bounded(2, 40), '\0');
            for (char &c : record)
                c = static_cast<char>(rng.bounded(256));
            // The version is forced valid and the kind is one of 0 to 3, so most records get past
            // the header into the field checks.
            record[0] = 1;
            record[1] = static_cast<char>(rng.bounded(4));
            if (const std::optional<PrintLine> line = PrintLine::fromRecord(record)) {
                ++taken;
                // Anything accepted must re-encode to a record that reads back equal.
                QVERIFY(PrintLine::fromRecord(line->toRecord()) == line);
            }
        }
        // At least one random record must be accepted, or only the refusal paths would have been
        // tested.
        QVERIFY(taken > 0);
    }

    // Each tape line is built by PaperTape, and fromTapeLine must turn its marks back into the
    // bold or high style with the plain text.
    void tapeLinesBecomeStyles_data()
    {
        QTest::addColumn<QString>("tape");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("high");
        QTest::newRow("bold") << PaperTape::bold(QStringLiteral("ИТОГ  123.45")).first()
                              << QStringLiteral("ИТОГ  123.45") << true << false;
        QTest::newRow("high") << PaperTape::styled(QStringLiteral("Высокий"), false, true, false).first()
                              << QStringLiteral("Высокий") << false << true;
        QTest::newRow("plain") << QStringLiteral("  КАССИР Иванов") << QStringLiteral("  КАССИР Иванов")
                               << false << false;
        // Bracketed text in a short line stays part of the text and is not taken as a style mark.
        QTest::newRow("marker in a short line")
            << QStringLiteral("ТЕКСТ [Ж]") << QStringLiteral("ТЕКСТ [Ж]") << false << false;
        QTest::newRow("empty") << QString() << QString() << false << false;
    }
    void tapeLinesBecomeStyles()
    {
        QFETCH(QString, tape);
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(bool, high);
        const PrintLine line = PrintLine::fromTapeLine(tape);
        QVERIFY(line.asText());
        QCOMPARE(line.asText()->text, text);
        QCOMPARE(line.asText()->style, (TextStyle{.bold = bold, .high = high}));
    }

    // The lines built beside the tape's match them one for one: the same characters, the styles for the
    // tape's marks and spacing, Continued for the tape's line under an underlined text.
    void linesGoWithTheTape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("underlined");
        const QString longText = QStringLiteral("Строка текстового документа длиннее одной строки ленты, "
                                                "и ещё немного, чтобы хватило на три строки широкого шрифта");
        // Three texts × eight style combinations make 24 rows. Bit 0 is wide, bit 1 is high and
        // bit 2 is underlined.
        for (const QString &text : {QString(), QStringLiteral("Коротко"), longText})
            for (int styles = 0; styles < 8; ++styles)
                QTest::addRow("%d chars, style %d", int(text.size()), styles)
                    << text << bool(styles & 1) << bool(styles & 2) << bool(styles & 4);
    }
    void linesGoWithTheTape()
    {
        QFETCH(QString, text);
        QFETCH(bool, wide);
        QFETCH(bool, high);
        QFETCH(bool, underlined);
        const QStringList tape = PaperTape::styled(text, wide, high, underlined);
        const QList<PrintLine> lines = PrintLines::styled(text, wide, high, underlined);
        QCOMPARE(lines.size(), tape.size());
        QString printed;
        for (qsizetype i = 0; i < tape.size(); ++i) {
            QString shown = tape[i];
            // A later tape line made only of underscores is the underline under the text above,
            // and PrintLines gives Continued in its place.
            if (underlined && i > 0 && !shown.isEmpty() && shown == QString(shown.size(), u'_')) {
                QCOMPARE(lines[i].kind(), PrintLine::Kind::Continued);
                continue;
            }
            QVERIFY(lines[i].asText());
            QCOMPARE(lines[i].asText()->style,
                     (TextStyle{.wide = wide, .high = high, .underlined = underlined}));
            // A high line ends with the marker. After chopping it, trailing padding is dropped
            // only while the line is longer than twice the text, which leaves room for the wide
            // spacing.
            if (high) {
                QVERIFY(shown.endsWith(PaperTape::highMarker()));
                shown.chop(PaperTape::highMarker().size());
                while (shown.endsWith(u' ') && shown.size() > 2 * lines[i].asText()->text.size())
                    shown.chop(1);
            }
            // A wide tape line puts each character at an even position, so taking every other one
            // from position 0 gives the text back.
            if (wide) {
                QString dense;
                for (qsizetype k = 0; k < shown.size(); k += 2)
                    dense += shown[k];
                shown = dense;
            }
            // The line's text must be the start of the tape line, with only blanks after it.
            QCOMPARE(lines[i].asText()->text, shown.left(lines[i].asText()->text.size()));
            QVERIFY(shown.mid(lines[i].asText()->text.size()).trimmed().isEmpty());
            printed += lines[i].asText()->text;
        }
        // Joining the pieces must give back the whole text, with no character lost or doubled.
        QCOMPARE(printed, text);
    }

    void boldLinesGoWithTheTape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("short") << QStringLiteral("ООО \"Тарвик\"");
        QTest::newRow("two lines") << QString(60, u'Ж');
        // A text of exactly BoldWidth characters tests the edge where one more character would
        // need a second line.
        QTest::newRow("exactly one line") << QString(PaperTape::BoldWidth, u'Ж');
    }
    void boldLinesGoWithTheTape()
    {
        QFETCH(QString, text);
        const QStringList tape = PaperTape::bold(text);
        const QList<PrintLine> lines = PrintLines::bold(text);
        QCOMPARE(lines.size(), tape.size());
        for (qsizetype i = 0; i < tape.size(); ++i) {
            const PrintLine fromTape = PrintLine::fromTapeLine(tape[i]);
            QCOMPARE(lines[i].asText()->style, TextStyle{.bold = true});
            // Both sides are trimmed because the tape line may carry padding that PrintLines does
            // not.
            QCOMPARE(lines[i].asText()->text.trimmed(), fromTape.asText()->text.trimmed());
        }
    }

    void spanning()
    {
        const PrintLine code(PrintBarCode{.type = BarCodeType::Code128, .value = QStringLiteral("X")});
        // spanning gives the line once and then Continued for each further line. A count of 0
        // gives nothing.
        const QList<PrintLine> lines = PrintLines::spanning(code, 4);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0] == code);
        for (int i = 1; i < 4; ++i)
            QCOMPARE(lines[i].kind(), PrintLine::Kind::Continued);
        QVERIFY(PrintLines::spanning(code, 0).isEmpty());
        // fromTape maps each tape line through fromTapeLine, so a bold tape line becomes a bold
        // text line.
        QCOMPARE(PrintLines::fromTape({QStringLiteral("a"), PaperTape::bold(QStringLiteral("b")).first()}),
                 (QList<PrintLine>{PrintLine::text(QStringLiteral("a")),
                                   PrintLine::text(QStringLiteral("b"), {.bold = true})}));
    }

    // The pixels of every kind of bitmap the device takes, as Qt's own reader reads the same file.
    void bitmapsAreReadAsTheyAre_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The pattern gives only 0 or 1, so it indexes both the 1-bit tables.
        auto pattern = [](int x, int y) { return quint32((x * 7 + y * 3 + x * y) % 2); };
        QTest::newRow("1 bit, black first") << bmpFile({.width = 37,
                                                        .height = 11,
                                                        .bitsPerPixel = 1,
                                                        .palette = {0x000000, 0xFFFFFF},
                                                        .pixel = pattern});
        // With the table reversed, index 0 is white. The reader must take colours from the table
        // and not from the index.
        QTest::newRow("1 bit, white first, top down") << bmpFile({.width = 64,
                                                                  .height = 5,
                                                                  .bitsPerPixel = 1,
                                                                  .palette = {0xFFFFFF, 0x000000},
                                                                  .topDown = true,
                                                                  .pixel = pattern});
        // Five entries in a 4-bit table is a short table. bmpFile writes its entry count into the
        // header.
        QTest::newRow("4 bits, 5 colours")
            << bmpFile({.width = 9,
                        .height = 4,
                        .bitsPerPixel = 4,
                        .palette = {0x000000, 0x404040, 0x808080, 0xC0C0C0, 0xFF0000},
                        .pixel = [](int x, int y) { return quint32((x + y) % 5); }});
        QTest::newRow("8 bits") << bmpFile(
            {.width = 30,
             .height = 7,
             .bitsPerPixel = 8,
             .palette = bmpPalette([](quint32 i) { return i << 16 | (255 - i) << 8 | (i * 7 & 0xFF); }),
             .pixel = [](int x, int y) { return quint32((x * 9 + y * 31) % 256); }});
        // The oldest header has 3-byte colour entries and 16-bit sizes.
        QTest::newRow("8 bits, oldest header")
            << bmpFile({.width = 5,
                        .height = 3,
                        .bitsPerPixel = 8,
                        .palette = bmpPalette([](quint32 i) { return i << 16 | i << 8 | (255 - i); }),
                        .header = 12,
                        .pixel = [](int x, int y) { return quint32(x * 40 + y); }});
        // Red is x × 8, green is y × 16 and blue is (x ^ y) × 5, all opaque. So each pixel's three
        // channels differ, and a swapped channel would show.
        auto colours = [](int x, int y) {
            return 0xFF000000u | quint32(x * 8) << 16 | quint32(y * 16) << 8 | quint32((x ^ y) * 5);
        };
        // Width 13 gives 39 bytes of colour a row, which bmpFile pads to 40.
        QTest::newRow("24 bits, rows padded")
            << bmpFile({.width = 13, .height = 6, .bitsPerPixel = 24, .pixel = colours});
        QTest::newRow("32 bits") << bmpFile({.width = 6, .height = 6, .bitsPerPixel = 32, .pixel = colours});
        // With the 40-byte header, the three 4-byte masks follow it, 12 bytes before the pixels.
        QTest::newRow("32 bits, bit fields")
            << bmpFile({.width = 6, .height = 4, .bitsPerPixel = 32, .bitFields = true, .pixel = colours});
        // Here the masks are inside the 108-byte header, which also has an alpha mask.
        QTest::newRow("32 bits, bit fields in the newer header") << bmpFile({.width = 7,
                                                                             .height = 3,
                                                                             .bitsPerPixel = 32,
                                                                             .header = 108,
                                                                             .bitFields = true,
                                                                             .pixel = colours});
    }
    void bitmapsAreReadAsTheyAre()
    {
        QFETCH(QByteArray, file);
        QString why;
        // The picture number 3 is passed in and must come back unchanged.
        const std::optional<PrintPicture> picture = PrintPicture::fromBmp(3, file, &why);
        QVERIFY2(picture, qPrintable(why));
        QVERIFY(picture->isValid());
        QCOMPARE(picture->number, 3);
        const QImage qt = QImage::fromData(file, "BMP");
        QVERIFY(!qt.isNull());
        QCOMPARE(picture->width, qt.width());
        QCOMPARE(picture->height, qt.height());
        // Only the low 24 bits are compared, so alpha is left out.
        for (int y = 0; y < qt.height(); ++y)
            for (int x = 0; x < qt.width(); ++x)
                QVERIFY2((picture->rgb(x, y) & 0xFFFFFF) == (qt.pixel(x, y) & 0xFFFFFF),
                         qPrintable(QStringLiteral("%1,%2: %3 against %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(picture->rgb(x, y), 0, 16)
                                        .arg(qt.pixel(x, y), 0, 16)));
        // And the picture survives its record.
        QVERIFY(PrintLine::fromRecord(PrintLine(*picture).toRecord()) == PrintLine(*picture));
    }

    void damagedBitmapsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        // The base file is 16 × 16 at 8 bits. All 256 entries are the same grey, and every pixel
        // is index 1.
        const QByteArray good = bmpFile({.width = 16,
                                         .height = 16,
                                         .bitsPerPixel = 8,
                                         .palette = QList<quint32>(256, 0x808080),
                                         .pixel = [](int, int) { return 1u; }});
        QTest::newRow("not a bitmap") << QByteArray("GIF89a") << QStringLiteral("не является");
        // Cutting one byte leaves the last row short.
        QTest::newRow("pixels cut short") << good.left(good.size() - 1) << QStringLiteral("усечен");
        QByteArray wide = good;
        // The width is at byte 18 in the 40-byte header. 577 is one column over the largest size.
        qToLittleEndian<qint32>(577, wide.data() + 18);
        QTest::newRow("too wide") << wide << QStringLiteral("больше 576x1024");
        // 14 + 40 + 100 bytes ends a hundred bytes into the 1024-byte colour table.
        QByteArray cutPalette = good.left(14 + 40 + 100);
        QTest::newRow("colour table cut short") << cutPalette << QStringLiteral("усечен");
        QByteArray manyColours = good;
        // The header now claims 256 colours (1024 bytes) but sets the pixels at byte 70, and the
        // file is cut to 326 bytes. The 256 pixel bytes fit, but the colour table runs past the
        // end of the file.
        qToLittleEndian<quint32>(256, manyColours.data() + 46);
        qToLittleEndian<quint32>(14 + 40 + 16, manyColours.data() + 10); // pixels over the colour table
        manyColours.truncate(14 + 40 + 16 + 256);
        QTest::newRow("colour table beyond the file") << manyColours << QStringLiteral("палитра");
    }
    void damagedBitmapsAreRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QString why;
        QVERIFY(!PrintPicture::fromBmp(1, file, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        // The BmpImage loader must refuse the same files as fromBmp.
        BmpImage bmp;
        QVERIFY(!bmp.load(file, nullptr));
    }
};

QTEST_GUILESS_MAIN(TestPrintLine)
#include "tst_printline.moc"
