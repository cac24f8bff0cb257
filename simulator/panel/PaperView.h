#pragma once

#include "TapeDrawing.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ReceiptRenderer;

// The paper tape on screen, read from its file as it is shown: only the lines in view are read (in
// blocks kept in a small cache), so a tape of any length opens at once and costs the memory of what is
// shown. Positions are byte offsets in the file: a line is known by the offset of its first byte.
//
// Two ways to show it. Drawn (the default): as the printer prints it, each line drawn from the print line
// the device keeps beside it (TapeDrawing) at the paper's real geometry, one dot a pixel at 100 %, scaled
// dot for dot above it and smoothly below; documents apart where the paper is cut. Text: the tape's text
// (48 columns, bold lines bold, bar codes as bars, the marks of bar codes and pictures in their colour).
// A range of lines (a document) can be marked and brought into view; following keeps the newest line in
// view as the tape grows.
class PaperView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class Mode { Drawn, Text };
    static constexpr int MinZoom = 25; // per cent
    static constexpr int MaxZoom = 400;

    explicit PaperView(QWidget *parent = nullptr);
    ~PaperView() override;

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // The drawn tape's size, in per cent of one dot a pixel (MinZoom..MaxZoom).
    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    // The paper's width on the screen at the zoom in use, in pixels.
    int paperWidth() const;
    // The sizes offered, and a step to the next larger or smaller one.
    static QList<int> zoomLevels();
    void zoomIn();
    void zoomOut();
    // Tells whether the paper is cut after the line ending at `lineEnd` (the end of a document).
    void setCutAfter(std::function<bool(qint64 lineEnd)> cutAfter);
    // Why the drawn tape cannot be drawn (the printer's font missing); empty when it can.
    QString drawingError() const;

    // Shows this file from its end.
    void setFile(const QString &path);
    // Looks at the file again: it grew (or was cut or replaced, which starts over).
    void refresh();
    qint64 end() const { return m_end; } // bytes of whole lines in the file

    void setFollowing(bool on);
    bool isFollowing() const { return m_following; }

    // Marks the lines from `from` to `to` (byte offsets, `to` past the last line) and scrolls them into
    // view, their start first.
    void showRange(qint64 from, qint64 to);
    qint64 markedFrom() const { return m_markFrom; }
    qint64 markedTo() const { return m_markTo; }

    // The offset of the first line in view, and the lines in view.
    qint64 top() const { return m_top; }
    QStringList visibleLines();
    // The lines between two offsets (whole lines; `to` past the last one).
    QStringList lines(qint64 from, qint64 to);
    // The start of the line after the one starting at `offset`, and of the one before it.
    qint64 nextLine(qint64 offset);
    qint64 previousLine(qint64 offset);

    // The marked lines (or the lines in view) for the clipboard.
    void copy();

signals:
    void followingChanged(bool on);
    void zoomChanged(int percent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A place on the tape: the line at the top of the view, and the pixels of it above the view (the
    // drawn tape scrolls by pixels; the text by lines).
    struct Position
    {
        qint64 top = 0;
        int shift = 0;
    };
    // The bytes of the line starting at `offset`, without its line break.
    QByteArray lineAt(qint64 offset);
    // The byte at `offset`, through the block cache; -1 past the end.
    int byteAt(qint64 offset);
    const QByteArray &block(qint64 index);
    qint64 lineStartOf(qint64 offset); // the start of the line holding `offset`
    int lineHeight() const;            // a line of the text
    int viewHeight() const;            // the pixels lines are shown in
    // The pixels the line at `offset` takes in view (0 for a line that belongs to the one before it in
    // the drawn tape), and the paper's cut after it.
    int rowHeight(qint64 offset);
    int lineRows(qint64 offset); // without the cut
    int cutRows(qint64 offset);
    // The line that draws the one at `offset` (itself, or the bar code it belongs to).
    qint64 ownerOf(qint64 offset);
    void scrollLines(int lines);
    void scrollPixels(int pixels);
    int step() const; // pixels a line of the drawn tape's text takes
    // Moves as a scroll bar's action says (a line, a page, an end); false for any other action.
    bool act(int action);
    void scrollToEnd();
    Position lastPosition(); // where the last line shows at the bottom
    qint64 lastTop() { return lastPosition().top; }
    void setTop(qint64 offset) { setPosition({offset, 0}); }
    void setPosition(Position position);
    void updateScrollBar();
    void forgetCache();
    void forgetDrawing();
    // The drawn line at `offset`: its image, one pixel a dot (cached), and its height in dots.
    QImage lineImage(qint64 offset);
    int lineDots(qint64 offset);
    int scaled(int dots) const { return (dots * m_zoom + 50) / 100; }
    void paintDrawn(QPainter &painter);
    void paintText(QPainter &painter);

    QFile m_file;
    QString m_path;
    QByteArray m_identity; // which file is open (device and inode)
    qint64 m_end = 0;
    qint64 m_top = 0;
    qint64 m_markFrom = -1;
    qint64 m_markTo = -1;
    int m_shift = 0;
    bool m_following = true;
    bool m_settingBar = false;
    int m_scale = 1; // bytes a scroll bar step stands for (a tape beyond the scroll bar's range)
    QHash<qint64, QByteArray> m_blocks;
    QList<qint64> m_blockUse; // least recently used first

    Mode m_mode = Mode::Drawn;
    int m_zoom = 100;
    std::unique_ptr<ReceiptRenderer> m_renderer;
    TapeDrawing m_drawing;
    std::function<bool(qint64)> m_cutAfter;
    QHash<qint64, QImage> m_images; // drawn lines by offset
    QList<qint64> m_imageUse;       // least recently used first
    QHash<qint64, int> m_dots;      // heights of drawn lines by offset
};
