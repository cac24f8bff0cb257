#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

// The paper tape drawn as printed paper: 48 columns in a fixed-pitch font, bold lines bold (their marker
// taken off), bar codes as bars, marks of bar codes and pictures in their own colour. Saved as PDF (A4
// pages) or as one PNG image.
namespace TapeExport {

QFont tapeFont(int pointSize = 10);

// How a tape line is shown.
enum class LineKind { Plain, Bold, Mark, Bars };
LineKind kindOf(const QString &line);
QString shownText(const QString &line); // without the bold marker

// Draws the lines one under another from `top` (one line a font line).
void paint(QPainter &painter, const QStringList &lines, const QFont &font, qreal left, qreal top);

QImage image(const QStringList &lines);
// The most lines a PNG holds (a longer one would be an image too large to open).
constexpr int MaxImageLines = 20000;

// Lines to save, read in order a piece at a time (a whole tape need not be held at once).
struct LineSource
{
    qint64 count = 0; // how many lines there are
    // The next lines, at most `most` (fewer only at the end).
    std::function<QStringList(qsizetype most)> read;
    static LineSource of(const QStringList &lines);
};

// Saves by the file's suffix (.pdf or .png), for its owner only. The file is written beside the target
// under another name and renamed over it once whole: a failure (a full disk) leaves a file that was there
// as it was. False with a reason in `error`.
bool save(const LineSource &lines, const QString &path, const QString &title, QString *error);
bool save(const QStringList &lines, const QString &path, const QString &title, QString *error);

} // namespace TapeExport
