#include "TapeExport.h"

#include "PaperTape.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace TapeExport {

namespace {

constexpr int Margin = 16; // pixels around the image

const QColor kMark(0x1f, 0x3a, 0x93);

} // namespace

QFont tapeFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(pointSize);
    return font;
}

LineKind kindOf(const QString &line)
{
    if (PaperTape::isBold(line))
        return LineKind::Bold;
    if (line.startsWith(QStringLiteral("[ШТРИХ-КОД")) || line.startsWith(QStringLiteral("[РИСУНОК")))
        return LineKind::Mark;
    if (line.contains(u'|')) {
        bool bars = true;
        for (QChar c : line)
            bars = bars && (c == u'|' || c == u' ');
        if (bars)
            return LineKind::Bars;
    }
    return LineKind::Plain;
}

QString shownText(const QString &line)
{
    return PaperTape::withoutBoldMarker(line);
}

void paint(QPainter &painter, const QStringList &lines, const QFont &font, qreal left, qreal top)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF metrics(font, painter.device());
    const qreal column = metrics.horizontalAdvance(u'0');
    const qreal height = metrics.lineSpacing();
    qreal y = top;
    for (const QString &line : lines) {
        switch (kindOf(line)) {
        case LineKind::Bars:
            // A row of a bar code: each bar a filled column, rows joined into one block.
            for (qsizetype i = 0; i < line.size(); ++i)
                if (line.at(i) == u'|')
                    painter.fillRect(QRectF(left + i * column, y, column * 0.8, height), Qt::black);
            break;
        case LineKind::Bold:
            painter.setFont(bold);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(left, y + metrics.ascent()), shownText(line));
            break;
        case LineKind::Mark:
            painter.setFont(font);
            painter.setPen(kMark);
            painter.drawText(QPointF(left, y + metrics.ascent()), line);
            break;
        case LineKind::Plain:
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(left, y + metrics.ascent()), line);
            break;
        }
        y += height;
    }
}

QImage image(const QStringList &lines)
{
    const QFont font = tapeFont();
    QImage probe(1, 1, QImage::Format_RGB32);
    const QFontMetricsF metrics(font, &probe);
    const int width = int(std::ceil(metrics.horizontalAdvance(u'0') * PaperTape::Width)) + 2 * Margin;
    const int height = int(std::ceil(metrics.lineSpacing() * qMax<qsizetype>(1, lines.size()))) + 2 * Margin;
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, lines, font, Margin, Margin);
    return out;
}

namespace {

bool savePdf(const QStringList &lines, const QString &path, const QString &title, QString *error)
{
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("tarvik-simulator-panel"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer)) {
        *error = QStringLiteral("не удается записать файл %1").arg(path);
        return false;
    }
    const QFont font = tapeFont(9);
    QFont heading = font;
    heading.setItalic(true);
    const QFontMetricsF metrics(font, &writer);
    const QRectF page = writer.pageLayout()
                            .paintRectPixels(writer.resolution())
                            .translated(-writer.pageLayout().paintRectPixels(writer.resolution()).topLeft());
    const qreal lineHeight = metrics.lineSpacing();
    const qreal tapeWidth = metrics.horizontalAdvance(u'0') * PaperTape::Width;
    const qreal left = qMax<qreal>(0, (page.width() - tapeWidth) / 2);
    const int perPage = qMax(1, int((page.height() - 2 * lineHeight) / lineHeight));
    const int pages = qMax(1, int((lines.size() + perPage - 1) / perPage));
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        painter.setFont(heading);
        painter.setPen(Qt::darkGray);
        painter.drawText(QRectF(0, 0, page.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.drawText(QRectF(0, 0, page.width(), lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("стр. %1 из %2").arg(p + 1).arg(pages));
        paint(painter, lines.mid(qsizetype(p) * perPage, perPage), font, left, 2 * lineHeight);
    }
    if (!painter.end()) {
        *error = QStringLiteral("не удается записать файл %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

bool save(const QStringList &lines, const QString &path, const QString &title, QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("pdf"))
        return savePdf(lines, path, title, error);
    if (suffix == QStringLiteral("png")) {
        if (lines.size() > MaxImageLines) {
            *error = QStringLiteral("лента из %1 строк слишком длинна для PNG (не более %2): выберите "
                                    "документы или сохраните в PDF")
                         .arg(lines.size())
                         .arg(MaxImageLines);
            return false;
        }
        if (!image(lines).save(path, "PNG")) {
            *error = QStringLiteral("не удается записать файл %1").arg(path);
            return false;
        }
        return true;
    }
    *error = QStringLiteral("сохранить можно в PDF или PNG (файл .pdf или .png)");
    return false;
}

} // namespace TapeExport
