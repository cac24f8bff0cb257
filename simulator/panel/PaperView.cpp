#include "PaperView.h"

#include "PaperTape.h"
#include "PrivateFiles.h"
#include "ReceiptRenderer.h"
#include "TapeExport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 BlockSize = 64 * 1024;
constexpr int CachedBlocks = 32;     // 2 MiB of the file at most
constexpr qint64 LongestLine = 4096; // a longer "line" (no line break in sight) is shown in parts
constexpr int Margin = 12;
constexpr int CachedImages = 512; // drawn lines (a line of text takes 2.4 KB)
constexpr int CutGap = 10;        // pixels between two documents where the paper is cut

QByteArray identity(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
}

QByteArray identity(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
}

// One line of the tape is one line of the view, whatever it holds.
QString shownLine(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QChar(PaperTape::Substitute);
    return text;
}

} // namespace

PaperView::PaperView(QWidget *parent)
    : QAbstractScrollArea(parent), m_renderer(std::make_unique<ReceiptRenderer>(80))
{
    setFont(TapeExport::tapeFont());
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
        if (!act(action))
            return; // a drag: the value says where
        bar->setSliderPosition(int(m_top / m_scale));
    });
    connect(bar, &QAbstractSlider::valueChanged, this, [this](int value) {
        if (m_settingBar || value == int(m_top / m_scale))
            return;
        setTop(ownerOf(lineStartOf(qint64(value) * m_scale)));
    });
}

PaperView::~PaperView() = default;

QString PaperView::drawingError() const
{
    return m_renderer->errorString();
}

void PaperView::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    const qint64 top = m_top;
    m_mode = mode;
    m_shift = 0;
    updateScrollBar();
    if (m_following)
        scrollToEnd();
    else
        setTop(ownerOf(top));
    viewport()->update();
}

void PaperView::setZoom(int percent)
{
    percent = qBound(MinZoom, percent, MaxZoom);
    if (percent == m_zoom)
        return;
    // The line at the top stays there, as much of it above the view as before.
    const int shift = m_shift * percent / m_zoom;
    m_zoom = percent;
    updateScrollBar();
    if (m_following)
        scrollToEnd();
    else
        setPosition({m_top, shift});
    emit zoomChanged(m_zoom);
}

QList<int> PaperView::zoomLevels()
{
    return {25, 33, 50, 67, 75, 100, 125, 150, 200, 300, 400};
}

void PaperView::zoomIn()
{
    for (int level : zoomLevels())
        if (level > m_zoom) {
            setZoom(level);
            return;
        }
}

void PaperView::zoomOut()
{
    const QList<int> levels = zoomLevels();
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        if (*it < m_zoom) {
            setZoom(*it);
            return;
        }
}

void PaperView::setCutAfter(std::function<bool(qint64)> cutAfter)
{
    m_cutAfter = std::move(cutAfter);
    viewport()->update();
}

void PaperView::forgetDrawing()
{
    m_images.clear();
    m_imageUse.clear();
    m_dots.clear();
    m_drawing.forget();
}

void PaperView::setFile(const QString &path)
{
    m_path = path;
    m_file.close();
    m_identity.clear();
    m_end = 0;
    m_top = 0;
    m_shift = 0;
    m_markFrom = m_markTo = -1;
    m_drawing.setDataDirectory(QFileInfo(path).absolutePath());
    forgetCache();
    refresh();
    if (m_following)
        scrollToEnd();
    updateScrollBar();
    viewport()->update();
}

void PaperView::forgetCache()
{
    m_blocks.clear();
    m_blockUse.clear();
    forgetDrawing();
}

void PaperView::refresh()
{
    if (m_path.isEmpty())
        return;
    const QByteArray now = identity(m_path);
    if (now != m_identity || now.isEmpty()) {
        // Another file (or none) under the name: start over.
        m_file.close();
        forgetCache();
        m_end = m_top = 0;
        m_shift = 0;
        m_markFrom = m_markTo = -1;
        m_identity.clear();
        const int fd = now.isEmpty() ? -1 : PrivateFiles::openDescriptor(m_path, O_RDONLY, nullptr);
        if (fd >= 0 && m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            m_identity = identity(fd);
        else if (fd >= 0)
            ::close(fd);
    }
    const qint64 size = m_file.isOpen() ? m_file.size() : 0;
    if (size < m_end) { // cut: start over
        forgetCache();
        m_end = m_top = 0;
        m_shift = 0;
        m_markFrom = m_markTo = -1;
    }
    if (size == m_end) {
        updateScrollBar();
        viewport()->update();
        return;
    }
    // The blocks read before the file grew may end short of it.
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (it.value().size() < BlockSize) {
            m_blockUse.removeAll(it.key());
            it = m_blocks.erase(it);
        } else {
            ++it;
        }
    }
    // Whole lines only: a line still being written shows once it is ended (a "line" longer than any the
    // device prints shows in parts).
    const qint64 before = m_end;
    m_end = size;
    qint64 end = size;
    while (end > before && byteAt(end - 1) != '\n' && size - end < LongestLine)
        --end;
    m_end = end;
    // The records of the lines printed since were not there when their block was read.
    m_drawing.forgetFrom(before);
    if (m_following)
        scrollToEnd();
    updateScrollBar();
    viewport()->update();
}

