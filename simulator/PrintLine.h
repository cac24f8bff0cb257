#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// What a printer needs to print one line of the tape: a text with its style, a bar code with its
// parameters, or a picture with its pixels. Every line serialises to a compact, versioned record (see
// toRecord()) so that it can be kept beside the line of the text tape it belongs to.

// The printer's text styles.
struct TextStyle
{
    bool bold = false;
    bool wide = false;       // every character two columns wide
    bool high = false;       // every character two rows high
    bool underlined = false; // a line under the text

    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// A line of text, as many columns as it has characters (twice as many when wide). The printer goes on
// in a new row when it is longer than the paper.
struct PrintText
{
    QString text;
    TextStyle style;

    friend bool operator==(const PrintText &, const PrintText &) = default;
};

// The bar codes the device programs, numbered as the device numbers them, and a mask of bars given
// directly.
enum class BarCodeType : quint8 {
    UpcA = 0,
    UpcE = 1,
    Jan13 = 2,
    Jan8 = 3,
    Code39 = 4,
    Itf = 5,
    Codabar = 6,
    Code93 = 7,
    Code128 = 8,
    Mask = 9, // the value is a row of '1' (a bar) and '0' (a space), one module each
};

// A programmed bar code as it is printed: the values the device was given, unchanged.
struct PrintBarCode
{
    enum Alignment { Left = 0, Centre = 1, Right = 2 };

    BarCodeType type = BarCodeType::UpcA;
    QString value{};
    int height = 50;        // dots, 1..255
    int heightFactor = 1;   // 1..3: the height chosen for the start or the end of a document
    int scaling = 0;        // 0..3: 1 doubles the width, 2 the height, 3 both
    int lineWidth = 0;      // 0..3: the narrowest bar is 2 + lineWidth dots wide
    int alignment = Left;   // Alignment
    int fontSize = 0;       // the text's font: 0 "24 x 12", 1 "16 x 8" dots
    bool textBefore = true; // the value printed above the bars
    bool textAfter = true;  // and below them

    // The name of the code type as the device prints it ("UPC A" .. "CODE128", "МАСКА").
    static QString typeName(BarCodeType type);
    // What the printer prints instead of a bar code whose value the code type cannot encode: the
    // device's answer to such a value.
    QString refusedText() const;
    // What it prints instead of a bar code wider than the paper.
    QString tooWideText() const;
    // The parameters lie in their ranges (a value may still be one the code type cannot encode).
    bool isValid() const;

    friend bool operator==(const PrintBarCode &, const PrintBarCode &) = default;
};

// A loaded picture: its number and its pixels exactly as the bitmap file holds them (see BmpImage).
struct PrintPicture
{
    int number = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;   // 1, 4, 8, 24 or 32
    QList<quint32> palette; // 0xAARRGGBB, for 1, 4 and 8 bits per pixel
    QByteArray pixels;      // rows from the top, rowBytes() each

    qsizetype rowBytes() const { return (static_cast<qsizetype>(width) * bitsPerPixel + 7) / 8; }
    // The colour of a pixel, 0xFFRRGGBB; an index beyond the colour table is black.
    quint32 rgb(int x, int y) const;
    // The sizes agree with each other and with the pixels.
    bool isValid() const;

    // The picture from a bitmap file's content; nothing, with the reason, when it is not one the device
    // accepts.
    static std::optional<PrintPicture> fromBmp(int number, const QByteArray &file, QString *why = nullptr);

    friend bool operator==(const PrintPicture &, const PrintPicture &) = default;
};

class PrintLine
{
public:
    enum class Kind : quint8 {
        Text = 0,
        BarCode = 1,
        Picture = 2,
        // A line of the text tape that belongs to the bar code or the text before it (the rows of bars,
        // the line drawn under an underlined text): it prints nothing by itself.
        Continued = 3,
    };

    // The version of the records toRecord() writes.
    static constexpr quint8 RecordVersion = 1;

    PrintLine() = default; // an empty line of text
    PrintLine(PrintText text) : m_line(std::move(text)) {}
    PrintLine(PrintBarCode code) : m_line(std::move(code)) {}
    PrintLine(PrintPicture picture) : m_line(std::move(picture)) {}
    static PrintLine text(const QString &text, TextStyle style = {}) { return PrintText{text, style}; }
    static PrintLine continued();

    Kind kind() const { return static_cast<Kind>(m_line.index()); }
    const PrintText *asText() const { return std::get_if<PrintText>(&m_line); }
    const PrintBarCode *asBarCode() const { return std::get_if<PrintBarCode>(&m_line); }
    const PrintPicture *asPicture() const { return std::get_if<PrintPicture>(&m_line); }

    // The line as a record: a version byte, a kind byte and the kind's fields (PrintLine.cpp describes
    // them). fromRecord() gives the same line back, or nothing with the reason when the record is not
    // one this version reads (another version, cut short, a field out of its range, bytes left over).
    QByteArray toRecord() const;
    static std::optional<PrintLine> fromRecord(QByteArrayView record, QString *why = nullptr);

    // A line of the text tape as the printer prints it: a bold line's marker " [Ж]" and a high line's
    // " [ВЫС]" become its style. Other lines are plain text.
    static PrintLine fromTapeLine(const QString &line);

    friend bool operator==(const PrintLine &, const PrintLine &) = default;

private:
    struct ContinuedLine
    {
        friend bool operator==(const ContinuedLine &, const ContinuedLine &) = default;
    };
    std::variant<PrintText, PrintBarCode, PrintPicture, ContinuedLine> m_line;
};

// The print lines that go with the lines of the text tape, one for one.
namespace PrintLines {
// The tape's lines, each by PrintLine::fromTapeLine().
QList<PrintLine> fromTape(const QStringList &lines);
// A text in bold, as PaperTape::bold() lays it out.
QList<PrintLine> bold(const QString &text);
// A text in the printer's styles, as PaperTape::styled() lays it out: a wide line holds half as many
// characters, a high one the columns before the tape's marker; the tape's line under an underlined text
// is Continued.
QList<PrintLine> styled(const QString &text, bool wide, bool high, bool underlined);
// A line that takes `tapeLines` lines of the text tape (a bar code with its mark, its text and its rows
// of bars): the line, then Continued ones.
QList<PrintLine> spanning(const PrintLine &line, int tapeLines);
} // namespace PrintLines
