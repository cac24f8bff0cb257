#pragma once

#include "PrintLine.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QString>

class QPainter;

// The paper and the printer's grid, in dots of 1/203 inch. 80 mm paper prints 576 dots (72 mm) in the
// middle of it, 48 characters of 12 × 24 dots; 57 mm paper prints 384 dots (48 mm), 48 characters of
// 8 × 16 dots.
struct ReceiptGeometry
{
    static constexpr int DotsPerInch = 203;
    static constexpr int Columns = 48;

    int paperMillimetres = 80;
    int paperDots = 639; // the paper's width
    int printDots = 576; // the width printed on, in the middle of the paper
    int margin = 31;     // the paper left of it
    int cellWidth = 12;  // a character
    int cellHeight = 24;
    int linePitch = 30;      // a row of text: the character and the space below it
    int documentMargin = 16; // blank paper above and below a document

    // 57 or 80 millimetres; any other width is taken as 80.
    static ReceiptGeometry forPaper(int millimetres);
};

// Where the lines of a list of documents lie on the paper, in dots from the top.
struct ReceiptLayout
{
    QList<int> documentTops;    // the top of each document's paper (its margin included)
    QList<QList<int>> lineTops; // the top of each line of each document
    QList<QList<int>> lineHeights;
    int height = 0; // all of it
};

// Draws printed lines as the printer prints them, at the paper's geometry: text in the printer's font
// (DejaVu Sans Mono, without smoothing: dots are black or white), bold, wide, high and underlined as
// styles; bar codes encoded by libzint (a value the code type cannot encode prints the device's error
// instead); pictures dot for dot, a pixel darker than middle grey a black dot. A painter's unit is a dot,
// x from the paper's left edge; images are one pixel a dot, PDF pages as wide as the paper.
class ReceiptRenderer
{
public:
    // The tallest image render() makes, in pixels.
    static constexpr int MaxImageHeight = 1 << 20;
    // The tallest PDF page, in dots (200 inches, what PDF readers show): a longer document goes on over
    // as many pages as it needs, at line boundaries.
    static constexpr int MaxPdfPageDots = 200 * ReceiptGeometry::DotsPerInch;

    explicit ReceiptRenderer(int paperMillimetres = 80);

    // False when the printer's font cannot be found (errorString() names it); nothing is drawn then.
    bool isReady() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    const ReceiptGeometry &geometry() const { return m_geometry; }

    // The paper a line takes, in dots (0 for a Continued line).
    int lineHeight(const PrintLine &line) const;
    ReceiptLayout layout(const QList<QList<PrintLine>> &documents) const;
    // Draws one line with its top at `top`.
    void paintLine(QPainter &painter, const PrintLine &line, int top) const;
    // Draws the lines of `layout` that reach into the rows from..to (dots, to excluded), and between two
    // documents a dashed line where the paper is cut.
    void paint(QPainter &painter, const QList<QList<PrintLine>> &documents, const ReceiptLayout &layout,
               int from, int to) const;

    // The documents one under the other in one image, one pixel a dot (QImage::Format_Mono: index 0
    // white, 1 black; 203 dots per inch). A null image, with the reason, when there is nothing to draw,
    // the font is missing or the image would be taller than MaxImageHeight.
    QImage render(const QList<QList<PrintLine>> &documents, QString *error = nullptr) const;
    // render() as a PNG file, each dot `scale` × `scale` pixels (1..8). The file is replaced only when
    // the whole image was written; false with the reason otherwise.
    bool writePng(const QString &path, const QList<QList<PrintLine>> &documents, int scale = 1,
                  QString *error = nullptr) const;
    // A PDF file, a page for each document, as wide as the paper and as long as the document; text is
    // text (in the embedded printer's font), bars are rectangles. Written the same way as writePng().
    bool writePdf(const QString &path, const QList<QList<PrintLine>> &documents,
                  QString *error = nullptr) const;

private:
    // A size of the printer's font.
    struct Face
    {
        QFont regular;
        QFont bold;
        QRawFont rawRegular;
        QRawFont rawBold;
        int cellWidth = 12;
        int cellHeight = 24;
        int pitch = 30;
        int ascent = 19;
        int underline = 2; // thickness
    };

    // A bar code as it is laid out on the paper.
    struct BarCodePlan;
    BarCodePlan plan(const PrintBarCode &code) const;

    const Face &face(bool large) const { return large ? m_large : m_small; }
    const Face &body() const { return face(m_geometry.paperMillimetres != 57); }
    int textHeight(const PrintText &text) const;
    // Draws a row of at most the paper's characters with its top at `top`, starting at x.
    void paintRow(QPainter &painter, const Face &face, const QList<uint> &chars, const TextStyle &style,
                  int x, int top) const;
    void paintText(QPainter &painter, const PrintText &text, int top) const;
    void paintBarCode(QPainter &painter, const PrintBarCode &code, int top) const;
    void paintPicture(QPainter &painter, const PrintPicture &picture, int top) const;
    // The error printed instead of a bar code, in rows of the paper's width.
    void paintError(QPainter &painter, const QString &error, int top) const;
    QList<QList<uint>> rows(const QString &text, int columns) const;

    ReceiptGeometry m_geometry;
    Face m_large;
    Face m_small;
    QString m_error;
};