const QByteArray &PaperView::block(qint64 index)
{
    auto it = m_blocks.find(index);
    if (it != m_blocks.end()) {
        if (!m_blockUse.isEmpty() && m_blockUse.last() != index) {
            m_blockUse.removeOne(index);
            m_blockUse.append(index);
        }
        return it.value();
    }
    QByteArray data;
    if (m_file.isOpen() && m_file.seek(index * BlockSize))
        data = m_file.read(BlockSize);
    while (m_blockUse.size() >= CachedBlocks)
        m_blocks.remove(m_blockUse.takeFirst());
    m_blockUse.append(index);
    return m_blocks.insert(index, data).value();
}

int PaperView::byteAt(qint64 offset)
{
    if (offset < 0 || offset >= m_end)
        return -1;
    const QByteArray &b = block(offset / BlockSize);
    const qint64 at = offset % BlockSize;
    return at < b.size() ? uchar(b.at(at)) : -1;
}

qint64 PaperView::lineStartOf(qint64 offset)
{
    offset = qBound<qint64>(0, offset, m_end);
    const qint64 limit = qMax<qint64>(0, offset - LongestLine);
    qint64 at = offset;
    while (at > limit && byteAt(at - 1) != '\n')
        --at;
    return at;
}

qint64 PaperView::nextLine(qint64 offset)
{
    const qint64 limit = qMin(m_end, offset + LongestLine);
    qint64 at = offset;
    while (at < limit && byteAt(at) != '\n')
        ++at;
    return qMin(m_end, at < limit ? at + 1 : limit);
}

qint64 PaperView::previousLine(qint64 offset)
{
    return offset <= 0 ? 0 : lineStartOf(offset - 1);
}

QByteArray PaperView::lineAt(qint64 offset)
{
    QByteArray out;
    const qint64 next = nextLine(offset);
    for (qint64 at = offset; at < next; ++at) {
        const int c = byteAt(at);
        if (c < 0 || c == '\n')
            break;
        out.append(char(c));
    }
    return out;
}

QStringList PaperView::lines(qint64 from, qint64 to)
{
    QStringList out;
    for (qint64 at = lineStartOf(from); at < qMin(to, m_end);) {
        out << QString::fromUtf8(lineAt(at));
        const qint64 next = nextLine(at);
        if (next <= at)
            break;
        at = next;
    }
    return out;
}

QStringList PaperView::visibleLines()
{
    QStringList out;
    qint64 at = m_top;
    for (int y = -m_shift; y < viewHeight() && at < m_end;) {
        const int h = rowHeight(at);
        if (m_mode == Mode::Text && y + h > viewHeight() && !out.isEmpty())
            break;
        out << QString::fromUtf8(lineAt(at));
        y += h;
        at = nextLine(at);
    }
    return out;
}

int PaperView::lineHeight() const
{
    return QFontMetrics(font()).lineSpacing();
}

int PaperView::viewHeight() const
{
    return m_mode == Mode::Text ? viewport()->height() - 2 * Margin : viewport()->height();
}

int PaperView::step() const
{
    return m_mode == Mode::Text ? lineHeight() : qMax(1, scaled(m_renderer->geometry().linePitch));
}

int PaperView::paperWidth() const
{
    return scaled(m_renderer->geometry().paperDots);
}

int PaperView::lineDots(qint64 offset)
{
    const auto it = m_dots.constFind(offset);
    if (it != m_dots.constEnd())
        return *it;
    if (m_dots.size() > 200000)
        m_dots.clear(); // heights are read again as needed
    const int dots = m_renderer->isReady() ? m_renderer->lineHeight(m_drawing.line(offset, lineAt(offset)))
                                           : m_renderer->geometry().linePitch;
    m_dots.insert(offset, dots);
    return dots;
}

QImage PaperView::lineImage(qint64 offset)
{
    const auto it = m_images.constFind(offset);
    if (it != m_images.constEnd()) {
        if (m_imageUse.last() != offset) {
            m_imageUse.removeOne(offset);
            m_imageUse.append(offset);
        }
        return *it;
    }
    const QImage image = m_renderer->renderLine(m_drawing.line(offset, lineAt(offset)));
    while (m_imageUse.size() >= CachedImages)
        m_images.remove(m_imageUse.takeFirst());
    m_imageUse.append(offset);
    m_images.insert(offset, image);
    m_dots.insert(offset, image.height());
    return image;
}

