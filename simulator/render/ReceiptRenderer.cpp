/*
 * Lays out and draws printed documents (text, bar codes, pictures) as a receipt tape at the
 * printer's dot resolution, and saves them as PNG or PDF. layout() gives each document and line a
 * top and a height through lineHeight(), which sizes lines with the same rules the painters draw
 * by (textHeight and plan), so drawn lines fill exactly their laid-out space. paint() draws only
 * what overlaps a vertical range of dots; render() uses it band by band to build a one-bit image,
 * while writePdf paints lines page by page. Both file writers encode into memory and replace the
 * file only through writeWhole.
 */
#include "ReceiptRenderer.h"

#include "BarCodeSymbol.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Counted twice in a bar code's height, once above and once below.
constexpr int BarCodePad = 6; // blank dots above and below a bar code
constexpr qreal MillimetresPerInch = 25.4;

// The printer's font: DejaVu Sans Mono (Debian's fonts-dejavu-core), its regular and bold faces loaded
// from their files, so that no other font on the system stands in for it.
struct PrinterFont
{
    QString family;
    QString error;
};

// A function-local static, so the two font files are registered once per process, however many
// renderers are made.
const PrinterFont &printerFont()
{
    static const PrinterFont font = [] {
        PrinterFont f;
        const QString folder = QStringLiteral("fonts/truetype/dejavu/");
        for (const QString &file :
             {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono-Bold.ttf")}) {
            QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, folder + file);
            // Fallback for systems whose generic data paths do not list /usr/share.
            if (path.isEmpty() && QFileInfo::exists(QStringLiteral("/usr/share/") + folder + file))
                path = QStringLiteral("/usr/share/") + folder + file;
            const int id = path.isEmpty() ? -1 : QFontDatabase::addApplicationFont(path);
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            // Either face missing clears the family, so a half-loaded font is never used; the
            // error names the missing file.
            if (families.isEmpty()) {
                f.error = QStringLiteral("не найден шрифт принтера %1 (пакет fonts-dejavu-core)").arg(file);
                f.family.clear();
                return f;
            }
            // The family comes from the regular face; the bold file is only registered so that
            // setBold() finds its face.
            if (f.family.isEmpty())
                f.family = families.first();
        }
        return f;
    }();
    return font;
}

// A pixel of a picture prints as a black dot when it is darker than middle grey.
bool dark(quint32 rgb)
{
    const quint32 r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Luminance with weights 0.299, 0.587, 0.114 in thousandths, against a threshold of 128: pure
    // red (255, 0, 0) gives 76245 < 128000, so it prints black.
    return 299 * r + 587 * g + 114 * b < 128 * 1000;
}

// With antialiasing off, every painted pixel is already fully black or white before render()
// thresholds the band.
void prepare(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setPen(Qt::NoPen);
}

// Accepts a null error and always returns false, so callers can return its result directly.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Replaces the file with `data` only when all of it is on the disk: written aside, unbuffered (a
// buffered QSaveFile loses a write error that shows only when commit() flushes it, and keeps a cut
// file), then renamed over the old one.
bool writeWhole(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    // write() may take fewer bytes than asked, so it repeats until all are written; a result of
    // zero or less is a failure, and cancelWriting() keeps the old file.
    for (qint64 done = 0; done < data.size();) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            const QString why = file.errorString();
            file.cancelWriting();
            return fail(error, QStringLiteral("%1: %2").arg(path, why));
        }
        done += n;
    }
    // Only commit() puts the new file in place; if it fails, the old file remains.
    if (!file.commit())
        return fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return true;
}

} // namespace

// Made by plan() for both lineHeight() and paintBarCode(); it is computed again at each call. x
// and width, in dots, include both quiet zones: width = (bars + 2 × quiet) × module.
struct ReceiptRenderer::BarCodePlan
{
    BarCodeSymbol symbol;
    QString error;  // printed instead of the bar code
    int module = 0; // dots
    int quiet = 0;  // modules
    int x = 0;      // the bar code with its quiet zones
    int width = 0;
    int barHeight = 0;
    bool largeText = true;
    QList<QList<uint>> textRows;
    int textHeight = 0; // of the text above or below the bars
    int height = 0;
};

