/*
 * Draws tape lines as text with a painter, sorting each line into bold, mark, bar code row or
 * plain, and uses this to build a PNG image or a paged A4 PDF. save() checks the suffix and the
 * line count, then writes through QSaveFile into a file only its owner can read and write. The
 * encoder's output passes through CheckedWrites, so a short write is caught and the partial file
 * is cancelled instead of committed. LineSource lets the PDF pull its lines one page at a time.
 */
#include "TapeExport.h"

#include "PaperTape.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <memory>

namespace TapeExport {

namespace {

constexpr int Margin = 16; // pixels around the image

const QColor kMark(0x1f, 0x3a, 0x93);

} // namespace

QFont tapeFont(int pointSize)
{
    // A fixed-pitch font gives every column the width of '0', which paint, the image width and the
    // PDF centring rely on.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(pointSize);
    return font;
}

LineKind kindOf(const QString &line)
{
    // Checks in order: the bold marker, then the bar code or picture mark prefixes, then a line of
    // only '|' and spaces with at least one '|'. So "|| |" is Bars and "| a" is Plain.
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
    // Metrics are taken at the painter's device resolution, so one layout serves the screen, the
    // image and the PDF. Rows are lineSpacing apart, each drawn at top plus ascent.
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
            // Bold lines lose their bold marker; mark and plain lines are drawn as they are.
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
    // A 1×1 probe gives font metrics at an image's resolution before the real size is known. The
    // width is PaperTape::Width columns and the height at least one line, each plus the margin on
    // both sides.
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

LineSource LineSource::of(const QStringList &lines)
{
    LineSource source;
    source.count = lines.size();
    // The read position is a shared counter captured by the closure, so copies of the source share
    // it and each read carries on from the last. Reads past the end return an empty list.
    auto at = std::make_shared<qsizetype>(0);
    source.read = [lines, at](qsizetype most) {
        const QStringList out = lines.mid(*at, most);
        *at += out.size();
        return out;
    };
    return source;
}

namespace {

// Takes what a writer writes and passes it on to the file in large pieces, remembering the first piece
// that did not go through whole: a disk that fills up lets a part through, and the file itself reports
// no error then.
class CheckedWrites : public QIODevice
{
public:
    // The device is opened write-only at once so a writer can use it straight away.
    explicit CheckedWrites(QFileDevice &file) : m_file(file) { open(QIODevice::WriteOnly); }

    // Writes what is held; false when anything failed (why() says why).
    bool finish()
    {
        pass();
        return !m_failed;
    }
    QString why() const { return m_why; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // After a failure every write returns -1. Otherwise data is held and passed on each time a
        // mebibyte or more has built up.
        if (m_failed)
            return -1;
        m_held.append(data, size);
        if (m_held.size() >= Piece)
            pass();
        return m_failed ? -1 : size;
    }

private:
    static constexpr qsizetype Piece = 1024 * 1024;

    void pass()
    {
        if (m_failed || m_held.isEmpty())
            return;
        // errno is cleared first so that a message comes from this write; when it is still 0, the
        // file's own error string is used.
        errno = 0;
        const qint64 written = m_file.write(m_held);
        if (written != m_held.size()) {
            m_failed = true;
            m_why = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : m_file.errorString();
        }
        m_held.clear();
    }

    QFileDevice &m_file;
    QByteArray m_held;
    bool m_failed = false;
    QString m_why;
};

bool savePdf(const LineSource &lines, QIODevice &device, const QString &title)
{
    // Each page carries a grey italic heading on its first line, the title on the left and the
    // page count on the right, with the tape centred below from the third line.
    QPdfWriter writer(&device);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("tarvik-simulator-panel"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const QFont font = tapeFont(9);
    QFont heading = font;
    heading.setItalic(true);
    const QFontMetricsF metrics(font, &writer);
    // The paint rectangle is moved to the origin, since the painter's coordinates start at the top
    // left of the printable area.
    const QRectF page = writer.pageLayout()
                            .paintRectPixels(writer.resolution())
                            .translated(-writer.pageLayout().paintRectPixels(writer.resolution()).topLeft());
    const qreal lineHeight = metrics.lineSpacing();
    const qreal tapeWidth = metrics.horizontalAdvance(u'0') * PaperTape::Width;
    const qreal left = qMax<qreal>(0, (page.width() - tapeWidth) / 2);
    // Two lines are kept for the heading and the gap. Example: a page 1000 pixels high with
    // 20-pixel lines holds 48 lines, so 100 lines make 3 pages; an empty source still gives one
    // page.
    const int perPage = qMax(1, int((page.height() - 2 * lineHeight) / lineHeight));
    const qint64 pages = qMax<qint64>(1, (lines.count + perPage - 1) / perPage);
    for (qint64 p = 0; p < pages; ++p) {
        if (p > 0 && !writer.newPage())
            return false;
        painter.setFont(heading);
        painter.setPen(Qt::darkGray);
        painter.drawText(QRectF(0, 0, page.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.drawText(QRectF(0, 0, page.width(), lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("стр. %1 из %2").arg(p + 1).arg(pages));
        paint(painter, lines.read(perPage), font, left, 2 * lineHeight);
    }
    return painter.end();
}

} // namespace

bool save(const QStringList &lines, const QString &path, const QString &title, QString *error)
{
    return save(LineSource::of(lines), path, title, error);
}

bool save(const LineSource &lines, const QString &path, const QString &title, QString *error)
{
    // The suffix is compared in lower case, so ".PDF" and ".Png" are accepted.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool pdf = suffix == QStringLiteral("pdf");
    if (!pdf && suffix != QStringLiteral("png")) {
        *error = QStringLiteral("сохранить можно в PDF или PNG (файл .pdf или .png)");
        return false;
    }
    // A PNG holds the whole tape in one image, so its line count is capped at MaxImageLines.
    if (!pdf && lines.count > MaxImageLines) {
        *error = QStringLiteral("лента из %1 строк слишком длинна для PNG (не более %2): выберите "
                                "документы или сохраните в PDF")
                     .arg(lines.count)
                     .arg(MaxImageLines);
        return false;
    }
    // Written beside the target and renamed over it when whole; the tape may hold card numbers, so the
    // file is its owner's only.
    QSaveFile file(path);
    // Without the fallback, a save that cannot use a temporary file beside the target fails
    // instead of writing over the target in place.
    file.setDirectWriteFallback(false);
    const auto failed = [&](const QString &why) {
        *error = QStringLiteral("не удается записать файл %1: %2").arg(path, why);
        file.cancelWriting();
        return false;
    };
    // Unbuffered so each piece CheckedWrites passes on goes straight to the file, and its result
    // tells whether it was written whole.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(file.errorString());
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failed(file.errorString());
    CheckedWrites out(file);
    const bool drawn = pdf ? savePdf(lines, out, title) : image(lines.read(lines.count)).save(&out, "PNG");
    // The write check comes before the drawing result, so a disk error is reported with its cause
    // even when the encoder failed too.
    if (!out.finish())
        return failed(out.why());
    if (!drawn)
        return failed(QStringLiteral("ошибка записи"));
    if (!file.commit()) {
        *error = QStringLiteral("не удается записать файл %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace TapeExport
