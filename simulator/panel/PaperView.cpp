/*
 * Shows a growing text file as scrolling lines without loading the whole file. Bytes come through
 * byteAt, which reads 64 KiB blocks into a small least recently used cache, and line navigation
 * scans bytes from there, never more than LongestLine in one direction. refresh tracks the open
 * file by device, inode and size, starts over when it is replaced or shrinks, and otherwise moves
 * m_end up to the last line break. The scroll bar mirrors m_top divided by m_scale, and
 * m_settingBar stops the bar's own signal from moving the view back.
 */
#include "PaperView.h"

#include "PaperTape.h"
#include "PrivateFiles.h"
#include "TapeExport.h"

#include <QApplication>
#include <QClipboard>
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

// Gives the device and inode of an open descriptor as "dev:ino". It is empty for a negative
// descriptor or a failed fstat, so comparing it with identity(path) tells whether the name still
// leads to the file held open.
QByteArray identity(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
}

// Gives the same for the file the name leads to now; empty when it does not exist or stat fails.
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
    // Control characters and the Unicode line and paragraph separators become
    // PaperTape::Substitute, so no byte in a line can split or shift its row.
    QString text = QString::fromUtf8(bytes);
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QChar(PaperTape::Substitute);
    return text;
}

} // namespace

PaperView::PaperView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFont(TapeExport::tapeFont());
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    QScrollBar *bar = verticalScrollBar();
    // Line, page and end actions move by lines here instead of by the bar's own steps, and the
    // slider is then put back on m_top. act returns false for a drag, which leaves the work to
    // valueChanged.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
        if (!act(action))
            return; // a drag: the value says where
        bar->setSliderPosition(int(m_top / m_scale));
    });
    connect(bar, &QAbstractSlider::valueChanged, this, [this](int value) {
        // Ignores values set by the code itself or already matching m_top. Otherwise the view
        // lands on the start of the line holding the byte the value stands for: value 1000 with
        // m_scale 2 goes to the line containing byte 2000.
        if (m_settingBar || value == int(m_top / m_scale))
            return;
        setTop(lineStartOf(qint64(value) * m_scale));
    });
}

PaperView::~PaperView() = default;

void PaperView::setFile(const QString &path)
{
    m_path = path;
    // Everything about the previous file is dropped before refresh opens the new one.
    m_file.close();
    m_identity.clear();
    m_end = 0;
    m_top = 0;
    m_markFrom = m_markTo = -1;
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
}

