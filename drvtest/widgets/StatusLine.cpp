/*
 * Sets a window's status line; each variant builds its text, either from the driver's comment for
 * a result code or from a failure description, and hands it to show.
 */
#include "StatusLine.h"

#include "Driver.h"

#include <QLineEdit>

namespace StatusLine {

void show(QLineEdit *statusText, const QString &text)
{
    statusText->setText(text);
    // Puts the start of a text longer than the field in view.
    statusText->setCursorPosition(0);
    statusText->repaint();
}

void showResult(QLineEdit *statusText, Driver &driver, int code)
{
    show(statusText, QStringLiteral("Статус: ") + driver.errorComment(code));
}

void showComment(QLineEdit *statusText, Driver &driver, int code)
{
    show(statusText, driver.errorComment(code));
}

void showFailure(QLineEdit *statusText, const QString &description)
{
    show(statusText, QStringLiteral("Ошибка: ") + description);
}

} // namespace StatusLine
