#include "BmpFiles.h"
#include "ReceiptRenderer.h"
#include "TestFiles.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The tape drawn as the printer prints it. Bar codes are read back by a decoder that has nothing to do
// with the encoder (zxing-cpp); pictures are compared with what Qt's own reader makes of the bitmap; a
// small receipt is compared with a picture of it kept beside the test.
class TestReceiptRender : public QObject
{
    Q_OBJECT

    struct Reading
    {
        QString text;
        ZXing::BarcodeFormat format;
    };

    static QList<Reading> read(const QImage &image)
    {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setReturnCodabarStartEnd(true);
        hints.setTryRotate(false);
        hints.setTryDownscale(false);
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    static_cast<int>(grey.bytesPerLine()));
        QList<Reading> out;
        for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
            if (r.isValid())
                out << Reading{QString::fromStdString(r.text()), r.format()};
        return out;
    }

    static ZXing::BarcodeFormat format(BarCodeType type)
    {
        switch (type) {
        case BarCodeType::UpcA:
            return ZXing::BarcodeFormat::UPCA;
        case BarCodeType::UpcE:
            return ZXing::BarcodeFormat::UPCE;
        case BarCodeType::Jan13:
            return ZXing::BarcodeFormat::EAN13;
        case BarCodeType::Jan8:
            return ZXing::BarcodeFormat::EAN8;
        case BarCodeType::Code39:
            return ZXing::BarcodeFormat::Code39;
        case BarCodeType::Itf:
            return ZXing::BarcodeFormat::ITF;
        case BarCodeType::Codabar:
            return ZXing::BarcodeFormat::Codabar;
        case BarCodeType::Code93:
            return ZXing::BarcodeFormat::Code93;
        default:
            return ZXing::BarcodeFormat::Code128;
        }
    }

    // The GS1 check digit of the digits before it.
    static QChar checkDigit(const QString &digits)
    {
        int sum = 0;
        for (qsizetype i = 0; i < digits.size(); ++i) {
            const int d = digits[digits.size() - 1 - i].digitValue();
            sum += i % 2 == 0 ? 3 * d : d;
        }
        return QChar(u'0' + (10 - sum % 10) % 10);
    }

    // A UPC-E number (number system and six digits) written out as the UPC-A number it stands for,
    // without the check digit.
    static QString upcA(const QString &e)
    {
        const QString ns = e.left(1), d = e.mid(1, 6);
        const QChar last = d[5];
        if (last <= u'2')
            return ns + d.left(2) + last + QStringLiteral("0000") + d.mid(2, 3);
        if (last == u'3')
            return ns + d.left(3) + QStringLiteral("00000") + d.mid(3, 2);
        if (last == u'4')
            return ns + d.left(4) + QStringLiteral("00000") + d.mid(4, 1);
        return ns + d.left(5) + QStringLiteral("0000") + last;
    }

    // What a scanner reads from a programmed value: the value with its check digit.
    static QString expectedReading(BarCodeType type, const QString &v)
    {
        switch (type) {
        case BarCodeType::UpcA:
            return v.size() == 11 ? v + checkDigit(v) : v;
        case BarCodeType::UpcE: {
            const QString e = v.size() == 6 ? QStringLiteral("0") + v : v.left(7);
            return e + checkDigit(upcA(e));
        }
        case BarCodeType::Jan13:
            return v.size() == 12 ? v + checkDigit(v) : v;
        case BarCodeType::Jan8:
            return v.size() == 7 ? v + checkDigit(v) : v;
        default:
            return v;
        }
    }

    static QImage render(const ReceiptRenderer &r, const QList<PrintLine> &lines)
    {
        QString why;
        const QImage image = r.render({lines}, &why);
        if (image.isNull())
            qWarning("%s", qPrintable(why));
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // The box around the black dots of an image (empty when it has none).
    static QRect inked(const QImage &image)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qGray(row[x]) < 128)
                    box |= QRect(x, y, 1, 1);
        }
        return box;
    }

    static int inkedDots(const QImage &image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    }

    static QString errorText(const QString &value)
    {
        return QStringLiteral("Неверный параметр команды: код \"%1\" недопустим для этого типа").arg(value);
    }

    // The page sizes of a PDF file, in points.
    static QList<QSizeF> pdfPages(const QByteArray &pdf)
    {
        QList<QSizeF> out;
        static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
        for (const QRegularExpressionMatch &m : box.globalMatch(QString::fromLatin1(pdf)))
            out << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        return out;
    }

    static QList<QList<PrintLine>> receipt()
    {
        PrintBarCode code{
            .type = BarCodeType::Code128, .value = QStringLiteral("TARVIK-402"), .alignment = 1};
        code.textBefore = false;
        const auto logo = PrintPicture::fromBmp(
            1, bmpFile({.width = 96,
                        .height = 24,
                        .bitsPerPixel = 1,
                        .palette = {0xFFFFFF, 0x000000},
                        .pixel = [](int x, int y) { return quint32(((x / 8) + (y / 8)) % 2 || x == y); }}));
        return {{PrintLine::text(QString(48, u'=')), PrintLine(*logo),
                 PrintLine::text(QStringLiteral("        ООО \"ТАРВИК\""), {.bold = true}),
                 PrintLine::text(QStringLiteral("ИНН 7701234567                  ЗАВ.N 40200017")),
                 PrintLine::text(QStringLiteral("Крупно"), {.wide = true, .high = true}),
                 PrintLine::text(QStringLiteral("Подчёркнуто"), {.underlined = true}), PrintLine::continued(),
                 PrintLine::text(QStringLiteral("ИТОГ") + QString(37, u' ') + QStringLiteral("*123.45"),
                                 {.bold = true}),
                 PrintLine(code)}};
    }