int PaperView::lineRows(qint64 offset)
{
    return m_mode == Mode::Text ? lineHeight() : scaled(lineDots(offset));
}

int PaperView::cutRows(qint64 offset)
{
    if (m_mode == Mode::Text || !m_cutAfter || !m_cutAfter(nextLine(offset)))
        return 0;
    return 2 * scaled(m_renderer->geometry().documentMargin) + CutGap;
}

int PaperView::rowHeight(qint64 offset)
{
    return lineRows(offset) + cutRows(offset);
}

qint64 PaperView::ownerOf(qint64 offset)
{
    if (m_mode == Mode::Text)
        return offset;
    for (int i = 0; i < 64 && offset > 0 && lineDots(offset) == 0; ++i)
        offset = previousLine(offset);
    return offset;
}

void PaperView::setPosition(Position position)
{
    position.top = qBound<qint64>(0, position.top, m_end);
    position.shift = m_mode == Mode::Text ? 0 : qMax(0, position.shift);
    const Position last = lastPosition();
    if (position.top > last.top || (position.top == last.top && position.shift > last.shift))
        position = last;
    m_top = position.top;
    m_shift = position.shift;
    m_settingBar = true;
    verticalScrollBar()->setValue(int(m_top / m_scale));
    m_settingBar = false;
    viewport()->update();
}

void PaperView::scrollLines(int lines)
{
    if (m_mode == Mode::Drawn) {
        scrollPixels(lines * step());
        return;
    }
    qint64 at = m_top;
    for (int i = 0; i < lines; ++i) {
        const qint64 next = nextLine(at);
        if (next >= m_end)
            break;
        at = next;
    }
    for (int i = 0; i > lines && at > 0; --i)
        at = previousLine(at);
    // Never past the place where the last line shows at the bottom.
    setTop(qMin(at, lastTop()));
}

void PaperView::scrollPixels(int pixels)
{
    qint64 top = m_top;
    int shift = m_shift + pixels;
    while (shift > 0 || (shift == 0 && top < m_end && rowHeight(top) == 0)) {
        const int h = rowHeight(top);
        if (shift < h)
            break;
        const qint64 next = nextLine(top);
        if (next >= m_end)
            break;
        shift -= h;
        top = next;
    }
    while (shift < 0 && top > 0) {
        top = ownerOf(previousLine(top));
        shift += rowHeight(top);
    }
    setPosition({top, shift});
}

bool PaperView::act(int action)
{
    const int page = m_mode == Mode::Text ? qMax(1, viewHeight() / qMax(1, lineHeight()) - 1) : 0;
    const int pagePixels = qMax(step(), viewHeight() - step());
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        scrollLines(1);
        return true;
    case QAbstractSlider::SliderSingleStepSub:
        scrollLines(-1);
        return true;
    case QAbstractSlider::SliderPageStepAdd:
        if (m_mode == Mode::Text)
            scrollLines(page);
        else
            scrollPixels(pagePixels);
        return true;
    case QAbstractSlider::SliderPageStepSub:
        if (m_mode == Mode::Text)
            scrollLines(-page);
        else
            scrollPixels(-pagePixels);
        return true;
    case QAbstractSlider::SliderToMinimum:
        setTop(0);
        return true;
    case QAbstractSlider::SliderToMaximum:
        scrollToEnd();
        return true;
    default:
        return false;
    }
}

PaperView::Position PaperView::lastPosition()
{
    // From the end up until the view is full: the text shows whole lines, the drawn tape ends at the
    // view's bottom edge.
    const int room = viewHeight();
    qint64 at = m_end;
    int used = 0;
    while (at > 0) {
        const qint64 previous = previousLine(at);
        const int h = rowHeight(previous);
        if (m_mode == Mode::Text && used + h > room && used > 0)
            return {at, 0};
        if (m_mode == Mode::Drawn && used + h >= room && h > 0)
            return {previous, used + h - room};
        used += h;
        at = previous;
    }
    return {0, 0};
}

void PaperView::scrollToEnd()
{
    setPosition(lastPosition());
}

void PaperView::updateScrollBar()
{
    constexpr qint64 Range = 1 << 30;
    m_scale = int(qMax<qint64>(1, m_end / Range + 1));
    const qint64 last = lastTop();
    QScrollBar *bar = verticalScrollBar();
    m_settingBar = true;
    bar->setRange(0, int(last / m_scale));
    bar->setPageStep(int(qMax<qint64>(1, (m_end - last) / m_scale)));
    bar->setSingleStep(int(qMax<qint64>(1, PaperTape::Width / m_scale)));
    bar->setValue(int(m_top / m_scale));
    m_settingBar = false;
    // The drawn paper wider than the view scrolls sideways.
    QScrollBar *across = horizontalScrollBar();
    const int overhang = m_mode == Mode::Drawn ? paperWidth() + 2 * Margin - viewport()->width() : 0;
    across->setRange(0, qMax(0, overhang));
    across->setPageStep(qMax(1, viewport()->width()));
    across->setSingleStep(qMax(1, step()));
}

