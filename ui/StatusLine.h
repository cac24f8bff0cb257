#pragma once

#include <QString>

class QLineEdit;

// The status step of every window: sets the status line and repaints it at once, so a progress text
// is visible while a command blocks the window. A failure shows in an error colour, anything else in the
// normal one; a text longer than the field can be read in full from its tooltip.
namespace StatusLine {

enum class Tone {
    Auto, // an error when the text begins with "Ошибка"
    Normal,
    Error,
};

void show(QLineEdit *statusText, const QString &text, Tone tone = Tone::Auto);
// "Статус: " followed by the text of a result; an error tone for a failed result.
void showResult(QLineEdit *statusText, const QString &comment, Tone tone = Tone::Normal);
// "Ошибка: " followed by the description of a failure caught at a command's boundary.
void showFailure(QLineEdit *statusText, const QString &description);
// Whether the status line shows its text as a failure.
bool showsError(const QLineEdit *statusText);

} // namespace StatusLine
