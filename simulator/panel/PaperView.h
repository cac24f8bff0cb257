#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The paper tape on screen, read from its file as it is shown: only the lines in view are read (in
// blocks kept in a small cache), so a tape of any length opens at once and costs the memory of what is
// shown. Positions are byte offsets in the file: a line is known by the offset of its first byte.
//
// Lines are drawn as printed (48 columns, bold lines bold, bar codes as bars, the marks of bar codes and
// pictures in their colour). A range of lines (a document) can be marked and brought into view;
// following keeps the newest line in view as the tape grows.
class PaperView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit PaperView(QWidget *parent = nullptr);
    ~PaperView() override;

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The bytes of the line starting at `offset`, without its line break.
    QByteArray lineAt(qint64 offset);
    // The byte at `offset`, through the block cache; -1 past the end.
    int byteAt(qint64 offset);
    const QByteArray &block(qint64 index);
    qint64 lineStartOf(qint64 offset); // the start of the line holding `offset`
    int rowsInView() const;
    int lineHeight() const;
    void scrollLines(int lines);
    // Moves as a scroll bar's action says (a line, a page, an end); false for any other action.
    bool act(int action);
    void scrollToEnd();
    qint64 lastTop(); // the first line in view when the last line shows at the bottom
    void setTop(qint64 offset);
    void updateScrollBar();
    void forgetCache();

    QFile m_file;
    QString m_path;
    QByteArray m_identity; // which file is open (device and inode)
    qint64 m_end = 0;
    qint64 m_top = 0;
    qint64 m_markFrom = -1;
    qint64 m_markTo = -1;
    bool m_following = true;
    bool m_settingBar = false;
    int m_scale = 1; // bytes a scroll bar step stands for (a tape beyond the scroll bar's range)
    QHash<qint64, QByteArray> m_blocks;
    QList<qint64> m_blockUse; // least recently used first
};
