#pragma once

#include <QString>

class QLineEdit;

// The status step of every window: sets the status line and repaints it at once, so a progress text
// is visible while a command blocks the window. A text longer than the field can be read in full from
// its tooltip.
namespace StatusLine {

void show(QLineEdit *statusText, const QString &text);
// "Статус: " followed by the text of a result.
void showResult(QLineEdit *statusText, const QString &comment);
// "Ошибка: " followed by the description of a failure caught at a command's boundary.
void showFailure(QLineEdit *statusText, const QString &description);

} // namespace StatusLine
