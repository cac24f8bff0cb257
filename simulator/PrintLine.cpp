/*
 * Turns print lines into compact byte records and back, and builds the print lines that go with
 * the text tape's lines. RecordWriter appends bytes, LEB128 varints and length-prefixed runs to
 * one buffer. RecordReader walks a view with a cursor, checks each field's range and keeps only
 * the first failure, so later reads give zeros and a caller can test failed() once after a run of
 * fields. toRecord() checks a line's fields before writing them and gives an empty array when they
 * are out of range; fromRecord() reads the fields back in the same order and refuses bytes left
 * over. The PrintLines helpers split text as the tape lays it out and add Continued lines so the
 * lists stay one for one with tape lines.
 */
#include "PrintLine.h"

#include "BmpImage.h"
#include "PaperTape.h"
#include "ResultCode.h"

#include <QStringDecoder>
#include <QtEndian>
#include <limits>

// The record of a line, version 1. Numbers are unsigned LEB128 varints (7 bits a byte, least significant
// first, at most 5 bytes) unless a byte is said; a text is its UTF-8 length as a varint, then the bytes.
//
//   version   byte  1
//   kind      byte  0 text, 1 bar code, 2 picture, 3 continued
//   text:     style byte (1 bold, 2 wide, 4 high, 8 underlined), text
//   bar code: type byte (0..9), flags byte (1 text before, 2 text after), alignment byte (0..2),
//             scaling byte (0..3), line width byte (0..3), font byte (0..1), height byte (1..255),
//             height factor byte (1..3), value (text)
//   picture:  number, width (1..576), height (1..1024), bits per pixel byte (1, 4, 8, 24, 32),
//             colours (0..2^bits, none above 8 bits), each colour 4 bytes little-endian 0xAARRGGBB,
//             packing byte (0 as they are, 1 zlib as qCompress() writes it), pixel bytes (a varint
//             length, then the bytes; unpacked they are rowBytes() × height bytes)
//   continued: nothing
//
// Nothing follows the last field. A reader meeting another version refuses the record.

namespace {

// Limits on the UTF-8 length of a text line and of a bar code value. toRecord() writes nothing for
// longer ones, and fromRecord() refuses a longer length prefix before taking any slice.
constexpr int MaxTextBytes = 16 * 1024;
constexpr int MaxValueBytes = 1024;

// Bits of the style byte. The reader accepts up to their sum, 15, so any combination passes and a
// higher byte is refused.
enum StyleBits : quint8 { Bold = 1, Wide = 2, High = 4, Underlined = 8 };
enum BarCodeFlags : quint8 { TextBefore = 1, TextAfter = 2 };
enum Packing : quint8 { AsTheyAre = 0, Zlib = 1 };

// Appends fields to one buffer in call order. It never fails, so callers must check ranges before
// writing.
class RecordWriter
{
public:
    // Keeps only the low 8 bits: 300 would be written as 44.
    void byte(int v) { m_out.append(static_cast<char>(static_cast<quint8>(v))); }
    // Emits 7 bits a byte, least significant first, with the top bit set while more bytes follow.
    // 300 becomes 0xAC then 0x02, and 0 is the single byte 0x00. A quint32 takes at most 5 bytes.
    void number(quint32 v)
    {
        do {
            quint8 b = v & 0x7F;
            v >>= 7;
            if (v)
                b |= 0x80;
            m_out.append(static_cast<char>(b));
        } while (v);
    }
    // Writes the length as a varint, then the bytes: exactly the layout the reader's bytes()
    // expects.
    void bytes(const QByteArray &data)
    {
        number(static_cast<quint32>(data.size()));
        m_out.append(data);
    }
    // Appends bytes without a length, for fixed-size fields such as the 4-byte palette entries.
    void raw(QByteArrayView data) { m_out.append(data); }
    QByteArray result() const { return m_out; }

private:
    QByteArray m_out;
};

// Reads fields in order from a view. After the first failure every read gives zero or empty and
// the cursor stops, so a caller can read all of a kind's fields and then test failed() once.
class RecordReader
{
public:
    explicit RecordReader(QByteArrayView in) : m_in(in) {}

