#pragma once

#include <QString>

class QLineEdit;
class Driver;

// The status step of every window: sets the status line and repaints it at once, so a progress text
// is visible while a driver call blocks the window.
namespace StatusLine {

void show(QLineEdit *statusText, const QString &text);
// "Статус: " followed by the driver's text for the result code.
void showResult(QLineEdit *statusText, Driver &driver, int code);
// The driver's text for the result code without the prefix.
void showComment(QLineEdit *statusText, Driver &driver, int code);
// Shows the description of a driver failure caught at a command's boundary.
void showFailure(QLineEdit *statusText, const QString &description);

} // namespace StatusLine