void PaperView::setFollowing(bool on)
{
    if (m_following == on)
        return;
    m_following = on;
    if (on)
        scrollToEnd();
    emit followingChanged(on);
}

void PaperView::showRange(qint64 from, qint64 to)
{
    m_markFrom = from;
    m_markTo = to;
    // Its start at the top of the view, unless the tape ends before the view does.
    setTop(ownerOf(lineStartOf(from)));
    viewport()->update();
}

void PaperView::copy()
{
    const QStringList text = m_markFrom >= 0 ? lines(m_markFrom, m_markTo) : visibleLines();
    QApplication::clipboard()->setText(text.join(u'\n') + u'\n');
}

void PaperView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_following)
        scrollToEnd();
    else
        setPosition({m_top, m_shift});
    updateScrollBar();
}

void PaperView::scrollContentsBy(int, int)
{
    viewport()->update(); // the drawn paper moved sideways
}

void PaperView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        if (m_mode == Mode::Drawn && delta > 0)
            zoomIn();
        else if (m_mode == Mode::Drawn && delta < 0)
            zoomOut();
        event->accept();
        return;
    }
    const int steps = delta / 40; // three lines a notch
    if (steps != 0)
        scrollLines(-steps);
    event->accept();
}

void PaperView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (m_mode == Mode::Drawn &&
        (event->matches(QKeySequence::ZoomIn) || event->matches(QKeySequence::ZoomOut))) {
        if (event->matches(QKeySequence::ZoomIn))
            zoomIn();
        else
            zoomOut();
        return;
    }
    static const QHash<int, int> keys = {
        {Qt::Key_Down, QAbstractSlider::SliderSingleStepAdd},
        {Qt::Key_Up, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
        {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
        {Qt::Key_End, QAbstractSlider::SliderToMaximum},
    };
    if (!act(keys.value(event->key(), QAbstractSlider::SliderNoAction))) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PaperView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QAbstractScrollArea::mousePressEvent(event);
}

void PaperView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (m_mode == Mode::Text)
        paintText(painter);
    else
        paintDrawn(painter);
}

void PaperView::paintText(QPainter &painter)
{
    const int height = lineHeight();
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(QString(PaperTape::Width, u'0'));
    QStringList shown;
    qint64 at = m_top;
    const int rows = qMax(1, viewHeight() / qMax(1, height));
    for (int row = 0; row < rows + 1 && at < m_end; ++row) {
        if (m_markFrom >= 0 && at >= m_markFrom && at < m_markTo)
            painter.fillRect(QRect(Margin / 2, Margin + row * height, width + Margin, height),
                             palette().color(QPalette::Highlight).lighter(170));
        shown << shownLine(lineAt(at));
        at = nextLine(at);
    }
    TapeExport::paint(painter, shown, font(), Margin, Margin);
}

void PaperView::paintDrawn(QPainter &painter)
{
    const QRect view = viewport()->rect();
    const QColor desk = palette().color(QPalette::Mid);
    painter.fillRect(view, desk);
    if (!m_renderer->isReady()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(view.adjusted(Margin, Margin, -Margin, -Margin), Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("Ленту нельзя нарисовать: %1. Текст ленты: кнопка «Текст».")
                             .arg(m_renderer->errorString()));
        return;
    }
    const int width = paperWidth();
    const int left = qMax(Margin, (view.width() - width) / 2) - horizontalScrollBar()->value();
    // Dot for dot from 100 % on; smoothly when smaller, so that thin lines stay visible.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 100);
    const QColor mark = palette().color(QPalette::Highlight);
    const int margin = scaled(m_renderer->geometry().documentMargin);
    qint64 at = m_top;
    for (int y = -m_shift; y < view.height() && at < m_end;) {
        const QImage image = lineImage(at);
        const int rows = scaled(image.height());
        if (rows > 0) {
            painter.drawImage(QRect(left, y, width, rows), image);
            if (m_markFrom >= 0 && at >= m_markFrom && at < m_markTo)
                painter.fillRect(QRect(left, y, width, rows),
                                 QColor(mark.red(), mark.green(), mark.blue(), 48));
        }
        y += rows;
        const int cut = cutRows(at);
        if (cut > 0) {
            // The end of a document: the paper's margin, the cut, the next document's margin.
            painter.fillRect(QRect(left, y, width, margin), Qt::white);
            painter.fillRect(QRect(left, y + cut - margin, width, margin), Qt::white);
            y += cut;
        }
        at = nextLine(at);
    }
}