// Any width but 57 becomes 80. For 57 mm the printed width and cell sizes are set here; margin
// then centres the printed width on the paper, half the unprinted dots on each side.
ReceiptGeometry ReceiptGeometry::forPaper(int millimetres)
{
    ReceiptGeometry g;
    g.paperMillimetres = millimetres == 57 ? 57 : 80;
    g.paperDots = qRound(g.paperMillimetres / MillimetresPerInch * DotsPerInch);
    if (g.paperMillimetres == 57) {
        g.printDots = 384;
        g.cellWidth = 8;
        g.cellHeight = 16;
        g.linePitch = 20;
    }
    g.margin = (g.paperDots - g.printDots) / 2;
    return g;
}

ReceiptRenderer::ReceiptRenderer(int paperMillimetres)
    : m_geometry(ReceiptGeometry::forPaper(paperMillimetres))
{
    // Fonts and glyph painting need a GUI application, which main() provides off screen for
    // exports.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_error = QStringLiteral("печать ленты нуждается в графическом приложении");
        return;
    }
    const PrinterFont &font = printerFont();
    if (!font.error.isEmpty()) {
        m_error = font.error;
        return;
    }
    // The two sizes of the printer's font: 12 × 24 and 8 × 16 dots a character. DejaVu Sans Mono's
    // characters are 0.6 of its size wide and 1.17 of it high.
    auto make = [&](Face &face, int pixelSize, int cellWidth, int cellHeight, int pitch, int underline) {
        face.regular = QFont(font.family);
        face.regular.setPixelSize(pixelSize);
        face.regular.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
        face.regular.setHintingPreference(QFont::PreferFullHinting);
        face.regular.setKerning(false);
        face.bold = face.regular;
        face.bold.setBold(true);
        face.rawRegular = QRawFont::fromFont(face.regular);
        face.rawBold = QRawFont::fromFont(face.bold);
        face.cellWidth = cellWidth;
        face.cellHeight = cellHeight;
        face.pitch = pitch;
        face.underline = underline;
        face.ascent = qRound(face.rawRegular.ascent());
        return face.rawRegular.isValid() && face.rawBold.isValid() &&
               face.rawRegular.familyName() == font.family;
    };
    // Fails also when the raw font is of another family than the one loaded, so that no other font
    // stands in; NoFontMerging keeps glyphs from other fonts out of a row.
    if (!make(m_large, 20, 12, 24, 30, 2) || !make(m_small, 13, 8, 16, 20, 1))
        m_error = QStringLiteral("шрифт принтера %1 не загружается").arg(font.family);
}