// Can be called again and again as the tape grows. It reopens the file when its identity changed,
// resets when the file shrank, and otherwise extends m_end to the last line break, so a partly
// written line stays hidden.
void PaperView::refresh()
{
    if (m_path.isEmpty())
        return;
    const QByteArray now = identity(m_path);
    // An empty identity (no file under the name) also lands here on each call, leaving nothing
    // open and m_end at 0.
    if (now != m_identity || now.isEmpty()) {
        // Another file (or none) under the name: start over.
        m_file.close();
        forgetCache();
        m_end = m_top = 0;
        m_markFrom = m_markTo = -1;
        m_identity.clear();
        const int fd = now.isEmpty() ? -1 : PrivateFiles::openDescriptor(m_path, O_RDONLY, nullptr);
        // On success QFile owns the descriptor (AutoCloseHandle), so it is closed here only when
        // open fails. The identity is taken from the descriptor, not the path, so it names the
        // file actually being read.
        if (fd >= 0 && m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            m_identity = identity(fd);
        else if (fd >= 0)
            ::close(fd);
    }
    const qint64 size = m_file.isOpen() ? m_file.size() : 0;
    // A file smaller than the bytes already shown was truncated, so the cached blocks no longer
    // match it.
    if (size < m_end) { // cut: start over
        forgetCache();
        m_end = m_top = 0;
        m_markFrom = m_markTo = -1;
    }
    // Nothing new was written: only the bar and the picture are brought up to date (for example
    // after a reload).
    if (size == m_end) {
        updateScrollBar();
        viewport()->update();
        return;
    }
    // The blocks read before the file grew may end short of it.
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        // A full block cannot change as the file grows, so only short blocks, read at the old end,
        // are dropped and read again.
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
    // m_end is first set to the full size because byteAt refuses offsets at or past m_end, and the
    // scan below must read the new bytes.
    m_end = size;
    qint64 end = size;
    // Example: with before 0, size 10000 and the last break at byte 8999, end stops at 9000. With
    // no break at all, the scan stops after LongestLine bytes, at size - 4096. If it reaches
    // before first, nothing new is shown.
    while (end > before && byteAt(end - 1) != '\n' && size - end < LongestLine)
        --end;
    m_end = end;
    if (m_following)
        scrollToEnd();
    updateScrollBar();
    viewport()->update();
}

// Returns a cached block or reads it. The returned reference is good only until the next call,
// which may insert or evict. A failed seek leaves an empty block cached, and a block read at the
// file's end is shorter than BlockSize.
const QByteArray &PaperView::block(qint64 index)
{
    auto it = m_blocks.find(index);
    if (it != m_blocks.end()) {
        // Moves the index to the most recent end of the use list. It is skipped when the index is
        // already last, which is the usual case when consecutive bytes are read.
        if (!m_blockUse.isEmpty() && m_blockUse.last() != index) {
            m_blockUse.removeOne(index);
            m_blockUse.append(index);
        }
        return it.value();
    }
    QByteArray data;
    if (m_file.isOpen() && m_file.seek(index * BlockSize))
        data = m_file.read(BlockSize);
    // Evicts the least recently used blocks before inserting, so no more than CachedBlocks are
    // ever held.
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
    // The byte is returned unsigned, so -1 only ever means out of range or past the bytes the
    // block holds.
    return at < b.size() ? uchar(b.at(at)) : -1;
}

// Clamps the offset to 0..m_end and then searches back at most LongestLine bytes. In a longer run
// without a break, the start it returns is 4096 bytes back rather than the run's real start.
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
    // Returns the byte after the next '\n' within LongestLine bytes. With none in reach it returns
    // offset + LongestLine, capped at m_end. Example: a line at 100 whose break is at 150 gives
    // 151.
    const qint64 limit = qMin(m_end, offset + LongestLine);
    qint64 at = offset;
    while (at < limit && byteAt(at) != '\n')
        ++at;
    return qMin(m_end, at < limit ? at + 1 : limit);
}

qint64 PaperView::previousLine(qint64 offset)
{
    // Starts one byte back so the search steps over the break that ends the previous line.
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
    // Starts at the start of the line holding from and takes each line that starts before to
    // (capped at m_end). The next <= at check ends the loop if nextLine makes no progress.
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
    for (int row = 0; row < rowsInView() && at < m_end; ++row) {
        out << QString::fromUtf8(lineAt(at));
        at = nextLine(at);
    }
    return out;
}

int PaperView::lineHeight() const
{
    return QFontMetrics(font()).lineSpacing();
}

int PaperView::rowsInView() const
{
    // At least one row, even when the viewport is no taller than its two margins.
    return qMax(1, (viewport()->height() - 2 * Margin) / qMax(1, lineHeight()));
}

void PaperView::setTop(qint64 offset)
{
    m_top = qBound<qint64>(0, offset, m_end);
    // The bar is set while m_settingBar is on, so its valueChanged handler does not move the view
    // a second time.
    m_settingBar = true;
    verticalScrollBar()->setValue(int(m_top / m_scale));
    m_settingBar = false;
    viewport()->update();
}

