#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;
class TapeIndex;

// The paper tape saved as the printer prints it (PNG images, PDF documents as wide as the paper), and
// its text drawn as the text view shows it.
namespace TapeExport {

// ---- The text of the tape: 48 columns in a fixed-pitch font, bold lines bold (their marker taken
// off), bar codes as bars, marks of bar codes and pictures in their own colour.

QFont tapeFont(int pointSize = 10);

// How a tape line is shown.
enum class LineKind { Plain, Bold, Mark, Bars };
LineKind kindOf(const QString &line);
QString shownText(const QString &line); // without the bold marker

// Draws the lines one under another from `top` (one line a font line).
void paint(QPainter &painter, const QStringList &lines, const QFont &font, qreal left, qreal top);

// ---- The tape as printed.

// A part of the tape saved as one document: its lines from byte `from` to byte `to` of tape.txt (past its
// last line), and its number in the document list (from 1; 0 for lines that are in no document).
struct Piece
{
    qint64 from = 0;
    qint64 to = 0;
    int number = 0;
};

// The whole tape, a document a piece: the lines before a document (between two documents) go with it,
// the lines after the last one with the last one.
QList<Piece> wholeTape(const TapeIndex &index);
// The documents with these indices in the list, in tape order.
QList<Piece> documents(const TapeIndex &index, const std::vector<size_t> &chosen);

// One PNG image of all the pieces, or one image a piece (the file's name with the piece's number:
// "day.png" → "day-7.png").
enum class Images { One, PerDocument };
QString pieceFile(const QString &path, int number, int digits);

// Saves the pieces of the tape in `tapePath` as the printer prints them, by the file's suffix: .png (one
// pixel a dot, black and white) or .pdf (a page a piece, as wide as the paper, the text as text). The
// print lines come from the device beside the tape (TapeDrawing). A file is its owner's only and written
// whole or not at all (a file that was there stays as it was); a tape of any length is written to PDF a
// piece at a time. False with the reason in `error`.
bool save(const QString &tapePath, const QList<Piece> &pieces, const QString &path, Images images,
          QString *error);

// The documents of a tape, its whole file read (the command line's export). False when it cannot be
// read.
bool readIndex(const QString &tapePath, TapeIndex *index, QString *error);

} // namespace TapeExport