// Splits by code points (toUcs4), so a character outside the BMP takes one column. With 48
// columns, 50 characters give rows of 48 and 2; empty text gives one empty row, so an empty line
// still takes a row's height.
QList<QList<uint>> ReceiptRenderer::rows(const QString &text, int columns) const
{
    const QList<uint> chars = text.toUcs4();
    QList<QList<uint>> out;
    for (qsizetype at = 0; at < chars.size(); at += columns)
        out << chars.mid(at, columns);
    if (out.isEmpty())
        out << QList<uint>();
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Sizes

int ReceiptRenderer::textHeight(const PrintText &text) const
{
    // Must agree with paintText: wide text fits half the columns a row, and high text adds a cell
    // height to the pitch; with m_large's pitch 30 and cell 24, each high row takes 54 dots.
    const Face &f = body();
    const int perRow = ReceiptGeometry::Columns / (text.style.wide ? 2 : 1);
    const int rowHeight = text.style.high ? f.pitch + f.cellHeight : f.pitch;
    return static_cast<int>(rows(text.text, perRow).size()) * rowHeight;
}

ReceiptRenderer::BarCodePlan ReceiptRenderer::plan(const PrintBarCode &code) const
{
    BarCodePlan p;
    const int printDots = m_geometry.printDots;
    // A refused code is printed as its text in the body face over the full columns, the same
    // height paintError() then fills.
    auto refuse = [&](const QString &error) {
        p.error = error;
        p.height = static_cast<int>(rows(error, ReceiptGeometry::Columns).size()) * body().pitch;
        return p;
    };
    if (!code.isValid())
        return refuse(code.refusedText());
    p.symbol = BarCodeSymbol::encode(code);
    if (!p.symbol.isValid())
        return refuse(p.symbol.error);
    // The narrowest bar is 2 dots (a quarter of a millimetre) and a dot more for each step of the line
    // width, twice that when scaled in width; narrower, down to a dot, when the paper is not wide enough.
    p.quiet = BarCodeSymbol::quietModules(code.type);
    const qint64 modules = p.symbol.modules.size() + 2 * p.quiet;
    // Bit 0 of scaling doubles the module; when the code does not fit, the module shrinks to the
    // whole dots that do. UPC-A: 95 modules + 2 × 9 quiet = 113; line width 1 and scaling 1 give 6
    // dots, 678 > 384 on 57 mm paper, so the module becomes 384 / 113 = 3 and the width 339. A
    // module of 0 means the code cannot fit.
    p.module = (2 + code.lineWidth) * (code.scaling & 1 ? 2 : 1);
    if (modules * p.module > printDots)
        p.module = static_cast<int>(printDots / modules);
    if (p.module < 1)
        return refuse(code.tooWideText());
    p.width = static_cast<int>(modules) * p.module;
    // Centred example from above: x = margin + (384 − 339) / 2 = margin + 22.
    switch (code.alignment) {
    case PrintBarCode::Centre:
        p.x = m_geometry.margin + (printDots - p.width) / 2;
        break;
    case PrintBarCode::Right:
        p.x = m_geometry.margin + printDots - p.width;
        break;
    default:
        p.x = m_geometry.margin;
    }
    // Bit 1 of scaling doubles the bar height, as bit 0 doubles the module.
    p.barHeight = code.height * code.heightFactor * (code.scaling & 2 ? 2 : 1);
    // Font size 0 picks the large face; the human-readable text wraps at as many cells as the
    // printed width holds, and is counted once for each side it is printed on.
    p.largeText = code.fontSize == 0;
    const Face &f = face(p.largeText);
    if (!p.symbol.text.isEmpty())
        p.textRows = rows(p.symbol.text, printDots / f.cellWidth);
    p.textHeight = static_cast<int>(p.textRows.size()) * f.pitch;
    p.height = 2 * BarCodePad + p.barHeight + (code.textBefore ? p.textHeight : 0) +
               (code.textAfter ? p.textHeight : 0);
    return p;
}

// An invalid picture and any other kind of line take no height, so layout() gives them no space
// and paint() skips them.
int ReceiptRenderer::lineHeight(const PrintLine &line) const
{
    if (const PrintText *t = line.asText())
        return textHeight(*t);
    if (const PrintBarCode *c = line.asBarCode())
        return plan(*c).height;
    if (const PrintPicture *p = line.asPicture())
        return p->isValid() ? p->height : 0;
    return 0;
}

// Each document has documentMargin above and below its lines. Two documents with line heights 30,
// 30 and 54 and margin m: document 0 starts at 0 with lines at m and 30 + m; document 1 starts at
// 60 + 2m with its line at 60 + 3m; the height is 114 + 4m. Tops and heights are kept per
// document, in line order.
ReceiptLayout ReceiptRenderer::layout(const QList<QList<PrintLine>> &documents) const
{
    ReceiptLayout out;
    int top = 0;
    for (const QList<PrintLine> &document : documents) {
        out.documentTops << top;
        QList<int> tops, heights;
        tops.reserve(document.size());
        heights.reserve(document.size());
        int y = top + m_geometry.documentMargin;
        for (const PrintLine &line : document) {
            const int h = lineHeight(line);
            tops << y;
            heights << h;
            y += h;
        }
        out.lineTops << tops;
        out.lineHeights << heights;
        top = y + m_geometry.documentMargin;
    }
    out.height = top;
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Drawing

void ReceiptRenderer::paintRow(QPainter &painter, const Face &face, const QList<uint> &chars,
                               const TextStyle &style, int x, int top) const
{
    // An empty row draws nothing but still keeps its height in layout.
    if (chars.isEmpty())
        return;
    const int hs = style.wide ? 2 : 1;
    const int vs = style.high ? 2 : 1;
    // Centres the cell in the pitch: pitch 30 and cell 24 leave 3 dots above.
    const int offset = (face.pitch - face.cellHeight) / 2;
    const QRawFont &raw = style.bold ? face.rawBold : face.rawRegular;
    const QList<quint32> glyphs = raw.glyphIndexesForString(
        QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), chars.size()));
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    // Glyphs sit on a fixed grid of cell widths, whatever their advances; the scale below doubles
    // the grid too, so wide characters take two cells.
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        positions << QPointF(i * face.cellWidth, face.ascent);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // save/restore keeps the translation, scale and pen from reaching later fills.
    painter.save();
    painter.translate(x, top + offset);
    painter.scale(hs, vs);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
    // The underline skips leading and trailing spaces but covers spaces between words: "  AB "
    // underlines 2 cells from the third. It sits at the bottom of the scaled cell, its thickness
    // unscaled.
    if (style.underlined) {
        qsizetype first = 0, last = chars.size() - 1;
        while (first <= last && QChar::isSpace(chars[first]))
            ++first;
        while (last >= first && QChar::isSpace(chars[last]))
            --last;
        if (first <= last) {
            const int cell = face.cellWidth * hs;
            painter.fillRect(QRect(x + static_cast<int>(first) * cell,
                                   top + offset + face.cellHeight * vs - face.underline,
                                   static_cast<int>(last - first + 1) * cell, face.underline),
                             Qt::black);
        }
    }
}

