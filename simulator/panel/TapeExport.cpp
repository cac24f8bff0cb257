#include "TapeExport.h"

#include "DeviceMemory.h"
#include "PaperTape.h"
#include "PrivateFiles.h"
#include "ReceiptRenderer.h"
#include "TapeDrawing.h"
#include "TapeIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <fcntl.h>
#include <unistd.h>

namespace TapeExport {

namespace {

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

namespace {

// The lines of a tape's file, read a part at a time; not through a link, and only a regular file.
class TapeFile
{
public:
    explicit TapeFile(const QString &path)
    {
        QString why;
        const int fd = PrivateFiles::openDescriptor(path, O_RDONLY, &why);
        if (fd < 0) {
            m_error = QStringLiteral("не удается открыть ленту %1: %2").arg(path, why);
            return;
        }
        if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            m_error = QStringLiteral("не удается открыть ленту %1: %2").arg(path, m_file.errorString());
        }
    }
    QString error() const { return m_error; }

    // The whole lines from `from` to `to`: their offsets and their bytes.
    bool lines(qint64 from, qint64 to, QList<qint64> *offsets, QList<QByteArray> *texts)
    {
        offsets->clear();
        texts->clear();
        if (!m_error.isEmpty() || !m_file.seek(from))
            return fail();
        const QByteArray bytes = m_file.read(to - from);
        if (bytes.size() != to - from)
            return fail();
        qsizetype at = 0;
        while (at < bytes.size()) {
            qsizetype nl = bytes.indexOf('\n', at);
            if (nl < 0)
                nl = bytes.size();
            *offsets << from + at;
            *texts << bytes.mid(at, nl - at);
            at = nl + 1;
        }
        return true;
    }

private:
    bool fail()
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("лента изменилась или не читается: %1").arg(m_file.errorString());
        return false;
    }

    QFile m_file;
    QString m_error;
};

} // namespace

QList<Piece> wholeTape(const TapeIndex &index)
{
    QList<Piece> out;
    qint64 at = 0;
    const std::vector<TapeDocument> &docs = index.documents();
    for (size_t i = 0; i < docs.size(); ++i) {
        out << Piece{at, docs[i].endByte, int(i + 1)};
        at = docs[i].endByte;
    }
    if (at < index.byteCount()) {
        if (out.isEmpty())
            out << Piece{at, index.byteCount(), 0};
        else
            out.last().to = index.byteCount();
    }
    return out;
}

QList<Piece> documents(const TapeIndex &index, const std::vector<size_t> &chosen)
{
    QList<Piece> out;
    for (size_t i : chosen)
        if (i < index.documents().size())
            out << Piece{index.documents()[i].firstByte, index.documents()[i].endByte, int(i + 1)};
    return out;
}

QString pieceFile(const QString &path, int number, int digits)
{
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral("%1-%2.%3")
                                   .arg(info.completeBaseName())
                                   .arg(number, digits, 10, QLatin1Char('0'))
                                   .arg(info.suffix()));
}

bool save(const QString &tapePath, const QList<Piece> &pieces, const QString &path, Images images,
          QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool pdf = suffix == QStringLiteral("pdf");
    if (!pdf && suffix != QStringLiteral("png")) {
        *error = QStringLiteral("сохранить можно в PDF или PNG (файл .pdf или .png)");
        return false;
    }
    if (pieces.isEmpty()) {
        *error = QStringLiteral("на ленте ничего не напечатано");
        return false;
    }
    ReceiptRenderer renderer(80);
    if (!renderer.isReady()) {
        *error = renderer.errorString();
        return false;
    }
    TapeFile tape(tapePath);
    if (!tape.error().isEmpty()) {
        *error = tape.error();
        return false;
    }
    TapeDrawing drawing;
    drawing.setDataDirectory(QFileInfo(tapePath).absolutePath());
    TapeRecordReader records(drawing.dataDirectory());
    QList<qint64> offsets;
    QList<QByteArray> texts;
    const auto piece = [&](const Piece &p, QList<PrintLine> *lines) {
        if (!tape.lines(p.from, p.to, &offsets, &texts)) {
            *error = tape.error();
            return false;
        }
        *lines = drawing.lines(records, offsets, texts);
        return true;
    };
    const auto failed = [&](const QString &file, const QString &why) {
        *error = QStringLiteral("не удается записать файл %1").arg(file);
        if (!why.isEmpty() && !why.startsWith(file))
            *error += QStringLiteral(": ") + why;
        else if (!why.isEmpty())
            *error += why.mid(file.size());
        return false;
    };

    if (pdf) {
        qsizetype next = 0;
        QString why;
        const bool written = renderer.writePdf(
            path,
            [&](QList<PrintLine> *lines, QString *reason) {
                if (next >= pieces.size())
                    return false;
                if (!piece(pieces[next++], lines)) {
                    *reason = *error;
                    return false;
                }
                return true;
            },
            &why);
        return written || failed(path, why);
    }

    if (images == Images::PerDocument) {
        int most = 0;
        for (const Piece &p : pieces)
            most = qMax(most, p.number);
        const int digits = int(QString::number(most).size());
        for (const Piece &p : pieces) {
            QList<PrintLine> lines;
            if (!piece(p, &lines))
                return false;
            const QString file = p.number > 0 ? pieceFile(path, p.number, digits) : path;
            QString why;
            if (!renderer.writePng(file, {lines}, 1, &why))
                return failed(file, why);
        }
        return true;
    }

    // One image: the pieces are gathered only while the image can hold them.
    const ReceiptGeometry &g = renderer.geometry();
    QList<QList<PrintLine>> documents;
    qint64 height = 0;
    for (const Piece &p : pieces) {
        QList<PrintLine> lines;
        if (!piece(p, &lines))
            return false;
        height += 2 * g.documentMargin;
        for (const PrintLine &line : lines)
            height += renderer.lineHeight(line);
        if (height > ReceiptRenderer::MaxImageHeight) {
            *error = QStringLiteral("лента слишком длинна для одного рисунка PNG (не более %1 точек): "
                                    "выберите документы, сохраните по файлу на документ или в PDF")
                         .arg(ReceiptRenderer::MaxImageHeight);
            return false;
        }
        documents << lines;
    }
    QString why;
    return renderer.writePng(path, documents, 1, &why) || failed(path, why);
}

bool readIndex(const QString &tapePath, TapeIndex *index, QString *error)
{
    index->clear();
    if (!QFileInfo::exists(tapePath)) {
        *error = QStringLiteral("нет ленты %1: устройство ещё ничего не напечатало").arg(tapePath);
        return false;
    }
    QString why;
    const int fd = PrivateFiles::openDescriptor(tapePath, O_RDONLY, &why);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        *error = QStringLiteral("не удается открыть ленту %1: %2")
                     .arg(tapePath, fd < 0 ? why : file.errorString());
        return false;
    }
    QByteArray held;
    qint64 offset = 0;
    for (;;) {
        const QByteArray more = file.read(1024 * 1024);
        if (more.isEmpty())
            break;
        held += more;
        QStringList lines;
        QList<qint64> ends;
        qsizetype from = 0;
        for (qsizetype nl; (nl = held.indexOf('\n', from)) >= 0; from = nl + 1) {
            lines << QString::fromUtf8(held.constData() + from, nl - from);
            ends << offset + nl + 1;
        }
        offset += from;
        held.remove(0, from);
        index->append(lines, ends);
    }
    return true;
}

} // namespace TapeExport