private slots:
    void initTestCase()
    {
        ReceiptRenderer r;
        QVERIFY2(r.isReady(), qPrintable(r.errorString()));
    }

    void paperGeometry_data()
    {
        QTest::addColumn<int>("millimetres");
        QTest::addColumn<int>("paperDots");
        QTest::addColumn<int>("printDots");
        QTest::newRow("80 mm") << 80 << 639 << 576;
        QTest::newRow("57 mm") << 57 << 456 << 384;
    }
    // The image is as wide as the paper at 203 dots an inch, and 48 characters fill the printed width
    // without leaving it.
    void paperGeometry()
    {
        QFETCH(int, millimetres);
        QFETCH(int, paperDots);
        QFETCH(int, printDots);
        ReceiptRenderer r(millimetres);
        const QImage image = render(
            r, {PrintLine::text(QString(48, u'Ш')), PrintLine::text(QString(48, u'W'), {.bold = true})});
        QCOMPARE(image.width(), paperDots);
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 203);
        const QRect box = inked(image);
        const int margin = (paperDots - printDots) / 2;
        QVERIFY2(box.left() >= margin && box.right() < margin + printDots,
                 qPrintable(QStringLiteral("%1..%2").arg(box.left()).arg(box.right())));
        QVERIFY(box.width() > printDots * 9 / 10);
    }

    void everyCodeTypeIsReadBack_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<BarCodeType>("type");
        QTest::addColumn<QString>("value");
        const QList<QPair<BarCodeType, QString>> rows{
            {BarCodeType::UpcA, QStringLiteral("12345678901")},
            {BarCodeType::UpcA, QStringLiteral("036000291452")},
            {BarCodeType::UpcE, QStringLiteral("123456")},
            {BarCodeType::UpcE, QStringLiteral("0123453")},
            {BarCodeType::UpcE, QStringLiteral("1234567")},
            {BarCodeType::UpcE, QStringLiteral("01234565")},
            {BarCodeType::Jan13, QStringLiteral("460123456789")},
            {BarCodeType::Jan13, QStringLiteral("4006381333931")},
            {BarCodeType::Jan8, QStringLiteral("9638507")},
            {BarCodeType::Jan8, QStringLiteral("96385074")},
            {BarCodeType::Jan8, QStringLiteral("12345670")},
            {BarCodeType::Code39, QStringLiteral("12345678901")},
            {BarCodeType::Code39, QStringLiteral("TARVIK-402 $/+%.")},
            {BarCodeType::Itf, QStringLiteral("12345678")},
            {BarCodeType::Itf, QStringLiteral("0123456789012345")},
            {BarCodeType::Codabar, QStringLiteral("A12345B")},
            {BarCodeType::Codabar, QStringLiteral("C$:/.+-0D")},
            {BarCodeType::Code93, QStringLiteral("12345678901")},
            {BarCodeType::Code93, QStringLiteral("Hello, world! ~{}")},
            {BarCodeType::Code128, QStringLiteral("12345678901")},
            {BarCodeType::Code128, QStringLiteral("Tarvik \"402\" {x}|~")},
        };
        for (int paper : {80, 57})
            for (const auto &[type, value] : rows)
                QTest::addRow("%d mm, %s %s", paper, qPrintable(PrintBarCode::typeName(type)),
                              qPrintable(value))
                    << paper << type << value;
    }
    // At the default height (50 dots) and the other defaults of the device, with text around the bars,
    // every code type reads back as its value (with the check digit the code adds).
    void everyCodeTypeIsReadBack()
    {
        QFETCH(int, paper);
        QFETCH(BarCodeType, type);
        QFETCH(QString, value);
        ReceiptRenderer r(paper);
        const PrintBarCode code{.type = type, .value = value};
        const QImage image = render(r, {PrintLine::text(QStringLiteral("ЧЕК")), PrintLine(code),
                                        PrintLine::text(QStringLiteral("ИТОГ  10.00"))});
        const QList<Reading> readings = read(image);
        QCOMPARE(readings.size(), 1);
        QCOMPARE(readings[0].text, expectedReading(type, value));
        QVERIFY(readings[0].format == format(type));
        // The bars are 50 dots high.
        const QRect bars =
            inked(render(r, {PrintLine(PrintBarCode{
                                .type = type, .value = value, .textBefore = false, .textAfter = false})}));
        QCOMPARE(bars.height(), 50);
        QCOMPARE(r.lineHeight(PrintBarCode{.type = type, .value = value, .height = 51}) - r.lineHeight(code),
                 1);
    }

    void refusedValuesPrintTheError_data()
    {
        QTest::addColumn<BarCodeType>("type");
        QTest::addColumn<QString>("value");
        QTest::newRow("UPC A check digit") << BarCodeType::UpcA << QStringLiteral("123456789013");
        QTest::newRow("UPC A letters") << BarCodeType::UpcA << QStringLiteral("1234567890A");
        QTest::newRow("UPC A 10 digits") << BarCodeType::UpcA << QStringLiteral("1234567890");
        QTest::newRow("UPC E number system 2") << BarCodeType::UpcE << QStringLiteral("2123456");
        QTest::newRow("UPC E check digit") << BarCodeType::UpcE << QStringLiteral("01234566");
        QTest::newRow("JAN 13 check digit") << BarCodeType::Jan13 << QStringLiteral("4006381333932");
        QTest::newRow("JAN 13 11 digits") << BarCodeType::Jan13 << QStringLiteral("40063813339");
        QTest::newRow("JAN 8 check digit") << BarCodeType::Jan8 << QStringLiteral("12345671");
        QTest::newRow("CODE 39 lower case") << BarCodeType::Code39 << QStringLiteral("abc");
        QTest::newRow("ITF odd length") << BarCodeType::Itf << QStringLiteral("12345");
        QTest::newRow("CODABAR without start and stop") << BarCodeType::Codabar << QStringLiteral("12345");
        QTest::newRow("CODABAR stop inside") << BarCodeType::Codabar << QStringLiteral("A12B45B");
        QTest::newRow("CODE 93 Cyrillic") << BarCodeType::Code93 << QStringLiteral("Хлеб");
        QTest::newRow("CODE128 Cyrillic") << BarCodeType::Code128 << QStringLiteral("Хлеб");
        QTest::newRow("CODE128 empty") << BarCodeType::Code128 << QString();
        QTest::newRow("CODE128 control character") << BarCodeType::Code128 << QStringLiteral("a\tb");
        QTest::newRow("mask of other characters") << BarCodeType::Mask << QStringLiteral("1012");
    }
    // What a code type cannot encode (or what libzint would encode as another value) prints the device's
    // error, word for word, and no bars.
    void refusedValuesPrintTheError()
    {
        QFETCH(BarCodeType, type);
        QFETCH(QString, value);
        ReceiptRenderer r;
        const QImage image = render(r, {PrintLine(PrintBarCode{.type = type, .value = value})});
        QVERIFY(read(image).isEmpty());
        QCOMPARE(image, render(r, {PrintLine::text(errorText(value))}));
    }

    // A code that does not fit on the paper even with bars of one dot prints the error; where it fits
    // with thinner bars it is printed so and reads back.
    void codesWiderThanThePaper()
    {
        const QString value = QStringLiteral("TARVIK402TARVIK402TARVIK402TARVIK402ABCD");
        const PrintBarCode code{.type = BarCodeType::Code39, .value = value};
        ReceiptRenderer narrow(57);
        const QImage refused = render(narrow, {PrintLine(code)});
        QVERIFY(read(refused).isEmpty());
        QCOMPARE(refused,
                 render(narrow,
                        {PrintLine::text(QStringLiteral("Неверный параметр команды: штрих-код CODE 39 \"%1\" "
                                                        "не помещается на ленте")
                                             .arg(value))}));
        ReceiptRenderer wide(80);
        const QList<Reading> readings = read(render(wide, {PrintLine(code)}));
        QCOMPARE(readings.size(), 1);
        QCOMPARE(readings[0].text, value);
    }

    void barCodeParameters_data()
    {
        QTest::addColumn<int>("scaling");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("heightFactor");
        QTest::addColumn<int>("height");
        QTest::newRow("defaults") << 0 << 0 << 0 << 1 << 50;
        QTest::newRow("line width 1") << 0 << 1 << 0 << 1 << 50;
        QTest::newRow("line width 2, centred") << 0 << 2 << 1 << 1 << 50;
        QTest::newRow("double width, right") << 1 << 0 << 2 << 1 << 50;
        QTest::newRow("double height") << 2 << 0 << 0 << 1 << 50;
        QTest::newRow("double both, centred") << 3 << 1 << 1 << 1 << 20;
        QTest::newRow("height at the start 3") << 0 << 0 << 0 << 3 << 40;
        QTest::newRow("lowest") << 0 << 0 << 2 << 1 << 1;
        QTest::newRow("highest") << 3 << 0 << 0 << 3 << 255;
    }
    // The narrowest bar is 2 dots and one more for each step of the line width, doubled by scaling 1
    // and 3; the bars are height × the height at the start or end dots high, doubled by scaling 2 and 3;
    // alignment puts them at the left, the middle or the right of the printed width with their quiet
    // zones (at least ten narrowest bars) on the paper.
    void barCodeParameters()
    {
        QFETCH(int, scaling);
        QFETCH(int, lineWidth);
        QFETCH(int, alignment);
        QFETCH(int, heightFactor);
        QFETCH(int, height);
        ReceiptRenderer r;
        const ReceiptGeometry g = r.geometry();
        PrintBarCode code{.type = BarCodeType::Code128,
                          .value = QStringLiteral("A1"),
                          .textBefore = false,
                          .textAfter = false};
        const QRect narrowest = inked(render(r, {PrintLine(code)}));
        code.scaling = scaling;
        code.lineWidth = lineWidth;
        code.alignment = alignment;
        code.heightFactor = heightFactor;
        code.height = height;
        const QImage image = render(r, {PrintLine(code)});
        const QRect box = inked(image);
        const int module = (2 + lineWidth) * (scaling & 1 ? 2 : 1);
        QCOMPARE(box.width(), narrowest.width() / 2 * module);
        QCOMPARE(box.height(), height * heightFactor * (scaling & 2 ? 2 : 1));
        if (alignment == 0)
            QCOMPARE(box.left(), g.margin + 10 * module);
        else if (alignment == 2)
            QCOMPARE(box.right() + 1, g.margin + g.printDots - 10 * module);
        else
            QVERIFY(qAbs(box.center().x() - (g.margin + g.printDots / 2)) <= module);
        if (height * heightFactor >= 10) {
            const QList<Reading> readings = read(image);
            QCOMPARE(readings.size(), 1);
            QCOMPARE(readings[0].text, QStringLiteral("A1"));
        }
    }

    // A mask prints its bars as given, two dots each.
    void maskPrintsItsBars()
    {
        ReceiptRenderer r;
        const QString mask = QStringLiteral("1101001100010111");
        const QImage image = render(r, {PrintLine(PrintBarCode{.type = BarCodeType::Mask, .value = mask})});
        const QRect box = inked(image);
        const int y = box.center().y();
        QCOMPARE(box.left(), r.geometry().margin);
        for (qsizetype i = 0; i < mask.size(); ++i)
            for (int k = 0; k < 2; ++k)
                QCOMPARE(qGray(image.pixel(box.left() + 2 * int(i) + k, y)) < 128, mask[i] == u'1');
        QCOMPARE(box.height(), 50);
    }

    // The receipt's start in the finished state of a day: a CODE128 and a UPC A, both read from one image.
    void twoCodesOnOneReceipt()
    {
        ReceiptRenderer r;
        const QImage image = render(
            r, {PrintLine::text(QStringLiteral("ЧЕК N 1")),
                PrintLine(PrintBarCode{.type = BarCodeType::Code128, .value = QStringLiteral("12345678901")}),
                PrintLine(PrintBarCode{.type = BarCodeType::UpcA, .value = QStringLiteral("12345678901")})});
        QStringList texts;
        for (const Reading &reading : read(image))
            texts << reading.text;
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("12345678901"), QStringLiteral("123456789012")}));
    }

    void picturesDotForDot_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QByteArray>("file");
        // A one-bit picture, white first (as drawing programs write them) or black first.
        auto mono = [](int width, int height, bool blackFirst, bool topDown) {
            return bmpFile(
                {.width = width,
                 .height = height,
                 .bitsPerPixel = 1,
                 .palette =
                     blackFirst ? QList<quint32>{0x000000, 0xFFFFFF} : QList<quint32>{0xFFFFFF, 0x000000},
                 .topDown = topDown,
                 .pixel = [](int x, int y) { return quint32((x * x + 3 * y + x * y / 3) % 7 < 3); }});
        };
        QTest::newRow("1 bit, white first") << 80 << mono(200, 80, false, false);
        QTest::newRow("1 bit, black first, top down") << 80 << mono(33, 17, true, true);
        QTest::newRow("1 bit, full width") << 80 << mono(576, 12, false, false);
        QTest::newRow("1 bit, full width on 57 mm paper") << 57 << mono(576, 12, false, false);
        QTest::newRow("8 bits, grey")
            << 80
            << bmpFile({.width = 64,
                        .height = 16,
                        .bitsPerPixel = 8,
                        .palette = bmpPalette([](quint32 i) { return i << 16 | i << 8 | i; }),
                        .pixel = [](int x, int y) { return quint32((x * 4 + y * 3) % 256); }});
        QTest::newRow("24 bits")
            << 80 << bmpFile({.width = 50, .height = 20, .bitsPerPixel = 24, .pixel = [](int x, int y) {
                                  return quint32(x * 5) << 16 | quint32(y * 12) << 8 | quint32((x + y) * 3);
                              }});
    }
    // A picture prints dot for dot, a pixel darker than middle grey as a black dot, in the middle of the
    // printed width; nothing else is printed. On narrower paper a wider picture loses its sides.
    void picturesDotForDot()
    {
        QFETCH(int, paper);
        QFETCH(QByteArray, file);
        QString why;
        const std::optional<PrintPicture> picture = PrintPicture::fromBmp(1, file, &why);
        QVERIFY2(picture, qPrintable(why));
        ReceiptRenderer r(paper);
        const ReceiptGeometry g = r.geometry();
        const QImage image = render(r, {PrintLine(*picture)});
        const QImage bmp = QImage::fromData(file, "BMP");
        QVERIFY(!bmp.isNull());
        QCOMPARE(r.lineHeight(PrintLine(*picture)), bmp.height());
        const int shown = qMin(bmp.width(), g.printDots);
        const int left = g.margin + (g.printDots - shown) / 2;
        const int skipped = (bmp.width() - shown) / 2;
        const int top = g.documentMargin;
        QCOMPARE(image.height(), bmp.height() + 2 * g.documentMargin);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool inside = x >= left && x < left + shown && y >= top && y < top + bmp.height();
                const QRgb p = inside ? bmp.pixel(x - left + skipped, y - top) : qRgb(255, 255, 255);
                const bool expected = 299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p) < 128000;
                if ((qGray(image.pixel(x, y)) < 128) != expected)
                    QFAIL(qPrintable(QStringLiteral("dot %1,%2").arg(x).arg(y)));
            }
        }
    }

    // The styles: bold is darker, wide twice as wide, high twice as high, underlined has its line; lines
    // longer than the paper go on in the next row; Continued lines take no paper.
    void textStyles()
    {
        ReceiptRenderer r;
        const ReceiptGeometry g = r.geometry();
        const QString text = QStringLiteral("Тарвик 402");
        const QImage plain = render(r, {PrintLine::text(text)});
        const QRect box = inked(plain);
        const QImage bold = render(r, {PrintLine::text(text, {.bold = true})});
        QVERIFY(inkedDots(bold) > inkedDots(plain) * 6 / 5);
        QCOMPARE(bold.size(), plain.size());

        const QRect wide = inked(render(r, {PrintLine::text(text, {.wide = true})}));
        QVERIFY2(wide.width() >= box.width() * 19 / 10 && wide.width() <= box.width() * 21 / 10,
                 qPrintable(QStringLiteral("%1 against %2").arg(wide.width()).arg(box.width())));
        QCOMPARE(r.lineHeight(PrintLine::text(text, {.wide = true})), g.linePitch);

        const QRect high = inked(render(r, {PrintLine::text(text, {.high = true})}));
        QVERIFY(high.height() >= box.height() * 19 / 10 && high.height() <= box.height() * 21 / 10);
        QCOMPARE(r.lineHeight(PrintLine::text(text, {.high = true})), g.linePitch + g.cellHeight);

        // The underline is one run of dots under the text, from its first to its last character.
        const QImage underlined = render(
            r, {PrintLine::text(QStringLiteral("  ") + text + QStringLiteral("  "), {.underlined = true})});
        const QRect withLine = inked(underlined);
        QVERIFY(withLine.bottom() >= box.bottom());
        const int y = withLine.bottom();
        for (int x = g.margin + 2 * g.cellWidth; x < g.margin + (2 + text.size()) * g.cellWidth; ++x)
            QVERIFY(qGray(underlined.pixel(x, y)) < 128);
        QVERIFY(qGray(underlined.pixel(g.margin + 2 * g.cellWidth - 1, y)) >= 128);
        QVERIFY(qGray(underlined.pixel(g.margin + (2 + text.size()) * g.cellWidth, y)) >= 128);

        QCOMPARE(r.lineHeight(PrintLine::text(QString(49, u'x'))), 2 * g.linePitch);
        QCOMPARE(r.lineHeight(PrintLine::text(QString(25, u'x'), {.wide = true})), 2 * g.linePitch);
        QCOMPARE(r.lineHeight(PrintLine::continued()), 0);
        QCOMPARE(render(r, {PrintLine::text(QStringLiteral("a")), PrintLine::continued(),
                            PrintLine::text(QStringLiteral("b"))}),
                 render(r, {PrintLine::text(QStringLiteral("a")), PrintLine::text(QStringLiteral("b"))}));
    }

    void goldenReceipt_data()
    {
        QTest::addColumn<int>("paper");
        QTest::newRow("80 mm") << 80;
        QTest::newRow("57 mm") << 57;
    }
    // A small receipt as it was drawn when the picture beside the test was made. Text is drawn without
    // smoothing from the font file of fonts-dejavu-core, so the dots are the same wherever that file
    // and FreeType's hinting are; TARVIK_UPDATE_GOLDEN=1 writes the picture anew after a deliberate
    // change.
    void goldenReceipt()
    {
        QFETCH(int, paper);
        ReceiptRenderer r(paper);
        QString why;
        const QImage image = r.render(receipt(), &why);
        QVERIFY2(!image.isNull(), qPrintable(why));
        const QString golden = QStringLiteral(TARVIK_GOLDEN_DIR "/receipt-%1mm.png").arg(paper);
        if (qEnvironmentVariableIntValue("TARVIK_UPDATE_GOLDEN")) {
            QVERIFY(image.save(golden));
            qWarning("wrote %s", qPrintable(golden));
        }
        const QImage expected(golden);
        QVERIFY2(!expected.isNull(), qPrintable(golden));
        const QImage actual = image.convertToFormat(QImage::Format_RGB32);
        if (actual != expected.convertToFormat(QImage::Format_RGB32)) {
            const QString saved = QDir::temp().filePath(QStringLiteral("receipt-%1mm-actual.png").arg(paper));
            image.save(saved);
            QFAIL(qPrintable(QStringLiteral("the receipt differs from %1: see %2").arg(golden, saved)));
        }
        QCOMPARE(read(actual).size(), 1);
    }

    void pngFiles()
    {
        QTemporaryDir dir;
        ReceiptRenderer r;
        const QString path = dir.filePath(QStringLiteral("tape.png"));
        const QList<QList<PrintLine>> documents = receipt() + receipt();
        QString why;
        QVERIFY2(r.writePng(path, documents, 1, &why), qPrintable(why));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage back = reader.read();
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32),
                 r.render(documents).convertToFormat(QImage::Format_RGB32));
        QCOMPARE(qRound(back.dotsPerMeterX() * 0.0254), 203);
        // Two documents, with the cut between them, each with its bar code. (Each half is read on its
        // own: zxing-cpp 1.4 fails an assertion on two equal codes in one image.)
        const int half = r.render(receipt()).height();
        QCOMPARE(back.height(), 2 * half);
        QCOMPARE(read(back.copy(0, 0, back.width(), half)).size(), 1);
        QCOMPARE(read(back.copy(0, half, back.width(), half)).size(), 1);

        QVERIFY2(r.writePng(path, documents, 2, &why), qPrintable(why));
        const QImage twice(path);
        QCOMPARE(twice.size(), back.size() * 2);
        QCOMPARE(qRound(twice.dotsPerMeterX() * 0.0254), 406);
        QCOMPARE(twice.pixel(2 * 100 + 1, 2 * 60 + 1), back.pixel(100, 60));
        for (int scale : {0, 9}) {
            QVERIFY(!r.writePng(dir.filePath(QStringLiteral("scaled.png")), documents, scale, &why));
            QVERIFY(why.contains(QStringLiteral("масштаб")));
        }
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("scaled.png"))));
    }

    void pdfFiles_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("points");
        QTest::newRow("80 mm") << 80 << 80 / 25.4 * 72;
        QTest::newRow("57 mm") << 57 << 57 / 25.4 * 72;
    }
    // A page a document, as wide as the paper and as long as the document, with the printer's font
    // embedded; a document longer than a page can be goes on over pages of at most 200 inches.
    void pdfFiles()
    {
        QFETCH(int, paper);
        QFETCH(double, points);
        QTemporaryDir dir;
        ReceiptRenderer r(paper);
        const QString path = dir.filePath(QStringLiteral("tape.pdf"));
        QList<PrintLine> report;
        for (int i = 0; i < 2000; ++i)
            report << PrintLine::text(QStringLiteral("СТРОКА %1").arg(i));
        const QList<QList<PrintLine>> documents = receipt() + QList<QList<PrintLine>>{report} + receipt();
        QString why;
        QVERIFY2(r.writePdf(path, documents, &why), qPrintable(why));
        const QByteArray pdf = readAll(path);
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.contains("/FontFile2"));
        QVERIFY(pdf.contains("/BaseFont /DejaVuSansMono"));
        const QList<QSizeF> pages = pdfPages(pdf);
        const ReceiptLayout layout = r.layout(documents);
        const double receiptPoints = (layout.documentTops[1] - layout.documentTops[0]) * 72.0 / 203;
        const int reportPages =
            int(std::ceil(2000.0 * r.geometry().linePitch / ReceiptRenderer::MaxPdfPageDots));
        QCOMPARE(pages.size(), 2 + reportPages);
        for (const QSizeF &page : pages) {
            QVERIFY2(qAbs(page.width() - points) <= 0.5, qPrintable(QString::number(page.width())));
            QVERIFY(page.height() <= 200 * 72 + 0.5);
        }
        QVERIFY2(qAbs(pages.first().height() - receiptPoints) <= 0.5,
                 qPrintable(QString::number(pages.first().height())));
        QVERIFY(qAbs(pages.last().height() - receiptPoints) <= 0.5);
    }

    // A file is replaced only by a whole new one: a failed drawing or a full disk leave the old file as
    // it was, and the reason is given.
    void failedWritesKeepTheOldFile_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("png") << false;
        QTest::newRow("pdf") << true;
    }
    void failedWritesKeepTheOldFile()
    {
        QFETCH(bool, pdf);
        QTemporaryDir dir;
        ReceiptRenderer r;
        const QString path = dir.filePath(pdf ? QStringLiteral("old.pdf") : QStringLiteral("old.png"));
        writeFile(path, "the old export");
        auto write = [&](const QList<QList<PrintLine>> &documents, QString *why) {
            return pdf ? r.writePdf(path, documents, why) : r.writePng(path, documents, 1, why);
        };
        QString why;
        QVERIFY(!write({}, &why));
        QVERIFY(why.contains(QStringLiteral("нет документов")));
        QCOMPARE(readAll(path), QByteArray("the old export"));
        {
            FileSizeLimit full(100);
            why.clear();
            QVERIFY2(!write(receipt() + receipt(), &why),
                     qPrintable(QString::number(QFileInfo(path).size())));
        }
        QVERIFY2(why.contains(path), qPrintable(why));
        QCOMPARE(readAll(path), QByteArray("the old export"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

        const QString nowhere = dir.filePath(QStringLiteral("missing/folder/tape.png"));
        QVERIFY(!(pdf ? r.writePdf(nowhere, receipt(), &why) : r.writePng(nowhere, receipt(), 1, &why)));
        QVERIFY(why.contains(nowhere));
    }

    void tapeTooLongForOneImage()
    {
        ReceiptRenderer r;
        const QList<PrintLine> lines(ReceiptRenderer::MaxImageHeight / r.geometry().linePitch + 1,
                                     PrintLine::text(QStringLiteral("x")));
        QString why;
        QVERIFY(r.render({lines}, &why).isNull());
        QVERIFY2(why.contains(QStringLiteral("не помещается")), qPrintable(why));
    }
};

QTEST_MAIN(TestReceiptRender)
#include "tst_receiptrender.moc"