void ReceiptRenderer::paintText(QPainter &painter, const PrintText &text, int top) const
{
    const Face &f = body();
    const int perRow = ReceiptGeometry::Columns / (text.style.wide ? 2 : 1);
    const int rowHeight = text.style.high ? f.pitch + f.cellHeight : f.pitch;
    for (const QList<uint> &row : rows(text.text, perRow)) {
        paintRow(painter, f, row, text.style, m_geometry.margin, top);
        top += rowHeight;
    }
}

// Plain style over full columns in the body face, matching the height plan() gives a refused code.
void ReceiptRenderer::paintError(QPainter &painter, const QString &error, int top) const
{
    for (const QList<uint> &row : rows(error, ReceiptGeometry::Columns)) {
        paintRow(painter, body(), row, {}, m_geometry.margin, top);
        top += body().pitch;
    }
}

void ReceiptRenderer::paintBarCode(QPainter &painter, const PrintBarCode &code, int top) const
{
    // The plan is made again here, so drawing follows the same sizes as layout.
    const BarCodePlan p = plan(code);
    if (!p.error.isEmpty()) {
        paintError(painter, p.error, top);
        return;
    }
    const Face &f = face(p.largeText);
    // The text is centred under (or above) the bars, and stays on the paper.
    auto paintValue = [&](int y) {
        for (const QList<uint> &row : p.textRows) {
            const int w = static_cast<int>(row.size()) * f.cellWidth;
            // Centred over the bars, but clamped into the printed width so text wider than the bar
            // code stays on the paper.
            const int x = qBound(m_geometry.margin, p.x + (p.width - w) / 2,
                                 m_geometry.margin + m_geometry.printDots - w);
            paintRow(painter, f, row, {}, x, y);
            y += f.pitch;
        }
    };
    int y = top + BarCodePad;
    if (code.textBefore) {
        paintValue(y);
        y += p.textHeight;
    }
    // The bars start after the left quiet zone; each run of consecutive bar modules is filled as
    // one rectangle.
    const int x0 = p.x + p.quiet * p.module;
    const QBitArray &bars = p.symbol.modules;
    for (qsizetype i = 0; i < bars.size();) {
        if (!bars.testBit(i)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < bars.size() && bars.testBit(end))
            ++end;
        painter.fillRect(
            QRect(x0 + static_cast<int>(i) * p.module, y, static_cast<int>(end - i) * p.module, p.barHeight),
            Qt::black);
        i = end;
    }
    y += p.barHeight;
    if (code.textAfter)
        paintValue(y);
}