    bool failed() const { return !m_why.isEmpty(); }
    QString why() const { return m_why; }
    // Keeps the first reason only, because the earliest fault explains the zeros that follow. It
    // always returns false.
    bool fail(const QString &why)
    {
        if (m_why.isEmpty())
            m_why = why;
        return false;
    }
    // True only when every byte has been consumed; fromRecord() uses it to refuse trailing bytes.
    bool atEnd() const { return m_at == m_in.size(); }

    // Gives 0 both after an earlier failure and at the end of the record; in the second case the
    // reason names the field.
    int byte(const char *field)
    {
        if (failed())
            return 0;
        if (m_at >= m_in.size()) {
            fail(QStringLiteral("запись обрывается: %1").arg(QString::fromUtf8(field)));
            return 0;
        }
        return static_cast<quint8>(m_in[m_at++]);
    }
    // A byte in lo..hi.
    int byte(const char *field, int lo, int hi)
    {
        // The range is checked only when the read succeeded, so a cut record is reported as cut
        // rather than as out of range.
        const int v = byte(field);
        if (!failed() && (v < lo || v > hi))
            fail(QStringLiteral("%1 вне допустимых значений: %2").arg(QString::fromUtf8(field)).arg(v));
        return v;
    }
    // Decodes a varint of up to 5 bytes and checks it against lo..hi. For example, 0xAC 0x02 gives
    // 44 | 2 << 7 = 300.
    qint64 number(const char *field, qint64 lo, qint64 hi)
    {
        quint64 v = 0;
        for (int shift = 0; !failed(); shift += 7) {
            // A sixth byte would start at shift 35; five bytes already hold any 32-bit number.
            if (shift > 28) {
                fail(QStringLiteral("слишком длинное число: %1").arg(QString::fromUtf8(field)));
                return 0;
            }
            // When the record ends here, byte() fails and gives 0, whose clear top bit ends the
            // loop.
            const int b = byte(field);
            v |= static_cast<quint64>(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        if (failed())
            return 0;
        // v holds at most 35 bits, so the cast to qint64 keeps its value for the comparison.
        if (static_cast<qint64>(v) < lo || static_cast<qint64>(v) > hi)
            fail(QStringLiteral("%1 вне допустимых значений: %2").arg(QString::fromUtf8(field)).arg(v));
        return static_cast<qint64>(v);
    }
    // The declared length must lie in 0..max before any slice is taken, so a huge length is
    // refused as out of range rather than as a cut record.
    QByteArrayView bytes(const char *field, qint64 max)
    {
        const qint64 n = number(field, 0, max);
        return raw(field, n);
    }
    // Compares n with the bytes left instead of computing m_at + n, so the sum cannot overflow.
    // The returned view points into the caller's record and lives only as long as that record.
    QByteArrayView raw(const char *field, qsizetype n)
    {
        if (failed())
            return {};
        if (n > m_in.size() - m_at) {
            fail(QStringLiteral("запись обрывается: %1").arg(QString::fromUtf8(field)));
            return {};
        }
        const QByteArrayView out = m_in.sliced(m_at, n);
        m_at += n;
        return out;
    }
    // Decodes strict UTF-8. A decoding error fails the whole record instead of giving replacement
    // characters.
    QString text(const char *field, qint64 maxBytes)
    {
        const QByteArrayView utf8 = bytes(field, maxBytes);
        if (failed())
            return {};
        // Stateless: an incomplete sequence at the end of the field counts as an error instead of
        // being held for a later call.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString out = decode(utf8);
        if (decode.hasError()) {
            fail(QStringLiteral("%1: неверный UTF-8").arg(QString::fromUtf8(field)));
            return {};
        }
        return out;
    }

private:
    QByteArrayView m_in;
    qsizetype m_at = 0;
    QString m_why;
};

// Packs the four flags into the style byte; bold and high give 1 | 4 = 5.
quint8 styleBits(const TextStyle &s)
{
    return (s.bold ? Bold : 0) | (s.wide ? Wide : 0) | (s.high ? High : 0) | (s.underlined ? Underlined : 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Bar codes

QString PrintBarCode::typeName(BarCodeType type)
{
    // Indexed by the enum's numeric value, so the order must follow BarCodeType. A value past the
    // table gives an empty name.
    static const char16_t *names[] = {u"UPC A", u"UPC E",   u"JAN 13",  u"JAN 8",   u"CODE 39",
                                      u"ITF",   u"CODABAR", u"CODE 93", u"CODE128", u"МАСКА"};
    const auto i = static_cast<quint8>(type);
    return i < std::size(names) ? QString::fromUtf16(names[i]) : QString();
}

QString PrintBarCode::refusedText() const
{
    return ResultCode::text(ResultCode::BadParameter, ResultCode::Russian) +
           QStringLiteral(": код \"%1\" недопустим для этого типа").arg(value);
}

QString PrintBarCode::tooWideText() const
{
    return ResultCode::text(ResultCode::BadParameter, ResultCode::Russian) +
           QStringLiteral(": штрих-код %1 \"%2\" не помещается на ленте").arg(typeName(type), value);
}

// Accepts exactly the ranges fromRecord() reads, so a code that passes here always survives a
// round trip through a record.
bool PrintBarCode::isValid() const
{
    return static_cast<quint8>(type) <= static_cast<quint8>(BarCodeType::Mask) && height >= 1 &&
           height <= 255 && heightFactor >= 1 && heightFactor <= 3 && scaling >= 0 && scaling <= 3 &&
           lineWidth >= 0 && lineWidth <= 3 && alignment >= Left && alignment <= Right && fontSize >= 0 &&
           fontSize <= 1;
}

// ---------------------------------------------------------------------------------------------------
// Pictures

quint32 PrintPicture::rgb(int x, int y) const
{
    // Coordinates outside the picture, or a picture whose sizes disagree, give opaque white
    // instead of reading outside the pixels.
    if (x < 0 || y < 0 || x >= width || y >= height || !isValid())
        return 0xFFFFFFFFu;
    // Rows have no padding beyond rounding up to whole bytes.
    const auto *row = reinterpret_cast<const uchar *>(pixels.constData()) + y * rowBytes();
    // 24 and 32 bits store blue, green and red in that order, as bitmap pixels do. At 32 bits the
    // fourth byte is ignored and alpha is forced opaque.
    if (bitsPerPixel >= 24) {
        const uchar *px = row + x * (bitsPerPixel / 8);
        return 0xFF000000u | quint32(px[2]) << 16 | quint32(px[1]) << 8 | px[0];
    }
    // Indexed pixels are packed from the most significant bit. At 4 bits, x = 3 starts at bit 12:
    // byte 1, shifted right by 8 - 4 - 4 = 0, masked with 0xF.
    const int bit = x * bitsPerPixel;
    const int index = (row[bit / 8] >> (8 - bitsPerPixel - bit % 8)) & ((1 << bitsPerPixel) - 1);
    // Keeps the palette's RGB and forces alpha to 0xFF.
    return index < palette.size() ? (0xFF000000u | palette[index]) : 0xFF000000u;
}

// Allows at most 2, 16 or 256 colours for the indexed depths and none above 8 bits. The pixel
// array must be exactly rowBytes() × height bytes, which rgb() relies on to stay inside it.
bool PrintPicture::isValid() const
{
    const int b = bitsPerPixel;
    return width >= 1 && width <= BmpImage::MaxWidth && height >= 1 && height <= BmpImage::MaxHeight &&
           (b == 1 || b == 4 || b == 8 || b == 24 || b == 32) && number >= 0 &&
           palette.size() <= (b <= 8 ? (1 << b) : 0) && pixels.size() == rowBytes() * height;
}

// BmpImage parses and checks the file; its fields are taken as they are, and on failure `why`
// holds its reason.
std::optional<PrintPicture> PrintPicture::fromBmp(int number, const QByteArray &file, QString *why)
{
    BmpImage bmp;
    if (!bmp.load(file, why))
        return std::nullopt;
    return PrintPicture{number, bmp.width, bmp.height, bmp.bitsPerPixel, bmp.palette, bmp.pixels};
}

// ---------------------------------------------------------------------------------------------------
// Lines and their records

PrintLine PrintLine::continued()
{
    // ContinuedLine has no fields, so the variant's index alone makes kind() report Continued.
    PrintLine line;
    line.m_line = ContinuedLine{};
    return line;
}

// Writes the version, the kind and then the kind's fields, in the order fromRecord() reads them.
// An empty array means the line cannot be written. A Continued line is just the two header bytes.
QByteArray PrintLine::toRecord() const
{
    RecordWriter w;
    w.byte(RecordVersion);
    // kind() is the variant's index, so this byte is right only while the variant's order matches
    // Kind.
    w.byte(static_cast<quint8>(kind()));
    if (const PrintText *t = asText()) {
        const QByteArray utf8 = t->text.toUtf8();
        // The reader would refuse a longer length, so nothing is written at all.
        if (utf8.size() > MaxTextBytes)
            return {};
        w.byte(styleBits(t->style));
        w.bytes(utf8);
    } else if (const PrintBarCode *c = asBarCode()) {
        const QByteArray utf8 = c->value.toUtf8();
        // Range and length limits mirror the reader's, so a record written here can always be read
        // back.
        if (!c->isValid() || utf8.size() > MaxValueBytes)
            return {};
        w.byte(static_cast<quint8>(c->type));
        // before = 1, after = 2, both = 3.
        w.byte((c->textBefore ? TextBefore : 0) | (c->textAfter ? TextAfter : 0));
        w.byte(c->alignment);
        w.byte(c->scaling);
        w.byte(c->lineWidth);
        w.byte(c->fontSize);
        w.byte(c->height);
        w.byte(c->heightFactor);
        w.bytes(utf8);
    } else if (const PrintPicture *p = asPicture()) {
        if (!p->isValid())
            return {};
        // isValid() has made sure these numbers are non-negative, so the casts keep their values.
        w.number(static_cast<quint32>(p->number));
        w.number(static_cast<quint32>(p->width));
        w.number(static_cast<quint32>(p->height));
        w.byte(p->bitsPerPixel);
        w.number(static_cast<quint32>(p->palette.size()));
        // Each colour is exactly four little-endian bytes with no prefix of its own; the count
        // written before them tells the reader how many there are.
        for (quint32 c : p->palette) {
            char le[4];
            qToLittleEndian(c, le);
            w.raw(QByteArrayView(le, 4));
        }
        // Pictures are mostly runs of the same bytes: packed when that makes them smaller.
        const QByteArray packed = qCompress(p->pixels, 9);
        // On a tie the raw bytes are kept, which the reader uses without unpacking.
        if (packed.size() < p->pixels.size()) {
            w.byte(Zlib);
            w.bytes(packed);
        } else {
            w.byte(AsTheyAre);
            w.bytes(p->pixels);
        }
    }
    return w.result();
}

// Reads the header, then the kind's fields. Reads go on through failures, and one refusal at the
// end reports the first reason.
std::optional<PrintLine> PrintLine::fromRecord(QByteArrayView record, QString *why)
{
    RecordReader r(record);
    // Passes the reader's first reason out when asked, and gives no line.
    auto refused = [&]() -> std::optional<PrintLine> {
        if (why)
            *why = r.why();
        return std::nullopt;
    };
    const int version = r.byte("версия");
    // Checked before the kind is read, so an unknown version becomes the reported reason rather
    // than anything about its kind byte.
    if (!r.failed() && version != RecordVersion)
        r.fail(QStringLiteral("неизвестная версия записи: %1").arg(version));
    // Continued is the highest kind, so 0..3 covers exactly the four cases of the switch.
    const int kind = r.byte("вид строки", 0, static_cast<int>(Kind::Continued));
    if (r.failed())
        return refused();
    PrintLine line;
    switch (static_cast<Kind>(kind)) {
    case Kind::Text: {
        // Failed reads leave zeros in the line, but the checks after the switch refuse it, so such
        // a line is never returned.
        const int bits = r.byte("стиль", 0, Bold | Wide | High | Underlined);
        PrintText t;
        t.style = {.bold = (bits & Bold) != 0,
                   .wide = (bits & Wide) != 0,
                   .high = (bits & High) != 0,
                   .underlined = (bits & Underlined) != 0};
        t.text = r.text("текст", MaxTextBytes);
        line = t;
        break;
    }
    case Kind::BarCode: {
        PrintBarCode c;
        c.type = static_cast<BarCodeType>(r.byte("тип кода", 0, static_cast<int>(BarCodeType::Mask)));
        const int flags = r.byte("расшифровка", 0, TextBefore | TextAfter);
        c.textBefore = (flags & TextBefore) != 0;
        c.textAfter = (flags & TextAfter) != 0;
        c.alignment = r.byte("выравнивание", PrintBarCode::Left, PrintBarCode::Right);
        c.scaling = r.byte("шкалирование", 0, 3);
        c.lineWidth = r.byte("толщина линий", 0, 3);
        c.fontSize = r.byte("шрифт", 0, 1);
        c.height = r.byte("высота", 1, 255);
        c.heightFactor = r.byte("множитель высоты", 1, 3);
        c.value = r.text("код", MaxValueBytes);
        line = c;
        break;
    }
    case Kind::Picture: {
        PrintPicture p;
        // Capped at qint32's maximum so that the cast to int keeps the value.
        p.number = static_cast<int>(r.number("номер рисунка", 0, std::numeric_limits<qint32>::max()));
        p.width = static_cast<int>(r.number("ширина", 1, BmpImage::MaxWidth));
        p.height = static_cast<int>(r.number("высота", 1, BmpImage::MaxHeight));
        // The byte range only bounds the value; the next check narrows it to the five supported
        // depths.
        p.bitsPerPixel = r.byte("бит на точку", 1, 32);
        const int b = p.bitsPerPixel;
        if (!r.failed() && b != 1 && b != 4 && b != 8 && b != 24 && b != 32)
            r.fail(QStringLiteral("бит на точку вне допустимых значений: %1").arg(b));
        // Up to 2^b colours for the indexed depths and none at 24 or 32 bits: an 8-bit picture may
        // list 0..256.
        const qint64 colours = r.number("число цветов", 0, b <= 8 ? (1 << b) : 0);
        for (qint64 i = 0; i < colours && !r.failed(); ++i) {
            const QByteArrayView le = r.raw("цвет", 4);
            if (!r.failed())
                p.palette << qFromLittleEndian<quint32>(le.data());
        }
        const int packing = r.byte("упаковка", AsTheyAre, Zlib);
        // The expected unpacked size. A 4-bit picture 5 wide and 3 high needs (20 + 7) / 8 = 3
        // bytes a row, 9 in all.
        const qint64 size = p.rowBytes() * p.height;
        // The stored run may be at most 64 bytes longer than the unpacked size, so a declared
        // length cannot ask for much more than the picture needs.
        const QByteArrayView data = r.bytes("точки", size + 64);
        if (r.failed())
            return refused();
        if (packing == Zlib) {
            // qCompress() puts the unpacked size first (big-endian): it must be the picture's, so that
            // nothing larger is ever unpacked.
            if (data.size() < 4 || qFromBigEndian<quint32>(data.data()) != size) {
                r.fail(QStringLiteral("точки рисунка повреждены"));
                return refused();
            }
            // The prefix check means qUncompress() aims at exactly size bytes. A stream that
            // unpacks to anything else is caught below.
            p.pixels = qUncompress(reinterpret_cast<const uchar *>(data.data()), data.size());
        } else {
            p.pixels = data.toByteArray();
        }
        // Covers both packings: raw bytes of the wrong length and a failed unpack are refused
        // alike.
        if (p.pixels.size() != size) {
            r.fail(QStringLiteral("точки рисунка повреждены"));
            return refused();
        }
        line = p;
        break;
    }
    case Kind::Continued:
        line = continued();
        break;
    }
    // Every field has been read, so any byte left over means this is not a version-1 line.
    if (!r.failed() && !r.atEnd())
        r.fail(QStringLiteral("лишние байты в конце записи"));
    if (r.failed())
        return refused();
    return line;
}

// Bold is tested first through PaperTape::isBold(). The high marker counts only on a line of
// exactly the tape's width, so a shorter text that merely ends with the marker's characters stays
// plain.
PrintLine PrintLine::fromTapeLine(const QString &line)
{
    // Cuts the marker's length off the end without checking that the marker is there, then drops
    // the spaces before it; callers test for the marker first.
    auto withoutMarker = [&](const QString &marker) {
        QString text = line.left(line.size() - marker.size());
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    if (PaperTape::isBold(line))
        return text(withoutMarker(PaperTape::boldMarker()), {.bold = true});
    if (line.size() == PaperTape::Width && line.endsWith(PaperTape::highMarker()))
        return text(withoutMarker(PaperTape::highMarker()), {.high = true});
    return text(line);
}

// ---------------------------------------------------------------------------------------------------
// Lines that go with the tape's

QList<PrintLine> PrintLines::fromTape(const QStringList &lines)
{
    // One print line per tape line, in the same order.
    QList<PrintLine> out;
    out.reserve(lines.size());
    for (const QString &line : lines)
        out << PrintLine::fromTapeLine(line);
    return out;
}

// Cuts the text into pieces of PaperTape::BoldWidth characters. The do-while gives an empty text
// one empty bold line, and a text exactly twice the width gives two lines, not three.
QList<PrintLine> PrintLines::bold(const QString &text)
{
    QList<PrintLine> out;
    qsizetype at = 0;
    do {
        out << PrintLine::text(text.mid(at, PaperTape::BoldWidth), {.bold = true});
        at += PaperTape::BoldWidth;
    } while (at < text.size());
    return out;
}

// Cuts the text into pieces that fit the tape. After each non-empty underlined piece it adds a
// Continued line for the tape's underline row.
QList<PrintLine> PrintLines::styled(const QString &text, bool wide, bool high, bool underlined)
{
    // A high line loses the columns its marker takes.
    const int columns = PaperTape::Width - (high ? int(PaperTape::highMarker().size()) : 0);
    // A wide character takes two columns, and an odd count rounds up: 41 columns hold 21 wide
    // characters.
    const int perLine = wide ? (columns + 1) / 2 : columns;
    const TextStyle style{.wide = wide, .high = high, .underlined = underlined};
    QList<PrintLine> out;
    qsizetype at = 0;
    do {
        const QString part = text.mid(at, perLine);
        at += perLine;
        out << PrintLine::text(part, style);
        // Only an empty text gives an empty piece, and that piece gets no underline row.
        if (underlined && !part.isEmpty())
            out << PrintLine::continued();
    } while (at < text.size());
    return out;
}

// A count of zero or less gives an empty list. Otherwise the line comes first, followed by
// tapeLines - 1 Continued lines; 3 gives the line and two Continued.
QList<PrintLine> PrintLines::spanning(const PrintLine &line, int tapeLines)
{
    QList<PrintLine> out;
    if (tapeLines <= 0)
        return out;
    out << line;
    for (int i = 1; i < tapeLines; ++i)
        out << PrintLine::continued();
    return out;
}