void PaperView::scrollLines(int lines)
{
    qint64 at = m_top;
    // Forward steps stop before m_end, so the top is always the start of an existing line;
    // backward steps stop at 0.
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

bool PaperView::act(int action)
{
    // A page is one line fewer than the rows in view, so one line of the old screen stays visible:
    // 20 rows scroll 19 lines.
    const int page = qMax(1, rowsInView() - 1);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        scrollLines(1);
        return true;
    case QAbstractSlider::SliderSingleStepSub:
        scrollLines(-1);
        return true;
    case QAbstractSlider::SliderPageStepAdd:
        scrollLines(page);
        return true;
    case QAbstractSlider::SliderPageStepSub:
        scrollLines(-page);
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

qint64 PaperView::lastTop()
{
    // Counts rowsInView lines back from m_end; a tape shorter than the view gives 0.
    qint64 at = m_end;
    for (int i = 0; i < rowsInView() && at > 0; ++i)
        at = previousLine(at);
    return at;
}

void PaperView::scrollToEnd()
{
    setTop(lastTop());
}

void PaperView::updateScrollBar()
{
    constexpr qint64 Range = 1 << 30;
    // The bar's int range cannot hold large offsets, so each bar unit stands for m_scale bytes.
    // m_scale is 1 below 2^30 bytes, 2 from 2^30 up to 2^31 - 1, and so on.
    m_scale = int(qMax<qint64>(1, m_end / Range + 1));
    const qint64 last = lastTop();
    QScrollBar *bar = verticalScrollBar();
    m_settingBar = true;
    bar->setRange(0, int(last / m_scale));
    // A page is the number of bytes shown on the last screen, scaled the same way.
    bar->setPageStep(int(qMax<qint64>(1, (m_end - last) / m_scale)));
    bar->setSingleStep(int(qMax<qint64>(1, PaperTape::Width / m_scale)));
    bar->setValue(int(m_top / m_scale));
    m_settingBar = false;
}

void PaperView::setFollowing(bool on)
{
    // followingChanged is emitted only on a real change.
    if (m_following == on)
        return;
    m_following = on;
    if (on)
        scrollToEnd();
    emit followingChanged(on);
}

void PaperView::showRange(qint64 from, qint64 to)
{
    // The mark stays until another range is shown or the file is replaced or shrinks.
    m_markFrom = from;
    m_markTo = to;
    // Its start at the top of the view, unless the tape ends before the view does.
    setTop(qMin(lineStartOf(from), lastTop()));
    viewport()->update();
}

void PaperView::copy()
{
    // Lines are decoded from UTF-8 without the substitution the view applies, and joined with '\n'
    // with one more at the end.
    const QStringList text = m_markFrom >= 0 ? lines(m_markFrom, m_markTo) : visibleLines();
    QApplication::clipboard()->setText(text.join(u'\n') + u'\n');
}

void PaperView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The row count depends on the height, so the end position and the bar are worked out again.
    if (m_following)
        scrollToEnd();
    updateScrollBar();
}

void PaperView::wheelEvent(QWheelEvent *event)
{
    // A positive delta (wheel turned away from the user) scrolls up. A delta under 40 in one event
    // does nothing.
    const int steps = event->angleDelta().y() / 40; // three lines a notch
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
    // Keys map to the same slider actions the bar uses; any other key goes to the base class.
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
    // The view takes focus on a click so that arrow keys and the copy shortcut reach it.
    setFocus(Qt::MouseFocusReason);
    QAbstractScrollArea::mousePressEvent(event);
}

void PaperView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int height = lineHeight();
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(QString(PaperTape::Width, u'0'));
    QStringList shown;
    qint64 at = m_top;
    int row = 0;
    // Paints one row more than rowsInView so a partly visible last row is still filled. A row is
    // highlighted when its start lies in [m_markFrom, m_markTo).
    for (; row < rowsInView() + 1 && at < m_end; ++row) {
        if (m_markFrom >= 0 && at >= m_markFrom && at < m_markTo)
            painter.fillRect(QRect(Margin / 2, Margin + row * height, width + Margin, height),
                             palette().color(QPalette::Highlight).lighter(170));
        shown << shownLine(lineAt(at));
        at = nextLine(at);
    }
    TapeExport::paint(painter, shown, font(), Margin, Margin);
}