void ReceiptRenderer::paintPicture(QPainter &painter, const PrintPicture &picture, int top) const
{
    if (!picture.isValid())
        return;
    // In Format_Mono index 0 is white and 1 black, and bits run from the most significant, so
    // pixel x is bit 0x80 >> (x & 7) of byte x >> 3.
    QImage dots(picture.width, picture.height, QImage::Format_Mono);
    dots.setColorTable({0xFFFFFFFFu, 0xFF000000u});
    dots.fill(0);
    for (int y = 0; y < picture.height; ++y) {
        uchar *row = dots.scanLine(y);
        for (int x = 0; x < picture.width; ++x)
            if (dark(picture.rgb(x, y)))
                row[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
    }
    // In the middle of the printed width; a picture wider than it loses its sides.
    const int printDots = m_geometry.printDots;
    // A 500-dot picture on 384 printed dots is drawn from source column 58, losing 58 dots each
    // side.
    if (picture.width <= printDots) {
        painter.drawImage(QPoint(m_geometry.margin + (printDots - picture.width) / 2, top), dots);
    } else {
        painter.drawImage(QPoint(m_geometry.margin, top), dots,
                          QRect((picture.width - printDots) / 2, 0, printDots, picture.height));
    }
}

void ReceiptRenderer::paintLine(QPainter &painter, const PrintLine &line, int top) const
{
    // A renderer whose font failed to load draws nothing, leaving blank space where layout placed
    // lines.
    if (!isReady())
        return;
    if (const PrintText *t = line.asText())
        paintText(painter, *t, top);
    else if (const PrintBarCode *c = line.asBarCode())
        paintBarCode(painter, *c, top);
    else if (const PrintPicture *p = line.asPicture())
        paintPicture(painter, *p, top);
}

// from and to form a half-open range of dots; documents and lines wholly outside it are skipped.
// count guards against a layout made for another list of documents.
void ReceiptRenderer::paint(QPainter &painter, const QList<QList<PrintLine>> &documents,
                            const ReceiptLayout &layout, int from, int to) const
{
    const qsizetype count = qMin(documents.size(), layout.documentTops.size());
    for (qsizetype d = 0; d < count; ++d) {
        const int docTop = layout.documentTops[d];
        const int docBottom = d + 1 < layout.documentTops.size() ? layout.documentTops[d + 1] : layout.height;
        if (docBottom <= from || docTop >= to)
            continue;
        // A dashed line, 6 dots on and 6 off across the whole paper, at the top of every document
        // but the first; drawn only when that top lies inside the range, so band by band it is
        // drawn once.
        if (d > 0 && docTop >= from && docTop < to) {
            // Where the paper is cut between two documents.
            for (int x = 0; x < m_geometry.paperDots; x += 12)
                painter.fillRect(QRect(x, docTop, 6, 1), Qt::black);
        }
        const QList<PrintLine> &lines = documents[d];
        const QList<int> &tops = layout.lineTops[d];
        const QList<int> &heights = layout.lineHeights[d];
        for (qsizetype i = 0; i < lines.size() && i < tops.size(); ++i) {
            if (heights[i] == 0 || tops[i] + heights[i] <= from || tops[i] >= to)
                continue;
            paintLine(painter, lines[i], tops[i]);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Files

QImage ReceiptRenderer::render(const QList<QList<PrintLine>> &documents, QString *error) const
{
    auto nothing = [&](const QString &why) {
        fail(error, why);
        return QImage();
    };
    if (!isReady())
        return nothing(m_error);
    if (documents.isEmpty())
        return nothing(QStringLiteral("нет документов для печати"));
    // The height is checked against MaxImageHeight before the image is allocated; a failed
    // allocation gives a null image.
    const ReceiptLayout l = layout(documents);
    if (l.height > MaxImageHeight)
        return nothing(QStringLiteral("лента длиной %1 точек не помещается в один рисунок (не более %2): "
                                      "выберите меньше документов")
                           .arg(l.height)
                           .arg(MaxImageHeight));
    QImage out(m_geometry.paperDots, l.height, QImage::Format_Mono);
    if (out.isNull())
        return nothing(QStringLiteral("недостаточно памяти для рисунка ленты"));
    out.setColorTable({0xFFFFFFFFu, 0xFF000000u});
    out.fill(0);
    const int dotsPerMetre = qRound(ReceiptGeometry::DotsPerInch / MillimetresPerInch * 1000);
    out.setDotsPerMeterX(dotsPerMetre);
    out.setDotsPerMeterY(dotsPerMetre);

    // Drawn in bands of grey, each turned into black and white dots.
    constexpr int Band = 1024;
    // Grey bands of 1024 rows bound the memory of the grey buffer whatever the tape's length; the
    // band is refilled white each time since it is reused.
    QImage band(m_geometry.paperDots, Band, QImage::Format_Grayscale8);
    for (int bandTop = 0; bandTop < l.height; bandTop += Band) {
        const int rowsInBand = qMin(Band, l.height - bandTop);
        band.fill(255);
        {
            // The painter is scoped to end before the band's pixels are read; translating by
            // −bandTop maps layout positions into the band, and lines crossing a band boundary are
            // drawn in both bands, each clipped to its part.
            QPainter painter(&band);
            prepare(painter);
            painter.translate(0, -bandTop);
            paint(painter, documents, l, bandTop, bandTop + rowsInBand);
        }
        // Rows past rowsInBand in the last band are ignored; grey under 128 becomes a black dot.
        for (int y = 0; y < rowsInBand; ++y) {
            const uchar *grey = band.constScanLine(y);
            uchar *dots = out.scanLine(bandTop + y);
            for (int x = 0; x < m_geometry.paperDots; ++x)
                if (grey[x] < 128)
                    dots[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
        }
    }
    return out;
}

bool ReceiptRenderer::writePng(const QString &path, const QList<QList<PrintLine>> &documents, int scale,
                               QString *error) const
{
    if (scale < 1 || scale > 8)
        return fail(error, QStringLiteral("масштаб %1 вне 1..8").arg(scale));
    QImage image = render(documents, error);
    if (image.isNull())
        return false;
    if (scale > 1) {
        // Checked in 64 bits before scaling, so height × scale cannot overflow int.
        if (static_cast<qint64>(image.height()) * scale > MaxImageHeight)
            return fail(error,
                        QStringLiteral("рисунок в масштабе %1 выше %2 точек: выберите меньше документов")
                            .arg(scale)
                            .arg(MaxImageHeight));
        // Nearest-neighbour scaling keeps pure black and white dots, and multiplying the dots per
        // metre keeps the printed size the same.
        const int dotsPerMetre = image.dotsPerMeterX() * scale;
        image = image.scaled(image.width() * scale, image.height() * scale, Qt::IgnoreAspectRatio,
                             Qt::FastTransformation);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
    }
    // Encoded in memory first, so an encoding failure leaves the existing file untouched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return fail(error, QStringLiteral("%1: %2").arg(path, writer.errorString()));
    return writeWhole(path, png, error);
}

bool ReceiptRenderer::writePdf(const QString &path, const QList<QList<PrintLine>> &documents,
                               QString *error) const
{
    if (!isReady())
        return fail(error, m_error);
    if (documents.isEmpty())
        return fail(error, QStringLiteral("нет документов для печати"));
    const ReceiptLayout l = layout(documents);

    // Pages: a document each, or more when it is longer than a page can be.
    struct Page
    {
        qsizetype document;
        qsizetype first, end; // its lines
        int height;
    };
    QList<Page> pages;
    const int margin = m_geometry.documentMargin;
    // Each document starts a page of its own, 2 × margin high before lines. A line goes onto a new
    // page when adding it passes MaxPdfPageDots and the page already has a line, so one line
    // taller than the limit still gets a page; a document with no lines gives a page of just its
    // margins.
    for (qsizetype d = 0; d < documents.size(); ++d) {
        Page page{d, 0, 0, 2 * margin};
        const QList<int> &heights = l.lineHeights[d];
        for (qsizetype i = 0; i < heights.size(); ++i) {
            if (page.end > page.first && page.height + heights[i] > MaxPdfPageDots) {
                pages << page;
                page = Page{d, i, i, 2 * margin};
            }
            page.height += heights[i];
            page.end = i + 1;
        }
        pages << page;
    }

    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(ReceiptGeometry::DotsPerInch);
    writer.setCreator(QStringLiteral("Tarvik"));
    writer.setTitle(QFileInfo(path).completeBaseName());
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Page &page = pages[i];
        // The page is the paper's width by the page height converted from dots to millimetres,
        // with no margins; the layout is set before begin() or newPage() so it applies to that
        // page.
        const QPageSize size(QSizeF(m_geometry.paperMillimetres,
                                    page.height * MillimetresPerInch / ReceiptGeometry::DotsPerInch),
                             QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        if (!writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF())))
            return fail(error, QStringLiteral("%1: недопустимый размер страницы").arg(path));
        const bool started = i == 0 ? painter.begin(&writer) : writer.newPage();
        if (!started)
            return fail(error, QStringLiteral("%1: не удалось начать страницу PDF").arg(path));
        // Render hints are set once after begin(); the same painter stays active across newPage().
        if (i == 0)
            prepare(painter);
        // Lines are placed from the page's own top margin, not from layout's tops, so every page
        // starts its lines at the same offset.
        int y = margin;
        const QList<PrintLine> &lines = documents[page.document];
        const QList<int> &heights = l.lineHeights[page.document];
        for (qsizetype k = page.first; k < page.end; ++k) {
            if (heights[k] > 0)
                paintLine(painter, lines[k], y);
            y += heights[k];
        }
    }
    // end() finishes the PDF into the buffer; only then is it written to the file.
    if (!painter.end())
        return fail(error, QStringLiteral("%1: не удалось закончить документ PDF").arg(path));
    return writeWhole(path, pdf, error);
}
